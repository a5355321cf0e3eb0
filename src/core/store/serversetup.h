#pragma once

#include "core/base/result.h"
#include "core/store/connection.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Makes a PostgreSQL database seal on the server, run by the database
// administrator on a connection as a superuser. Three roles: the owner (no login)
// owns the schema, every table, trigger and function and the sealing key; the
// stations' group role (no login; each station logs in as a role of its own
// granted into it) reads and writes the business tables, only reads the weighing
// log and the audit trail, and may only call the sealing functions; the
// maintenance role (login, may create databases) makes backups and restores them
// and acts as the owner to do so. Running it again brings the schema up to date
// and sets every right again.
namespace ServerSetup {

struct Roles
{
    QString owner = QStringLiteral("weighbridge_owner");
    QString station = QStringLiteral("weighbridge_station");
    QString maintenance = QStringLiteral("weighbridge_maint");
};

struct Done
{
    bool keyMade = false;     // a new key was drawn on the server
    bool keyImported = false; // the given key is now the server's
};

// Sets up the database `db` is connected to. `importedKey`: the stations' shared
// key, so that rows they sealed stay checkable and the chains continue; refused
// when the server already holds another one. A database whose books have rows
// and no key given is refused: a new key would leave them unchecked.
[[nodiscard]] Result<Done> run(QSqlDatabase &db, const Roles &roles, const std::optional<QByteArray> &importedKey);

// Sets every right of a set-up database again (after a restore, whose archive
// carries none), for the roles the database keeps.
[[nodiscard]] Result<void> grantRights(QSqlDatabase &db);

// A role name the set-up accepts: not empty, at most 63 bytes.
QString roleNameError(const QString &name);

} // namespace ServerSetup
