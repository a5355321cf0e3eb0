/*
 * Appends sealed rows to two books, a weighing log (tblWeighLog) and an audit trail (tblAudit),
 * through the database's sealing authority. record() is the main path: after a caller's write it
 * checks that the table is journalled and that the trail exists, digests the written row for
 * ticket and empty-weight tables, appends one audit row of the changed columns, then one log row
 * for each weighing whose columns changed. Whether the books and their newer PlateLetter and
 * RowDigest columns exist is probed per connection, and only a positive answer is cached.
 * weighLogFields() and auditFields() fix the order values are appended in, and sealedLogValues()
 * and sealedAuditValues() rebuild the same tail when rows are read back. ensureStarted,
 * markKeyReplaced, recordSetting and recordRestore each run in a transaction of their own.
 */
#include "core/store/journal.h"

#include "core/config/settings.h"
#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/schema.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"
#include "core/base/shamsi.h"
#include "core/texts/store.h"

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>

#include <sodium.h>

#include <algorithm>
#include <functional>
#include <span>

using namespace Qt::StringLiterals;

namespace Journal {
namespace {

// Read by stationName(), where the empty default means the host name is used instead.
const Setting<QString> stationSetting("Station/Name", QString());

// Journalled tables, everything a user can change through the program, by the name
// the schema gives them (the screens' select texts spell some otherwise).
QString journalledName(const QString &table)
{
    // The spellings returned here, not the caller's, go into the trail and decide the ticket and
    // empty-weight handling in record(). Matching ignores case, so "TBLMAIN" gives "tblMain".
    static const QStringList tables = {u"tblMain"_s,       u"tblFixWeight"_s,  u"tblkala"_s,    u"tblmoshtari"_s,
                                       u"tblRanande"_s,    u"tblmabdamaghsad"_s, u"tblkhodrotype"_s, u"tblkarbar"_s,
                                       u"tblseting"_s,     u"tblreports"_s,       u"tblStation"_s};
    for (const QString &name : tables) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    }
    // An unlisted table gives an empty name, which journals() reads as not journalled.
    return {};
}

// Values that never enter the trail, only the fact that they changed.
bool isSecret(const QString &table, const QString &column)
{
    // Only the password column of tblkarbar matches; detailOf() writes "*" in place of its values.
    return table.compare(u"tblkarbar", Qt::CaseInsensitive) == 0
        && column.compare(u"password", Qt::CaseInsensitive) == 0;
}

QString nowTime()
{
    // Local wall-clock time, paired with the Shamsi date as the row's local moment; AtUtc carries
    // the exact instant.
    return QDateTime::currentDateTime().time().toString(u"HH:mm:ss"_s);
}

QString utcNow()
{
    // UTC with milliseconds, in ISO form, for the AtUtc field.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Adds one sealed row through the database's sealing authority: the fields after
// Seq in the order they are sealed, then the log's letter and the digest as
// sealedLogValues() and sealedAuditValues() read them back.
Result<void> appendSealed(QSqlDatabase &db, Seal::Book book, const QStringList &fields, QVariantList values,
                          const QVariant &letter = {}, const QVariant &digest = {})
{
    // Without an authority nothing is appended and the caller's transaction fails, so a journalled
    // write cannot go through unsealed.
    Seal::Authority *authority = Seal::authorityOf(db);
    if (!authority)
        return Failure::refused(u"No sealing key is loaded"_s);
    // The values start at AtUtc, so names and values must have the same count once Seq is dropped.
    QStringList names = fields.mid(1); // Seq is the authority's
    // In the log, the letter slot is added whenever a letter or a digest is present. With only a
    // digest it holds a null string, so the digest keeps its place. For example, letter null and
    // digest "ab…" append PlateLetter = null and RowDigest = "ab…", just as sealedLogValues()
    // rebuilds them.
    if (book == Seal::Book::Log && (!letter.isNull() || !digest.isNull())) {
        names << QString::fromUtf16(PlateLetterField);
        values << (letter.isNull() ? QVariant(QMetaType::fromType<QString>()) : letter);
    }
    // The digest goes last in either book; the trail never has a letter slot.
    if (!digest.isNull()) {
        names << QString::fromUtf16(RowDigestField);
        values << digest;
    }
    const auto sealed = authority->append(db, book, names, values);
    if (!sealed)
        return sealed.failure();
    return {};
}

QVariantList actorValues(const Actor &actor, const QString &shamsiDate, const QString &shamsiTime)
{
    // The first six sealed fields, AtUtc through Station, in the order weighLogFields() and
    // auditFields() list them.
    return {utcNow(), shamsiDate, shamsiTime, actor.userId, actor.userName, actor.station};
}

Result<void> appendAudit(QSqlDatabase &db, const Actor &actor, const QString &table, const QVariant &key,
                         qint64 serial, const QString &change, const QJsonObject &detail, const QVariant &digest = {})
{
    // Trail rows take today's Shamsi date and the current time. Log rows instead take the
    // weighing's own date and time from the row (see appendWeighing).
    QVariantList values = actorValues(actor, ShamsiFuction::ShamsiTodayText(), nowTime());
    // These follow the actor values in auditFields() order: TableName, RowKey (the key's canonical
    // text), Serial, Change, then Detail as compact JSON.
    values << table << QString::fromUtf8(Seal::canonical(key)) << serial << change
           << QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact));
    return appendSealed(db, Seal::Book::Trail, auditFields(), values, {}, digest);
}

