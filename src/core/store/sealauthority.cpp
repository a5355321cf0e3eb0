/*
 * Chooses who seals a database and implements the shared append path and the key-file authority.
 * authorityOf prefers the server's authority for the database and otherwise returns the
 * process-wide local one, guarded by a mutex. appendMarked takes the dialect's advisory lock and
 * reads the book's head. It then lets a Marker compute the MAC over the next number and the
 * values, and inserts the row with Seq, PrevMac and Mac. KeyFileAuthority supplies that Marker
 * from a Sealer and checks rows by recomputing their MACs.
 */
#include "core/store/sealauthority.h"

#include "core/store/dialect.h"
#include "core/store/seal.h"
#include "core/store/serverauthority.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace Seal {
namespace {

// Both sealed books under one lock, so two writers never wait on each other's.
constexpr int kSealedChainsLock = 0x57424c47;

QMutex &authorityLock()
{
    static QMutex lock;
    return lock;
}

std::shared_ptr<Authority> &local()
{
    static std::shared_ptr<Authority> authority;
    return authority;
}

} // namespace

QString tableOf(Book book)
{
    return book == Book::Log ? u"tblWeighLog"_s : u"tblAudit"_s;
}

QString Head::code() const
{
    // For example, seq 1234 with a MAC starting "89abcdef" gives "1234-89ABCDEF".
    return u"%1-%2"_s.arg(seq).arg(mac.left(8).toUpper());
}

QVariantList sealedValues(qint64 seq, const QVariantList &values)
{
    QVariantList sealed;
    sealed.reserve(values.size() + 1);
    // The number is sealed first, so moving a row to another Seq changes its MAC.
    sealed.append(seq);
    sealed.append(values);
    return sealed;
}

Authority *authorityOf(QSqlDatabase &db)
{
    if (Authority *server = serverAuthority(db))
        return server;
    const QMutexLocker locked(&authorityLock());
    // The lock is held only while the pointer is read.
    return local().get();
}

void setLocalAuthority(std::shared_ptr<Authority> authority)
{
    const QMutexLocker locked(&authorityLock());
    local() = std::move(authority);
}

std::shared_ptr<Authority> localAuthority()
{
    const QMutexLocker locked(&authorityLock());
    return local();
}

Result<Head> storedHead(QSqlDatabase &db, Book book)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The highest Seq is the head. An empty table leaves seq 0 and an empty MAC, so the first row
    // gets Seq 1 and an empty PrevMac.
    if (!query.exec(u"SELECT Seq, Mac FROM %1 ORDER BY Seq DESC LIMIT 1"_s.arg(tableOf(book))))
        return Failure::io(query.lastError().text());
    Head head;
    if (query.next())
        head = {query.value(0).toLongLong(), query.value(1).toString()};
    return head;
}

Result<Head> appendMarked(QSqlDatabase &db, Book book, const QStringList &names, const QVariantList &values,
                          const Marker &mark)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Stations on one server append one at a time, each after the row the last one
    // added: the numbers stay gapless and every row seals the one before it. The
    // lock ends with the transaction; a file database has one writer already.
    const QString lock = Store::Dialect::of(db).advisoryLock(kSealedChainsLock);
    // An empty statement means the dialect needs no lock. The lock is taken before the head is
    // read, so no other writer reads the same head.
    if (!lock.isEmpty() && !query.exec(lock))
        return Failure::io(query.lastError().text());
    const auto last = storedHead(db, book);
    if (!last)
        return last.failure();
    // A head of 41 gives 42, and the head's MAC becomes this row's PrevMac.
    const qint64 seq = last->seq + 1;
    const auto mac = mark(seq, last->mac, sealedValues(seq, values));
    if (!mac)
        return mac.failure();
    QStringList columns = names;
    columns << u"Seq"_s << u"PrevMac"_s << u"Mac"_s;
    // The columns are `names` followed by Seq, PrevMac and Mac, and the values are bound in that
    // same order. `names` and `values` must match in count and order.
    query.prepare(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(tableOf(book), columns.join(u", "_s),
                                                         QStringList(columns.size(), u"?"_s).join(u", "_s)));
    for (const QVariant &value : values)
        query.addBindValue(value);
    query.addBindValue(seq);
    query.addBindValue(last->mac);
    query.addBindValue(*mac);
    if (!query.exec())
        return Failure::io(query.lastError().text());
    return Head{seq, *mac};
}

KeyFileAuthority::KeyFileAuthority(const QByteArray &key) : m_key(key) {}

Result<Head> KeyFileAuthority::append(QSqlDatabase &db, Book book, const QStringList &names,
                                      const QVariantList &values)
{
    const Sealer sealer(m_key);
    return appendMarked(db, book, names, values,
                        [&](qint64, const QString &previous, const QVariantList &sealed) -> Result<QString> {
                            return sealer.mac(previous, sealed);
                        });
}

Result<QList<qint64>> KeyFileAuthority::failing(QSqlDatabase &, Book, const QList<Row> &rows)
{
    const Sealer sealer(m_key);
    QList<qint64> failed;
    for (const Row &row : rows) {
        // Each row is checked against its own stored previousMac; whether that equals the row
        // before's MAC is not compared here.
        if (sealer.mac(row.previousMac, sealedValues(row.seq, row.values)) != row.mac)
            failed.append(row.seq);
    }
    return failed;
}

} // namespace Seal
