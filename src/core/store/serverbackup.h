#pragma once

#include "core/store/connection.h"
#include "core/store/databasefile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Backups of a PostgreSQL server's database through the engine's own tools
// (pg_dump, pg_restore), and moving an office's database files onto a server.
namespace ServerBackup {

// Writes the server's database to `target` as a pg_dump archive. Never replaces
// an existing file: the dump is written beside it and moved in once complete.
[[nodiscard]] Result<void> backup(const Store::Server &server, const QString &target,
                                  const DatabaseFile::Progress &progress = {});

// Puts the archive `source` in place of the server's database: restores it into a
// new database beside it, checks that one as a database file is checked, then
// renames the live database to <name>_old_<yyyyMMddHHmmss> (kept; its name in
// `keptCopy`) and the new one to <name>. Every connection to the live database is
// ended. A refused archive leaves the live database as it was and nothing behind.
// The restore is an audit-trail row of `actor` as DatabaseFile::restore says.
[[nodiscard]] DatabaseFile::Restored restore(const QString &connectionText, const QString &source,
                                             DatabaseFile::Findings findings, const Journal::Actor &actor,
                                             const DatabaseFile::Progress &progress = {});

// Writes the indicator library of the server's database (profiles and the capture
// log) to `target` as an indicator database file, as a station on files keeps it,
// for another office or a later import. Never replaces an existing file.
[[nodiscard]] Result<void> exportIndicators(const QString &connectionText, const QString &target);

// Puts the library of the indicator database file `source` in place of the
// server's: the file is checked as an indicator database, the server's own library
// is first written to `keptFile`, then every indicator table's rows are replaced in
// one transaction. The rest of the database is not touched.
[[nodiscard]] DatabaseFile::Restored importIndicators(const QString &connectionText, const QString &source,
                                                      const QString &keptFile);

// Copies the rows of both database files into the server's database, which must
// hold no tickets, users or log yet: keys kept, identity counters moved past them,
// then every table's count compared and the weighing log checked with `key`. All
// rows or none go in. An occupied target is refused with notEmptyText().
[[nodiscard]] Result<void> copyFiles(const QString &businessFile, const QString &indicatorsFile,
                                     const Store::Server &server, const std::optional<QByteArray> &key);

// The text a refused non-empty target gives.
QString notEmptyText();

} // namespace ServerBackup