QJsonValue jsonOf(const QVariant &value)
{
    // A null or invalid value becomes JSON null, so a missing before value reads as null in an
    // update pair.
    if (value.isNull() || !value.isValid())
        return QJsonValue::Null;
    return QJsonValue::fromVariant(value);
}

QJsonObject detailOf(const RowChange &change)
{
    QJsonObject detail;
    // A delete has no after row, so it shows the row as it was; an insert or update shows the row
    // as written.
    const QSqlRecord &shown = change.change == Change::Delete ? change.before : change.after;
    for (int i = 0; i < shown.count(); ++i) {
        // The schema's spelling is both the JSON key and the name the before value is looked up
        // by.
        const QString column = Schema::spelling(change.table, shown.fieldName(i));
        const bool secret = isSecret(change.table, column);
        // An insert or delete records every column, whether or not it is empty.
        if (change.change != Change::Update) {
            detail.insert(column, secret ? QJsonValue(u"*"_s) : jsonOf(shown.value(i)));
            continue;
        }
        // For an update, a column is skipped only when its canonical text and its nullness both
        // match. NULL against empty text still counts as a change. With no changed column the
        // detail stays empty and record() writes no trail row.
        const QVariant old = change.before.value(column);
        const QVariant now = shown.value(i);
        if (Seal::canonical(old) == Seal::canonical(now) && old.isNull() == now.isNull())
            continue;
        // Changed columns are stored as [old, new]; a secret one as ["*", "*"], so the trail shows
        // only that it changed.
        detail.insert(column, secret ? QJsonArray{u"*"_s, u"*"_s} : QJsonArray{jsonOf(old), jsonOf(now)});
    }
    return detail;
}

// The column names one weighing uses in a ticket or empty-weight row, with the Note member holding
// its Source. record() uses two for tblMain and one for tblFixWeight.
struct WeighingColumns
{
    Weighing weighing;
    const char16_t *weight;
    const char16_t *date;
    const char16_t *time;
    const char16_t *taken;
    const char16_t *plate;
    const char16_t *letter;
    // A pointer to member that selects first, second or empty from the caller's Note.
    Source Note::*source;
};

