#pragma once

#include "core/base/result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The weighing log and the audit trail: every weight that reaches a ticket or an
// empty-weight row, and every change the program makes to stored rows, appended
// in the transaction of the write itself and sealed (see Seal). Rows are only
// ever added.
namespace Journal {

// Which weighing a log row holds. A log opens with a Started row; KeyReplaced
// opens the part sealed with a key made after the earlier one was lost.
enum class Weighing { Started = 0, First = 1, Second = 2, Empty = 3, KeyReplaced = 4 };

// Who changed something, and at which station.
struct Actor
{
    int32_t userId = 0;
    QString userName;
    QString station;
};
// The program itself at this station, for what no user asked for (a log opened, a
// key replaced).
Actor programActor();
// Station/Name in weighbridge.ini; the host name when not set.
QString stationName();

// What the program knows of a weight beyond the row: the frame it was cut from and
// the indicator profile that cut it. Empty for a weight typed by hand.
struct Source
{
    QByteArray frame;
    QString profile;
};
struct Note
{
    Source first;
    Source second;
    Source empty;
};

enum class Change { Insert, Update, Delete };

struct RowChange
{
    QString table;
    QString keyColumn;
    QVariant key;
    Change change = Change::Update;
    QSqlRecord before; // the table's row before the write (empty for an insert)
    QSqlRecord after;  // the table's row after it (empty for a delete)
};

// Whether writes to this table on this database are journalled.
bool journals(QSqlDatabase &db, const QString &table);

// Adds the audit row and any weighing the change carries. Runs inside the
// caller's transaction: a failure means the write must be rolled back.
[[nodiscard]] Result<void> record(QSqlDatabase &db, const Actor &actor, const RowChange &change, const Note &note);
// A setting kept outside the database was changed by the program.
[[nodiscard]] Result<void> recordSetting(QSqlDatabase &db, const Actor &actor, const QString &key,
                                         const QVariant &before, const QVariant &after);

// Opens the log of a database that has none yet, and marks where a new key takes
// over from a lost one. Each in its own transaction.
[[nodiscard]] Result<void> ensureStarted(QSqlDatabase &db);
[[nodiscard]] Result<void> markKeyReplaced(QSqlDatabase &db);

// A restore offered to this database, accepted or refused: who asked, and in
// `detail` the offered file and where both books ended before and after. Its own
// transaction.
[[nodiscard]] Result<void> recordRestore(QSqlDatabase &db, const Actor &actor, const QJsonObject &detail);

// The log rows a ticket's printout names.
struct TicketSeal
{
    qint64 firstSeq = 0;
    qint64 secondSeq = 0;
    QString checkCode; // first 8 hex digits of the second weighing's MAC; empty without one
};
[[nodiscard]] Result<TicketSeal> ticketSeal(QSqlDatabase &db, qint64 ticket);

// The sealed fields of each table, in the order they are sealed; PrevMac and Mac
// follow them in the table.
const QStringList &weighLogFields();
const QStringList &auditFields();

// Sealed after the weighing log's fields, in the rows that hold it: the plate's
// letter. Rows added before the log kept it hold none (NULL) and are sealed
// without it, as they always were.
inline constexpr const char16_t *PlateLetterField = u"PlateLetter";
// Sealed last, in the log and trail rows of a write to a ticket or a stored empty
// weight: the digest of the whole row after the write (NULL for a delete, and in
// rows written before it was kept).
inline constexpr const char16_t *RowDigestField = u"RowDigest";
// SHA-256 over every column of a stored row, by name: lower-cased and sorted, so
// both engines and any column added later give the same form. Lower-case hex.
QString rowDigest(const QSqlRecord &row);

// The values a log row is sealed with: its fields, then the letter when it has one
// or when a digest follows (NULL sealed as empty: the slot is kept, so no value can
// move from one column to the other unnoticed), then the digest when it has one.
QVariantList sealedLogValues(QVariantList fields, const QVariant &letter, const QVariant &digest = {});
// The values a trail row is sealed with: its fields, then the digest when it has one.
QVariantList sealedAuditValues(QVariantList fields, const QVariant &digest);

// Change column texts of the audit trail.
QString changeName(Change change);
inline constexpr const char16_t *SettingChange = u"setting";
inline constexpr const char16_t *KeyChange = u"key";
inline constexpr const char16_t *RestoreChange = u"restore";

} // namespace Journal
