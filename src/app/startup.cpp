/*
 * Builds the connection texts of the two local database files and brings both to the current
 * schema. prepareDatabases sets the password, makes the data folder, then prepares the business
 * file and, only if that succeeds, the indicators file. The error therefore always names the first
 * step that failed.
 */
#include "app/startup.h"

#include "app/apppaths.h"
#include "app/settings.h"
#include "store/connection.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

namespace Startup {
namespace {

// A missing file is created empty (the engine then sees version 0) and migrated.
bool prepare(const QString &file, Schema::Kind kind, QString *error)
{
    if (!QFileInfo::exists(file)) {
        QFile created(file);
        // Opening for writing creates the file. The error carries the file's path after the
        // reason.
        if (!created.open(QIODevice::WriteOnly)) {
            *error = created.errorString() + QStringLiteral(": ") + file;
            return false;
        }
    }
    // The configured driver is used, so a non-SQLite setting changes how this path is opened.
    const QString text = Store::connectionText(file, Settings::databaseDriver.value());
    QSqlDatabase db = Store::database(text, error);
    if (!db.isOpen())
        return false;
    if (!Schema::migrate(db, kind, error))
        return false;
    return true;
}

} // namespace

QString businessConnection()
{
    return Store::connectionText(AppPaths::businessDatabase(), Settings::databaseDriver.value());
}

QString indicatorsConnection()
{
    return Store::connectionText(AppPaths::indicatorsDatabase(), Settings::databaseDriver.value());
}

bool prepareDatabases(QString *error)
{
    Store::setDatabasePassword(Settings::databasePassword.value());
    if (!QDir().mkpath(AppPaths::dataFolder())) {
        *error = QStringLiteral("Cannot create ") + AppPaths::dataFolder();
        return false;
    }
    // && stops at the first failure, so the indicators file is left alone when the business file
    // cannot be prepared.
    return prepare(AppPaths::businessDatabase(), Schema::Kind::Business, error)
        && prepare(AppPaths::indicatorsDatabase(), Schema::Kind::Indicators, error);
}

} // namespace Startup