// An insert counts as a weighing when its weight has canonical text other than "" or "0", or when
// its date is set. A new ticket with Secendw 0 and no Datesw therefore logs no second weighing. An
// update counts when weight, date, time or taken differ; plate and letter changes alone do not.
bool changed(const RowChange &change, const WeighingColumns &w)
{
    if (change.change == Change::Insert) {
        const QVariant weight = change.after.value(QString::fromUtf16(w.weight));
        const QString date = change.after.value(QString::fromUtf16(w.date)).toString();
        const QByteArray text = Seal::canonical(weight);
        return (!text.isEmpty() && text != "0") || !date.isEmpty();
    }
    for (const char16_t *column : {w.weight, w.date, w.time, w.taken}) {
        const QString name = QString::fromUtf16(column);
        if (Seal::canonical(change.before.value(name)) != Seal::canonical(change.after.value(name)))
            return true;
    }
    return false;
}

// Whether a table has a column added by a later schema: a database not yet
// migrated to it is written as before. Only positive answers are kept.
bool hasColumn(QSqlDatabase &db, const char16_t *table, const char16_t *column)
{
    // The mutex guards the static set shared by every caller. The key joins connection, table and
    // column, so each database is probed on its own.
    static QMutex lock;
    static QSet<QString> known;
    const QString name = QString::fromUtf16(table);
    const QString key = db.connectionName() + u'\n' + name + u'\n' + QString::fromUtf16(column);
    {
        const QMutexLocker locked(&lock);
        if (known.contains(key))
            return true;
    }
    // The catalogue is asked under the dialect's folded table name, because the server keeps names
    // as it folded them.
    const bool has = db.record(Store::Dialect::of(db).folded(name)).indexOf(QString::fromUtf16(column)) >= 0;
    if (has) {
        const QMutexLocker locked(&lock);
        known.insert(key);
    }
    return has;
}

bool keepsLetters(QSqlDatabase &db)
{
    // Only the log has a letter column; the trail never carries one.
    return hasColumn(db, u"tblWeighLog", PlateLetterField);
}

bool keepsDigests(QSqlDatabase &db)
{
    // Digests are kept only when both books have the column, so the log and trail rows of one
    // write carry the digest together or not at all.
    return hasColumn(db, u"tblWeighLog", RowDigestField) && hasColumn(db, u"tblAudit", RowDigestField);
}

Result<void> appendWeighing(QSqlDatabase &db, const Actor &actor, const RowChange &change, const WeighingColumns &w,
                            const Source &source, const QVariant &digest)
{
    const QSqlRecord &row = change.after;
    // An empty-weight row puts its key in EmptyId with Serial 0; a ticket does the reverse.
    const bool ticket = w.weighing != Weighing::Empty;
    // The Shamsi date and time are the weighing's own, read from the row, not the moment of
    // logging.
    QVariantList values = actorValues(actor, row.value(QString::fromUtf16(w.date)).toString(),
                                      row.value(QString::fromUtf16(w.time)).toString());
    // Values follow weighLogFields() after Station: Serial, EmptyId, Weighing, Plate, Weight,
    // Taken, Profile, Frame, and an empty Remark.
    values << (ticket ? change.key.toLongLong() : 0) << (ticket ? 0 : change.key.toLongLong()) << int(w.weighing)
           << row.value(QString::fromUtf16(w.plate)).toLongLong() << row.value(QString::fromUtf16(w.weight))
           << row.value(QString::fromUtf16(w.taken)).toInt() << source.profile << source.frame << QString();
    QVariant letter;
    // A blank typed letter is stored as "-", so where the column exists every weighing row has a
    // non-null letter.
    if (keepsLetters(db)) {
        const QString typed = row.value(QString::fromUtf16(w.letter)).toString().trimmed();
        letter = typed.isEmpty() ? u"-"_s : typed;
    }
    return appendSealed(db, Seal::Book::Log, weighLogFields(), values, letter, digest);
}

