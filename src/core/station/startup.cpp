#include "core/station/startup.h"

#include "core/config/apppaths.h"
#include "core/config/settings.h"
#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/journal.h"
#include "core/store/schema.h"
#include "core/store/seal.h"
#include "core/store/sealerclient.h"
#include "core/store/sealerservice.h"
#include "core/store/serverauthority.h"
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
Result<void> makePrivateDataFolder()
{
    if (const auto made = AppPaths::makeDataFolder(); !made)
        return made.failure();
    const QString folder = AppPaths::dataFolder();
    const QString error = FileRights::accessError(folder);
    if (!error.isEmpty())
        return Failure::refused(error);
    const auto fit = [](const QFileInfo &path, bool isFolder) {
        if (path.ownerId() != ::geteuid())
            return;
        if (const auto fitted = FileRights::apply(path.absoluteFilePath(), isFolder); !fitted)
            qWarning("Cannot fit the rights of %s: %s", qPrintable(path.absoluteFilePath()),
                     qPrintable(fitted.failure().text));
    };
    fit(QFileInfo(folder), true);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (!file.isSymLink())
            fit(file, false);
    }
    return {};
}

Result<void> migrate(const QString &connection, Schema::Kind kind)
{
    QString error;
    QSqlDatabase db = Store::database(connection, &error);
    if (!db.isOpen())
        return Failure::io(error);
    // A station of a server that seals may not change the schema: its owner does.
    if (Seal::serverAuthority(db) && Schema::storedVersion(db, kind) < Schema::latestVersion(kind)) {
        return Failure::refused(QStringLiteral("The server's database is older than this program: run "
                                               "weighbridge --setup-server as the database administrator"));
    }
    return Schema::migrate(db, kind);
}

// A missing file is created empty (the engine then sees version 0) and migrated.
Result<void> prepare(const QString &file, Schema::Kind kind)
{
    QString error;
    if (!QFileInfo::exists(file)) {
        QFile created(file);
        if (!created.open(QIODevice::WriteOnly, FileRights::filePermissions()))
            return Failure::io(created.errorString() + QStringLiteral(": ") + file);
        created.close();
        if (const auto fitted = FileRights::apply(file, false); !fitted)
            return fitted.failure();
    }
    // The engine would say only that it cannot open the file.
    error = FileRights::accessError(file);
    if (!error.isEmpty())
        return Failure::refused(error);
    return migrate(Store::connectionText(file, Settings::databaseDriver.value()), kind);
}

bool &remade()
{
    static bool made = false;
    return made;
}

// The sealing service of this machine when it is installed here: its socket, or its
// state folder while it is stopped (so a stopped service never hands sealing back
// to a key file the operator can read).
std::shared_ptr<Seal::Authority> sealingService()
{
    const QString socket = Seal::sealerSocket();
    if (!qEnvironmentVariableIsSet("WEIGHBRIDGE_SEALER_SOCKET") && !QFileInfo::exists(socket)
        && !QFileInfo::exists(QString::fromLatin1(SealerService::DefaultState)))
        return nullptr;
    return std::make_shared<Seal::SealerAuthority>(socket);
}

// The sealing key, made at the first start, and the log's opening row. A key made
// for a log that already has rows means the earlier key was lost: the log says so
// where the new one takes over.
Result<void> openLog()
{
    QString error;
    QSqlDatabase db = Store::database(businessConnection(), &error);
    if (!db.isOpen())
        return Failure::io(error);
    // A server that seals holds the key itself: no station keeps one.
    if (Seal::Authority *server = Seal::serverAuthority(db)) {
        if (Result<void> ready = server->ready(db); !ready)
            return ready;
        return Journal::ensureStarted(db);
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT 1 FROM tblWeighLog LIMIT 1")))
        return Failure::io(query.lastError().text());
    const bool logHasRows = query.next();
    query.finish();
    // Every station of a server seals with one key. A station without it must not
    // make its own: the log would read as tampered from every other station.
    if (logHasRows && configuredServer() && !QFileInfo::exists(Seal::keyFile())) {
        return Failure::refused(QStringLiteral("The server's weighing log is sealed with a key this station does not have: "
                                "copy seal.key from the Data folder of a station of this database to ")
            + Seal::keyFile() + QStringLiteral(" (readable by its owner only) and start again."));
    }
    // With a sealing service on this machine the key is its alone: no key file is
    // made or read. One that does not answer leaves the program running and each
    // save refused with the reason, never sealed with a key the operator can read.
    if (auto sealer = sealingService(); sealer && !configuredServer()) {
        Seal::setLocalAuthority(std::move(sealer));
        if (Result<void> started = Journal::ensureStarted(db); !started) {
            if (started.failure().kind != Failure::Kind::Unsealed)
                return started;
            qWarning("The sealing service cannot seal: %s", qPrintable(started.failure().logText()));
        }
        return {};
    }
    bool made = false;
    const auto key = Seal::loadOrMakeKey(Seal::keyFile(), &made);
    if (!key)
        return key.failure();
    Seal::setInstallationKey(*key);
    remade() = made && logHasRows;
    if (made && logHasRows) {
        if (Result<void> marked = Journal::markKeyReplaced(db); !marked)
            return marked;
    }
    return Journal::ensureStarted(db);
}

Result<void> chooseSealingForCheck()
{
    if (auto sealer = sealingService(); sealer && !configuredServer()) {
        Seal::setLocalAuthority(std::move(sealer));
        return {};
    }
    const auto key = Seal::loadKey(Seal::keyFile());
    if (!key)
        return key.failure();
    Seal::setInstallationKey(*key);
    return {};
}

// A log its authority will not seal (emptied, or cut short of the authority's
// anchor) does not keep the program from starting: saving is refused with the
// reason, the main window shows it, and verify names what is missing.
Result<void> openLogOrSayWhy()
{
    Result<void> opened = openLog();
    if (!opened && opened.failure().kind == Failure::Kind::Unsealed) {
        qWarning("Sealing: %s", qPrintable(opened.failure().logText()));
        return {};
    }
    return opened;
}

// Each step in turn, up to the first that fails.
template<typename... Steps>
Result<void> inTurn(const Steps &...steps)
{
    Result<void> result;
    ((result.ok() ? void(result = steps()) : void()), ...);
    return result;
}

} // namespace

bool keyRemade()
{
    return remade();
}

Result<void> chooseSealing()
{
    return chooseSealingForCheck();
}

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

Result<void> prepareDatabases()
{
    Store::setDatabasePassword(Settings::databasePassword.value());
    if (auto folder = makePrivateDataFolder(); !folder)
        return folder;
    if (const auto server = configuredServer()) {
        // Refused here, before any connection text is made of them.
        const QString refused = Store::serverSettingsError(*server);
        if (!refused.isEmpty())
            return Failure::refused(refused);
        return inTurn([] { return migrate(businessConnection(), Schema::Kind::Business); },
                      [] { return migrate(indicatorsConnection(), Schema::Kind::Indicators); }, &openLogOrSayWhy);
    }
    return inTurn([] { return prepare(AppPaths::businessDatabase(), Schema::Kind::Business); },
                  [] { return prepare(AppPaths::indicatorsDatabase(), Schema::Kind::Indicators); }, &openLogOrSayWhy);
}

} // namespace Startup
