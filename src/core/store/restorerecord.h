#pragma once

#include "core/base/result.h"
#include "core/store/journal.h"
#include "core/store/sealauthority.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// What a restore leaves in the audit trail of the database it ends in: the offered
// file's digest and where both books ended before and after, so a later check can
// name the rows a restore of an older copy dropped.
namespace RestoreRecord {

// Where the log and the trail of a database end; both at 0 without a log.
struct Heads
{
    Seal::Head log;
    Seal::Head trail;
};
[[nodiscard]] Result<Heads> headsOf(QSqlDatabase &db);

// The file's SHA-256, in hex.
[[nodiscard]] Result<QString> sha256Of(const QString &path);

// Whether the actor is an administrator among this database's users.
bool isAdministrator(QSqlDatabase &db, const Journal::Actor &actor);

struct Event
{
    QString file;          // the offered file (or archive), as chosen
    QString sha256;
    bool accepted = false;
    bool confirmed = false; // an administrator confirmed it past a question
    bool unlogged = false;  // the offered file was older than the log
    QString reason;         // why it was refused
    Heads before;           // the live books before
    Heads after;            // the books it left in place: the restored ones, or the live ones when refused
};

QJsonObject detailOf(const Event &event);
// The event a trail row's detail holds; nullopt when it is not one.
std::optional<Event> eventOf(const QJsonObject &detail);

// Appends the event to the trail of `db`, in its own transaction.
[[nodiscard]] Result<void> record(QSqlDatabase &db, const Journal::Actor &actor, const Event &event);

// The offered file's digest and where the live books end, before anything happens.
[[nodiscard]] Result<void> begin(QSqlDatabase &live, const QString &source, Event &event);
// A refusal leaves its row in the live trail; the refusal stands even when that
// row cannot be written (it is then only logged).
void refuse(QSqlDatabase &live, const Journal::Actor &actor, Event event, const Failure &why);
// After the restored books went in: their ends go to the authority, then the
// accepted restore into their trail.
[[nodiscard]] Result<void> accept(QSqlDatabase &live, const Journal::Actor &actor, Event event);

// Tells the database's sealing authority that its books now end at `heads`.
[[nodiscard]] Result<void> rebase(QSqlDatabase &db, const Heads &heads, const QString &note);

} // namespace RestoreRecord
