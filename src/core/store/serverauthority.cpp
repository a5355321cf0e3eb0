/*
 * Routes the sealing of log and trail rows to functions on the server. serverAuthority asks once
 * per connection whether the server has wb_seal_append, keeps the answer as a property on the
 * connection's driver, and hands out one shared ServerAuthority when it does. append, anchor,
 * failing and ready each run one server function through a query. Values go as base64 of their
 * canonical bytes in compact JSON arrays, and rows to check go as JSON objects. A failed call
 * becomes an io failure when the server is unreachable and an unsealed failure otherwise.
 */
#include "core/store/serverauthority.h"

#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/seal.h"
#include "core/texts/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace Seal {
namespace {

// Kept on the connection's driver, so a connection made again asks again.
constexpr char kSealsOnServer[] = "wb.sealsOnServer";

QString bookName(Book book)
{
    // Any book other than Log is sent as "trail".
    return book == Book::Log ? u"log"_s : u"trail"_s;
}

QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A value as the server receives it: the bytes it is sealed as, or null.
QJsonValue sealedBytes(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    // Base64 keeps the canonical bytes intact inside a JSON string, whatever bytes they are.
    return QString::fromLatin1(canonical(value).toBase64());
}

// A call the server refused or could not make: an unreachable server is said as
// such, anything else is a write the server would not seal.
Failure callFailed(const QSqlError &error)
{
    if (Store::isUnreachable(error))
        return Failure::io(error.text());
    return Failure::unsealed(Texts::Store::ServerDidNotSeal.str(), error.text());
}

} // namespace

Result<bool> sealsOnServer(QSqlDatabase &db)
{
    if (!Store::Dialect::of(db).isServer())
        return false;
    QSqlQuery query(db);
    // to_regprocedure gives null when no function has that signature, so a server that is not set
    // up answers false rather than failing.
    if (!query.exec(u"SELECT to_regprocedure('wb_seal_append(text,jsonb,jsonb)') IS NOT NULL"_s) || !query.next())
        return Failure::io(query.lastError().text());
    return query.value(0).toBool();
}

Authority *serverAuthority(QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver() || !Store::Dialect::of(db).isServer())
        return nullptr;
    // An invalid property means this connection has not been asked yet. A false answer is kept as
    // well, so that server is not asked again.
    QVariant known = db.driver()->property(kSealsOnServer);
    if (!known.isValid()) {
        const auto asked = sealsOnServer(db);
        if (!asked)
            return nullptr; // asked again next time
        known = *asked;
        db.driver()->setProperty(kSealsOnServer, known);
    }
    // One instance serves every connection, since the database is passed into each call.
    static ServerAuthority server;
    return known.toBool() ? &server : nullptr;
}

Result<Head> ServerAuthority::append(QSqlDatabase &db, Book book, const QStringList &names,
                                     const QVariantList &values)
{
    QJsonArray sentNames, sentValues;
    for (const QString &name : names)
        sentNames.append(name);
    for (const QVariant &value : values)
        sentValues.append(sealedBytes(value));
    QSqlQuery query(db);
    query.prepare(u"SELECT sealed_seq, sealed_mac FROM wb_seal_append(?, ?::jsonb, ?::jsonb)"_s);
    query.addBindValue(bookName(book));
    query.addBindValue(compact(sentNames));
    query.addBindValue(compact(sentValues));
    // A query that fails and one that returns no row are both treated as a failed call.
    if (!query.exec() || !query.next())
        return callFailed(query.lastError());
    return Head{query.value(0).toLongLong(), query.value(1).toString()};
}

Result<std::optional<Anchor>> ServerAuthority::anchor(QSqlDatabase &db, Book book)
{
    QSqlQuery query(db);
    query.prepare(u"SELECT head_seq, head_mac FROM wb_seal_head(?)"_s);
    query.addBindValue(bookName(book));
    if (!query.exec())
        return callFailed(query.lastError());
    Anchor anchor;
    // With no row, the head keeps its default, so an empty book still yields an anchor rather than
    // nullopt.
    if (query.next())
        anchor.head = {query.value(0).toLongLong(), query.value(1).toString()};
    return std::optional<Anchor>(anchor);
}

Result<QList<qint64>> ServerAuthority::failing(QSqlDatabase &db, Book, const QList<Row> &rows)
{
    QJsonArray sent;
    // The book argument is unused here; only the rows are sent.
    for (const Row &row : rows) {
        sent.append(QJsonObject{{u"seq"_s, QString::number(row.seq)},
                                {u"prev"_s, row.previousMac},
                                {u"tail"_s, QString::fromLatin1(message(row.values).toBase64())},
                                {u"mac"_s, row.mac}});
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(u"SELECT failed FROM wb_seal_failing(?::jsonb) AS failed"_s);
    query.addBindValue(compact(sent));
    if (!query.exec())
        return callFailed(query.lastError());
    QList<qint64> failed;
    // Each returned row is one seq, and an empty result gives an empty list.
    while (query.next())
        failed.append(query.value(0).toLongLong());
    return failed;
}

Result<void> ServerAuthority::ready(QSqlDatabase &db)
{
    QSqlQuery query(db);
    // The returned head is not read; only whether the call succeeds matters, and a refusal becomes
    // a callFailed failure.
    if (!query.exec(u"SELECT head_seq FROM wb_seal_head('log')"_s))
        return callFailed(query.lastError());
    return {};
}

} // namespace Seal