// The presence of tblAudit stands for both books; the result is cached per connection name.
bool hasJournal(QSqlDatabase &db)
{
    // Only positive answers are kept: a database migrated later gains its tables.
    static QMutex lock;
    static QSet<QString> known;
    {
        const QMutexLocker locked(&lock);
        if (known.contains(db.connectionName()))
            return true;
    }
    // Table names are matched without case, since engines report them in their own case.
    const bool has = db.tables().contains(u"tblAudit"_s, Qt::CaseInsensitive);
    if (has) {
        const QMutexLocker locked(&lock);
        known.insert(db.connectionName());
    }
    return has;
}

// Returns the first column of the first row. A failed statement, or one with no row, gives an io
// failure carrying the engine's text.
Result<qint64> single(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return Failure::io(query.lastError().text());
    return query.value(0).toLongLong();
}

Result<void> appendStart(QSqlDatabase &db, Weighing weighing, const QString &remark)
{
    // The highest ticket and empty-weight row when the log opens: rows up to them
    // were written before there was a log.
    const auto ticket = single(db, u"SELECT coalesce(max(id), 0) FROM tblMain"_s);
    if (!ticket)
        return ticket.failure();
    const auto empty = single(db, u"SELECT coalesce(max(id), 0) FROM tblFixWeight"_s);
    if (!empty)
        return empty.failure();
    QVariantList values = actorValues(programActor(), ShamsiFuction::ShamsiTodayText(), nowTime());
    // Serial and EmptyId hold the highest ids found. Plate, Weight and Taken are 0, Profile and
    // Frame are empty, and no letter or digest is passed, so the row is sealed with the base
    // fields only.
    values << *ticket << *empty << int(weighing) << 0 << 0 << 0 << QString() << QByteArray() << remark;
    return appendSealed(db, Seal::Book::Log, weighLogFields(), values);
}

} // namespace

QString stationName()
{
    // A name made only of spaces counts as unset.
    const QString named = stationSetting.value().trimmed();
    return named.isEmpty() ? QSysInfo::machineHostName() : named;
}

Actor programActor()
{
    // User id 0 with an empty name marks rows the program wrote on its own.
    return {0, QString(), stationName()};
}

const QStringList &weighLogFields()
{
    // This order is both the column list after Seq and the sealing order. appendWeighing() and
    // appendStart() append their values in exactly this order.
    static const QStringList fields = {u"Seq"_s,      u"AtUtc"_s,   u"ShamsiDate"_s, u"ShamsiTime"_s, u"UserId"_s,
                                       u"UserName"_s, u"Station"_s, u"Serial"_s,     u"EmptyId"_s,    u"Weighing"_s,
                                       u"Plate"_s,    u"Weight"_s,  u"Taken"_s,      u"Profile"_s,    u"Frame"_s,
                                       u"Remark"_s};
    return fields;
}

// Rebuilds the tail that appendSealed() sealed. With letter "-" and no digest it adds "-". With a
// null letter and a digest d it adds null, then d.
QVariantList sealedLogValues(QVariantList fields, const QVariant &letter, const QVariant &digest)
{
    if (!letter.isNull() || !digest.isNull())
        fields.append(letter);
    if (!digest.isNull())
        fields.append(digest);
    return fields;
}

QVariantList sealedAuditValues(QVariantList fields, const QVariant &digest)
{
    if (!digest.isNull())
        fields.append(digest);
    return fields;
}

