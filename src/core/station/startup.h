#pragma once

#include "core/base/result.h"
#include "core/store/connection.h"

#include <QString>

#include <optional>

// What the program does before its first screen: find its folder, create or
// migrate both databases, and hand the engine its settings.
namespace Startup {

// The PostgreSQL server weighbridge.ini names, or nothing when the data are files.
std::optional<Store::Server> configuredServer();

// Connection texts of the two databases in the current program folder (one
// database on a server).
QString businessConnection();
QString indicatorsConnection();

// Creates Data/ and both databases where missing, migrates them to the latest
// schema and applies the database settings. A refused permission or server setting
// fails as Refused, anything else as Io.
Result<void> prepareDatabases();

// Whether this run made a new sealing key for a log that already had rows: the
// earlier key was lost.
bool keyRemade();

// This program's sealing authority for a check: the one it seals with, read only
// (a key file is never made here).
Result<void> chooseSealing();

} // namespace Startup
