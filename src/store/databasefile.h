#pragma once

#include "store/schema.h"

#include <QString>

#include <functional>

// Whole-file work on the live databases: checking a candidate file, taking a
// consistent copy while the program runs, and putting a copy back in place.
// Every function returns an error text, empty on success.
namespace DatabaseFile {

// Pages copied so far and pages in all.
using Progress = std::function<void(int done, int total)>;

// Whether `path` is a database of this program of that kind: it opens, passes an
// integrity check, holds the kind's tables and no newer schema than this program's.
[[nodiscard]] QString check(const QString &path, Schema::Kind kind);

// Copies the database of an open connection to `target` through the engine's
// online backup, so writes in progress never tear the copy. Never replaces an
// existing file; a failed copy leaves no file behind.
[[nodiscard]] QString backup(const QString &connectionText, const QString &target, const Progress &progress = {});

// Puts the database file `source` in place of the open connection's database:
// checks it, keeps the current one as a dated copy beside it (*keptCopy), then
// copies `source` in as one transaction (all of it or nothing) and migrates it to
// this program's schema. Connections stay usable; result sets keep the rows they
// had read and must be refreshed.
[[nodiscard]] QString restore(const QString &connectionText, const QString &source, Schema::Kind kind,
                              QString *keptCopy = nullptr, const Progress &progress = {});

} // namespace DatabaseFile
