#include "core/station/startup.h"

#include "core/config/apppaths.h"
#include "core/config/settings.h"
#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/journal.h"
#include "core/store/schema.h"
#include "core/store/seal.h"
#include "core/base/filerights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <unistd.h>

namespace Startup {
namespace {

// The data folder is its owner's only (or its sharing group's): made so, and fitted
// with what it holds when an earlier run or a copy left it open to others. The
// engine gives its journal the rights of the database file. A file system without
// such rights only earns a warning: the program must still start. Another
// account's files in a shared folder are that account's to fit.
bool makePrivateDataFolder(QString *error)
{
    if (!AppPaths::makeDataFolder(error))
        return false;
    const QString folder = AppPaths::dataFolder();
    *error = FileRights::accessError(folder);
    if (!error->isEmpty())
        return false;
    const auto fit = [](const QFileInfo &path, bool isFolder) {
        if (path.ownerId() != ::geteuid())
            return;
        QString reason;
        if (!FileRights::apply(path.absoluteFilePath(), isFolder, &reason))
            qWarning("Cannot fit the rights of %s: %s", qPrintable(path.absoluteFilePath()), qPrintable(reason));
    };
    fit(QFileInfo(folder), true);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (!file.isSymLink())
            fit(file, false);
    }
    return true;
}

bool migrate(const QString &connection, Schema::Kind kind, QString *error)
{
    QSqlDatabase db = Store::database(connection, error);
    return db.isOpen() && Schema::migrate(db, kind, error);
}

// A missing file is created empty (the engine then sees version 0) and migrated.
bool prepare(const QString &file, Schema::Kind kind, QString *error)
{
    if (!QFileInfo::exists(file)) {
        QFile created(file);
        if (!created.open(QIODevice::WriteOnly, FileRights::filePermissions())) {
            *error = created.errorString() + QStringLiteral(": ") + file;
            return false;
        }
        created.close();
        if (!FileRights::apply(file, false, error))
            return false;
    }
    // The engine would say only that it cannot open the file.
    *error = FileRights::accessError(file);
    if (!error->isEmpty())
        return false;
    const QString text = Store::connectionText(file, Settings::databaseDriver.value());
    QSqlDatabase db = Store::database(text, error);
    if (!db.isOpen())
        return false;
    if (!Schema::migrate(db, kind, error))
        return false;
    return true;
}

// The sealing key, made at the first start, and the log's opening row. A key made
// for a log that already has rows means the earlier key was lost: the log says so
// where the new one takes over.
bool openLog(QString *error)
{
    QSqlDatabase db = Store::database(businessConnection(), error);
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT 1 FROM tblWeighLog LIMIT 1"))) {
        *error = query.lastError().text();
        return false;
    }
    const bool logHasRows = query.next();
    query.finish();
    // Every station of a server seals with one key. A station without it must not
    // make its own: the log would read as tampered from every other station.
    if (logHasRows && configuredServer() && !QFileInfo::exists(Seal::keyFile())) {
        *error = QStringLiteral("The server's weighing log is sealed with a key this station does not have: "
                                "copy seal.key from the Data folder of a station of this database to ")
            + Seal::keyFile() + QStringLiteral(" (readable by its owner only) and start again.");
        return false;
    }
    bool made = false;
    const auto key = Seal::loadOrMakeKey(Seal::keyFile(), &made, error);
    if (!key)
        return false;
    Seal::setInstallationKey(*key);
    if (made && logHasRows && !Journal::markKeyReplaced(db, error))
        return false;
    return Journal::ensureStarted(db, error);
}

} // namespace

std::optional<Store::Server> configuredServer()
{
    if (!Store::Dialect::ofDriver(Settings::databaseDriver.value()).isServer())
        return std::nullopt;
    Store::Server server;
    server.host = Settings::databaseHost.value();
    server.port = Settings::databasePort.value();
    server.name = Settings::databaseName.value();
    server.user = Settings::databaseUser.value();
    server.sslMode = Settings::databaseSslMode.value();
    server.passwordFile = Settings::databasePasswordFile.value();
    return server;
}

QString businessConnection()
{
    if (const auto server = configuredServer())
        return Store::connectionText(*server);
    return Store::connectionText(AppPaths::businessDatabase(), Settings::databaseDriver.value());
}

QString indicatorsConnection()
{
    // On a server the profiles live in the one database beside the tickets.
    if (const auto server = configuredServer())
        return Store::connectionText(*server);
    return Store::connectionText(AppPaths::indicatorsDatabase(), Settings::databaseDriver.value());
}

bool prepareDatabases(QString *error)
{
    Store::setDatabasePassword(Settings::databasePassword.value());
    if (!makePrivateDataFolder(error))
        return false;
    if (const auto server = configuredServer()) {
        // Refused here, before any connection text is made of them.
        *error = Store::serverSettingsError(*server);
        if (!error->isEmpty())
            return false;
        return migrate(businessConnection(), Schema::Kind::Business, error)
            && migrate(indicatorsConnection(), Schema::Kind::Indicators, error) && openLog(error);
    }
    return prepare(AppPaths::businessDatabase(), Schema::Kind::Business, error)
        && prepare(AppPaths::indicatorsDatabase(), Schema::Kind::Indicators, error) && openLog(error);
}

} // namespace Startup