QString rowDigest(const QSqlRecord &row)
{
    // Pairs of lower-cased UTF-8 name and column index. Sorting by name makes the digest
    // independent of the order the engine returns columns in.
    std::vector<std::pair<QByteArray, int>> columns;
    columns.reserve(size_t(row.count()));
    for (int i = 0; i < row.count(); ++i)
        columns.emplace_back(row.fieldName(i).toLower().toUtf8(), i);
    std::sort(columns.begin(), columns.end());
    QByteArray message;
    message.reserve(64 * int(columns.size()));
    for (const auto &[name, at] : columns) {
        // Each column adds its name, a one-byte tag, and its canonical value unless the tag is 0.
        Seal::appendField(message, name);
        const QVariant value = row.value(at);
        // NULL is not the empty text: a tag before the value tells them apart.
        if (value.isNull() || !value.isValid()) {
            // Tag 0 means NULL and is followed by no value; tag 1 is followed by the value, even
            // an empty one.
            message.append('\0');
            continue;
        }
        message.append('\1');
        Seal::appendField(message, Seal::canonical(value));
    }
    // SHA-256 from libsodium: 32 bytes, returned as 64 lower-case hex characters.
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(message.constData()),
                       static_cast<unsigned long long>(message.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

const QStringList &auditFields()
{
    // This order is both the trail's column list after Seq and the order appendAudit() appends its
    // values in.
    static const QStringList fields = {u"Seq"_s,      u"AtUtc"_s,     u"ShamsiDate"_s, u"ShamsiTime"_s,
                                       u"UserId"_s,   u"UserName"_s,  u"Station"_s,    u"TableName"_s,
                                       u"RowKey"_s,   u"Serial"_s,    u"Change"_s,     u"Detail"_s};
    return fields;
}

QString changeName(Change change)
{
    // The text stored in the trail's Change column; a value outside the enum gives an empty text.
    switch (change) {
    case Change::Insert:
        return u"insert"_s;
    case Change::Update:
        return u"update"_s;
    case Change::Delete:
        return u"delete"_s;
    }
    return {};
}

bool journals(QSqlDatabase &db, const QString &table)
{
    // Both conditions must hold: the table is listed, and this database already has the trail.
    return !journalledName(table).isEmpty() && hasJournal(db);
}

Result<void> record(QSqlDatabase &db, const Actor &actor, const RowChange &change, const Note &note)
{
    // For any other table this succeeds without writing, so callers can call it after every write.
    if (!journals(db, change.table))
        return {};
    const QString table = journalledName(change.table);
    // Exact comparison is enough here, because journalledName() returned the listed spelling.
    const bool ticket = table == u"tblMain"_s;
    const bool empty = table == u"tblFixWeight"_s;
    // The whole row as written goes with every row the write adds; a delete leaves
    // no row to take it from.
    QVariant digest;
    // One digest of the row after the write goes into the trail row and into every log row of this
    // write.
    if ((ticket || empty) && change.change != Change::Delete && keepsDigests(db))
        digest = rowDigest(change.after);
    const QJsonObject detail = detailOf(change);
    if (!detail.isEmpty()) {
        // Serial holds the ticket's key for tblMain and 0 for any other table.
        if (Result<void> audited = appendAudit(db, actor, table, change.key, ticket ? change.key.toLongLong() : 0,
                                               changeName(change.change), detail, digest);
            !audited)
            return audited;
    }
    // A delete carries no weighing, so it is never logged.
    if (change.change == Change::Delete)
        return {};

    // A ticket row holds two weighings that share the plate and letter columns.
    static const WeighingColumns ticketWeighings[] = {
        {Weighing::First, u"Firstw", u"Datefw", u"Timefw", u"FirstwTaken", u"Khodroid", u"Khodroharf", &Note::first},
        {Weighing::Second, u"Secendw", u"Datesw", u"Timesw", u"SecendwTaken", u"Khodroid", u"Khodroharf", &Note::second},
    };
    static const WeighingColumns emptyWeighing[] = {
        {Weighing::Empty, u"EmptyWeight", u"EmptyDate", u"EmptyTime", u"EmptyTaken", u"PelakID", u"PelakHarf", &Note::empty},
    };
    if (!ticket && !empty)
        return {};
    const std::span<const WeighingColumns> weighings = ticket ? std::span<const WeighingColumns>(ticketWeighings)
                                                              : std::span<const WeighingColumns>(emptyWeighing);
    // Each changed weighing gets a log row of its own. The first failure is returned, so the
    // caller's transaction fails as a whole. An insert with Firstw 12000 and no second weight logs
    // only First.
    for (const WeighingColumns &w : weighings) {
        if (!changed(change, w))
            continue;
        if (Result<void> logged = appendWeighing(db, actor, change, w, note.*w.source, digest); !logged)
            return logged;
    }
    return {};
}

Result<void> recordSetting(QSqlDatabase &db, const Actor &actor, const QString &key, const QVariant &before,
                           const QVariant &after)
{
    // Nothing is written when the trail is missing or the value did not change. The table is named
    // "weighbridge.ini", since these settings are not kept in the database.
    if (!hasJournal(db) || Seal::canonical(before) == Seal::canonical(after))
        return {};
    // This runs in a transaction of its own, since no database write goes with it.
    return Store::inTransaction(db, [&] {
        return appendAudit(db, actor, u"weighbridge.ini"_s, key, 0, QString::fromUtf16(SettingChange),
                           QJsonObject{{key, QJsonArray{jsonOf(before), jsonOf(after)}}});
    });
}

Result<void> ensureStarted(QSqlDatabase &db)
{
    if (!hasJournal(db))
        return {};
    // Reads at most one row, so testing whether the log is empty costs the same for any size.
    const auto rows = single(db, u"SELECT count(*) FROM (SELECT 1 FROM tblWeighLog LIMIT 1) AS t"_s);
    if (!rows)
        return rows.failure();
    // A log that already has rows was started before; nothing is added.
    if (*rows > 0)
        return {};
    // The opening row records the highest ticket and empty-weight ids; rows up to them predate the
    // log.
    return Store::inTransaction(db, [&] { return appendStart(db, Weighing::Started, Texts::Store::BookStarted.str()); });
}

Result<void> markKeyReplaced(QSqlDatabase &db)
{
    if (!hasJournal(db))
        return {};
    return Store::inTransaction(db, [&]() -> Result<void> {
        // The KeyReplaced row and its trail entry share one transaction, so either both are
        // written or neither is.
        if (Result<void> started = appendStart(db, Weighing::KeyReplaced, Texts::Store::KeyRemade.str()); !started)
            return started;
        // The key is null, so RowKey holds the canonical text of a null value.
        return appendAudit(db, programActor(), u"seal.key"_s, QVariant(), 0, QString::fromUtf16(KeyChange),
                           QJsonObject{{u"seal.key"_s, u"new"_s}});
    });
}

Result<void> recordRestore(QSqlDatabase &db, const Actor &actor, const QJsonObject &detail)
{
    if (!hasJournal(db))
        return {};
    return Store::inTransaction(db, [&] {
        // The whole of `detail` is stored, under the table name "database" with a null key.
        return appendAudit(db, actor, u"database"_s, QVariant(), 0, QString::fromUtf16(RestoreChange), detail);
    });
}

Result<TicketSeal> ticketSeal(QSqlDatabase &db, qint64 ticket)
{
    QSqlQuery query(db);
    // For weighings 1 and 2 of this ticket, only the row with the highest Seq is kept, so a
    // re-weighed ticket names its latest log row. This gives at most two rows.
    query.prepare(u"SELECT Weighing, Seq, Mac FROM tblWeighLog WHERE Serial = ? AND Weighing IN (1, 2) "
                  "AND Seq = (SELECT max(Seq) FROM tblWeighLog l WHERE l.Serial = tblWeighLog.Serial "
                  "AND l.Weighing = tblWeighLog.Weighing)"_s);
    query.addBindValue(ticket);
    if (!query.exec())
        return Failure::io(query.lastError().text());
    TicketSeal seal;
    while (query.next()) {
        // A weighing with no row leaves its Seq at 0, and no second weighing leaves the check code
        // empty.
        if (query.value(0).toInt() == int(Weighing::First)) {
            seal.firstSeq = query.value(1).toLongLong();
        } else {
            seal.secondSeq = query.value(1).toLongLong();
            // The check code is the first 8 characters of the second weighing's MAC, in upper
            // case.
            seal.checkCode = query.value(2).toString().left(8).toUpper();
        }
    }
    return seal;
}

} // namespace Journal
