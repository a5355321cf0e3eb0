#pragma once

#include "core/base/result.h"
#include "core/store/journal.h"
#include "core/store/schema.h"
#include "core/store/verify.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// Whole-file work on the live databases: checking a candidate file, taking a
// consistent copy while the program runs, and putting a copy back in place.
// A file that fails its checks is refused, a stop is cancelled with stoppedText(),
// anything else that goes wrong is io.
namespace DatabaseFile {

// The schema that brought the weighing log; a file made before it has none to check.
inline constexpr int firstLoggedVersion = 5;

// Work done so far and in all: rows of a log checked, then pages copied. Returning
// false stops the work where it can still be undone; it then is cancelled with stoppedText().
using Progress = std::function<bool(int done, int total)>;

// The error of work stopped through its progress.
QString stoppedText();
// The error of a copy that another program kept waiting past busyLimitMs(); the
// limit is 10 s, and tests shorten it.
QString busyText();
int &busyLimitMs();

// Whether `path` is a database of this program of that kind: it opens, passes an
// integrity check, holds no newer schema than this program's, and every table, view
// and column this program makes at its version; a business file also a settings row
// and an administrator.
[[nodiscard]] Result<void> check(const QString &path, Schema::Kind kind);

// The same checks on an open database of either engine, past the file's integrity:
// tables, views and columns of its schema version, a settings row, an administrator.
[[nodiscard]] Result<void> checkContent(QSqlDatabase &db, Schema::Kind kind);
// The weighing log and audit trail of an open business database, checked with the
// installation key; a database from before the log has nothing to check.
Verify::Report checkLog(QSqlDatabase &db, const Progress &progress = {});

// Copies the database of an open connection to `target` through the engine's
// online backup (a server's through pg_dump), so writes in progress never tear the copy. Never replaces an
// existing file; a failed or stopped copy leaves no file behind. The copy is its owner's only.
[[nodiscard]] Result<void> backup(const QString &connectionText, const QString &target, const Progress &progress = {});
// The indicator library alone, as an indicator database file: the indicator
// database's copy, or on a server its library written out (never the whole database).
[[nodiscard]] Result<void> backupIndicators(const QString &connectionText, const QString &target);

// Whether an administrator has seen the findings of an offered database's log
// and still wants it put in place.
enum class Findings { Refuse, Confirmed };

// Not a Result<Restored>: a restore refused for its log's findings must still hand
// the findings to the administrator, and one that failed after the current database
// was kept still names the kept copy.
struct Restored
{
    Result<void> outcome; // a success when the offered file is in place
    QString keptCopy;     // the dated copy of the database it replaced
    bool refused = false; // its log has findings (in `check`); nothing was touched
    // A business file older than the log offered where there is a log: its tickets
    // cannot be checked, so it goes in only once an administrator confirms.
    bool unlogged = false;
    Verify::Report check; // the offered file's log, checked with the installation key
};

// On a server, `source` is an archive of pg_dump and the work is ServerBackup::restore's;
// an indicator database file replaces the server's indicator library only
// (ServerBackup::importIndicators), the old one kept as a dated file in Data.
// Puts the database file `source` in place of the open connection's database:
// checks it and, for a business database with a log checks the log with the
// installation key (skipped once confirmed): findings refuse it unless confirmed. Then brings
// a private copy of it up to this program's schema (a file that will not take the
// migration is refused with nothing touched), keeps the current database as a dated
// copy beside it, copies the migrated copy in as one transaction (all of it or
// nothing) and opens its log if it has none yet. Connections stay
// usable; result sets keep the rows they had read and must be refreshed. Runs on
// any thread; on another, the screens' thread must keep its event loop running, as
// their result sets stop reading there. A stop is heeded until the copy goes in,
// and leaves the live data as it was.
//
// Every business restore that got as far as a decision is an audit-trail row of
// `actor` (Journal::RestoreChange): a refused one (findings, older than the log, no
// administrator) in the live database, an accepted one in the restored database
// once it is in place, whose ends the sealing authority is then told. A file that is
// not a database, will not migrate or is stopped leaves the live file byte for byte.
[[nodiscard]] Restored restore(const QString &connectionText, const QString &source, Schema::Kind kind,
                               Findings findings, const Journal::Actor &actor, const Progress &progress = {});
// The same by the program itself, which is no administrator.
[[nodiscard]] Restored restore(const QString &connectionText, const QString &source, Schema::Kind kind,
                               Findings findings, const Progress &progress = {});
// The refusal of a file older than the log, and of its confirmation by someone
// other than an administrator.
QString unloggedText();
QString notAdministratorText();
// The same, refusing a log with findings; the dated copy of the database it replaced.
[[nodiscard]] Result<QString> restore(const QString &connectionText, const QString &source, Schema::Kind kind,
                                      const Progress &progress = {});

} // namespace DatabaseFile
