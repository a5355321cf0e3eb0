#pragma once

#include "core/base/result.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <utility>

// The two databases: business data (db.mdb) and indicator profiles (Indicators.mdb).
// Each carries a schema version; migrations run in one transaction.
namespace Schema {

enum class Kind { Business, Indicators };

// The version a database reaches after migrate().
int latestVersion(Kind kind);
// The version stored in an open database (0 for an empty one).
int storedVersion(QSqlDatabase &db, Kind kind = Kind::Business);
// Brings an open database to the latest version (or to `target`, for tests of an
// upgrade); on failure nothing of it is kept. A database of a newer program is
// refused untouched.
[[nodiscard]] Result<void> migrate(QSqlDatabase &db, Kind kind, int target = -1);

// A column's name as the schema writes it ("Firstw"), however an engine gives it
// back (a server gives "firstw"); unknown names come back as they are.
QString spelling(const QString &table, const QString &column);
// A table's one-column primary key as the schema writes it, known without asking
// the engine; empty for a table the schema does not make.
QString keyOf(const QString &table);

// Where rows read through a view are written: the table behind an updatable
// single-table view, otherwise the name itself.
QString writableTableOf(const QString &source);
// Key range for tables whose keys must stay small (user keys fit a byte).
std::optional<std::pair<int, int>> keyRangeOf(const QString &table);
QString noFreeKeyMessage();

} // namespace Schema
