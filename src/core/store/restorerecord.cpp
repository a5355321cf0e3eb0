/*
 * Builds and stores the audit record of a database restore: the offered file's SHA-256 and where
 * the log and trail books end before and after. begin fills an Event from the live database. After
 * that, refuse records the event with the live ends unchanged. Otherwise accept re-reads the ends
 * once the restored books are in place, hands them to the sealing authority through rebase, and
 * records the event. detailOf and eventOf convert an Event to and from the JSON detail of a trail
 * row.
 */
#include "core/store/restorerecord.h"

#include "core/texts/store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace RestoreRecord {
namespace {

QJsonObject headJson(const Seal::Head &head)
{
    // code is written for readers of the row, but headOf never reads it back; a head is rebuilt
    // from seq and mac alone.
    return {{u"seq"_s, head.seq}, {u"code"_s, head.code()}, {u"mac"_s, head.mac}};
}

Seal::Head headOf(const QJsonValue &value)
{
    const QJsonObject head = value.toObject();
    return {qint64(head.value(u"seq"_s).toDouble()), head.value(u"mac"_s).toString()};
}

QJsonObject headsJson(const Heads &heads)
{
    return {{u"log"_s, headJson(heads.log)}, {u"trail"_s, headJson(heads.trail)}};
}

Heads headsOf(const QJsonValue &value)
{
    const QJsonObject heads = value.toObject();
    return {headOf(heads.value(u"log"_s)), headOf(heads.value(u"trail"_s))};
}

} // namespace

Result<Heads> headsOf(QSqlDatabase &db)
{
    const QStringList tables = db.tables();
    // A database without either table gives default heads rather than a failure.
    if (!tables.contains(u"tblWeighLog"_s, Qt::CaseInsensitive) || !tables.contains(u"tblAudit"_s, Qt::CaseInsensitive))
        return Heads{};
    // The log is read first; its failure is returned without reading the trail.
    const auto log = Seal::storedHead(db, Seal::Book::Log);
    if (!log)
        return log.failure();
    const auto trail = Seal::storedHead(db, Seal::Book::Trail);
    if (!trail)
        return trail.failure();
    return Heads{*log, *trail};
}

Result<QString> sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure::io(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return Failure::io(file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

bool isAdministrator(QSqlDatabase &db, const Journal::Actor &actor)
{
    QSqlQuery query(db);
    query.prepare(u"SELECT admin FROM tblkarbar WHERE karbarid = ?"_s);
    query.addBindValue(actor.userId);
    // A failed query or a missing user gives false; an admin value of 1 or -1 gives true.
    return query.exec() && query.next() && std::abs(query.value(0).toInt()) == 1;
}

QJsonObject detailOf(const Event &event)
{
    QJsonObject detail{{u"file"_s, event.file},         {u"sha256"_s, event.sha256},
                       {u"accepted"_s, event.accepted}, {u"confirmed"_s, event.confirmed},
                       {u"unlogged"_s, event.unlogged}, {u"before"_s, headsJson(event.before)},
                       {u"after"_s, headsJson(event.after)}};
    if (!event.reason.isEmpty())
        detail.insert(u"reason"_s, event.reason);
    return detail;
}

std::optional<Event> eventOf(const QJsonObject &detail)
{
    // Only before and after decide whether this is a restore event; any other missing key reads as
    // false or an empty string.
    if (!detail.contains(u"before"_s) || !detail.contains(u"after"_s))
        return std::nullopt;
    Event event;
    event.file = detail.value(u"file"_s).toString();
    event.sha256 = detail.value(u"sha256"_s).toString();
    event.accepted = detail.value(u"accepted"_s).toBool();
    event.confirmed = detail.value(u"confirmed"_s).toBool();
    event.unlogged = detail.value(u"unlogged"_s).toBool();
    event.reason = detail.value(u"reason"_s).toString();
    event.before = headsOf(detail.value(u"before"_s));
    event.after = headsOf(detail.value(u"after"_s));
    return event;
}

Result<void> record(QSqlDatabase &db, const Journal::Actor &actor, const Event &event)
{
    return Journal::recordRestore(db, actor, detailOf(event));
}

Result<void> rebase(QSqlDatabase &db, const Heads &heads, const QString &note)
{
    Seal::Authority *authority = Seal::authorityOf(db);
    // Without an authority nothing is rebased and the call succeeds.
    if (!authority)
        return {};
    // The trail is rebased only after the log succeeds, so a trail failure returns with the log
    // already rebased.
    if (Result<void> log = authority->rebased(db, Seal::Book::Log, heads.log, note); !log)
        return log;
    return authority->rebased(db, Seal::Book::Trail, heads.trail, note);
}

// The offered file's digest and where the live books end, before anything happens.
Result<void> begin(QSqlDatabase &live, const QString &source, Event &event)
{
    // The path is set before hashing, so it stays on the event even when the digest fails.
    event.file = QFileInfo(source).absoluteFilePath();
    const auto digest = sha256Of(source);
    if (!digest)
        return digest.failure();
    event.sha256 = *digest;
    const auto before = headsOf(live);
    if (!before)
        return before.failure();
    // after starts equal to before, so a refused event records the live books unchanged.
    event.before = event.after = *before;
    return {};
}

// A refusal leaves its row in the live trail; the refusal itself stands even when
// that row cannot be written.
void refuse(QSqlDatabase &live, const Journal::Actor &actor, Event event, const Failure &why)
{
    event.accepted = false;
    event.reason = why.text;
    if (const Result<void> recorded = record(live, actor, event); !recorded)
        qWarning("The refused restore could not be recorded: %s", qPrintable(recorded.failure().text));
}

// The restored books are the live ones now: their ends go to the authority, then
// the restore goes into their trail.
Result<void> accept(QSqlDatabase &live, const Journal::Actor &actor, Event event)
{
    // The ends are read again because the live database now holds the restored books.
    const auto after = headsOf(live);
    if (!after)
        return after.failure();
    event.accepted = true;
    event.after = *after;
    // The note takes the first 16 of the digest's 64 hex characters.
    const QString note = Texts::Store::RestoredHere.str().arg(event.sha256.left(16), actor.userName);
    // If rebasing fails, no accepted event is recorded.
    if (Result<void> rebased = rebase(live, event.after, note); !rebased)
        return rebased;
    return record(live, actor, event);
}

} // namespace RestoreRecord
