#include "core/store/serverbackup.h"
#include "core/store/serversetup.h"

#include "core/store/dialect.h"
#include "core/store/journal.h"
#include "core/store/recordset.h"
#include "core/store/restorerecord.h"
#include "core/store/schema.h"
#include "core/store/verify.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace ServerBackup {
namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
// The engine cuts longer names short, which would make the renamed ones collide.
constexpr int longestName = 63;

QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
}

// How the engine's tools reach the server: their environment, and the password (when
// the station keeps one in a file) in an owner-only file of the engine's own form that
// lives as long as this does. Nothing of it on a command line or in the environment,
// which other programs of the machine may read.
struct ToolAccess
{
    QProcessEnvironment env;
    std::unique_ptr<QTemporaryFile> passwordFile;
};

Result<ToolAccess> toolAccess(const Store::Server &server, const QString &database)
{
    ToolAccess access;
    QProcessEnvironment &env = access.env;
    env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE", "PGSSLMODE", "PGSERVICE",
                             "PGOPTIONS", "PGPASSWORD"})
        env.remove(QString::fromLatin1(name));
    if (!server.host.isEmpty())
        env.insert(u"PGHOST"_s, server.host);
    env.insert(u"PGPORT"_s, QString::number(server.port));
    if (!server.user.isEmpty())
        env.insert(u"PGUSER"_s, server.user);
    env.insert(u"PGDATABASE"_s, database);
    if (!server.sslMode.isEmpty())
        env.insert(u"PGSSLMODE"_s, server.sslMode);
    env.insert(u"PGCONNECT_TIMEOUT"_s, u"10"_s);
    env.insert(u"PGAPPNAME"_s, u"weighbridge"_s);
    if (!server.passwordFile.isEmpty()) {
        const auto password = Store::readPasswordFile(server.passwordFile);
        if (!password)
            return password.failure();
        // Any host, port, database and user: the tools reach only the server named above.
        QString escaped = *password;
        escaped.replace(u'\\', u"\\\\"_s).replace(u':', u"\\:"_s);
        access.passwordFile = std::make_unique<QTemporaryFile>();
        QTemporaryFile &file = *access.passwordFile;
        if (!file.open() || !file.setPermissions(ownerOnly)
            || file.write((u"*:*:*:*:"_s + escaped + u'\n').toUtf8()) < 0 || !file.flush())
            return Failure::io(u"Cannot write a password file for the server's tools: "_s + file.errorString());
        env.insert(u"PGPASSFILE"_s, file.fileName());
    }
    return access;
}

// Runs one of the engine's tools to its end; a stop (when `stoppable`) ends it.
Result<void> runTool(const QString &tool, const QStringList &arguments, const QProcessEnvironment &env,
                     const DatabaseFile::Progress &progress, bool stoppable = true)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return Failure::io(u"%1 is not installed (Debian package postgresql-client)"_s.arg(tool));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted())
        return Failure::io(u"%1 did not start: %2"_s.arg(tool, process.errorString()));
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (progress && !progress(0, 0) && stoppable) {
            process.kill();
            process.waitForFinished();
            return Failure::cancelled(DatabaseFile::stoppedText());
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return Failure::io(u"%1 failed: %2"_s.arg(tool, said.isEmpty() ? process.errorString() : said));
    }
    return {};
}

// The same failure told with what was being done in front of it.
Failure prefixed(const QString &doing, Failure failure)
{
    failure.text.prepend(doing);
    return failure;
}

// A connection of its own to one database of the server, removed when it goes out of scope.
class ServerConnection
{
public:
    ServerConnection(Store::Server server, const QString &database)
        : m_name(u"wb-server:"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        server.name = database;
        m_db = Store::openNamed(Store::connectionText(server), m_name, &m_error);
    }
    ~ServerConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase &db() { return m_db; }
    const QString &error() const { return m_error; }

private:
    QString m_name;
    QString m_error;
    QSqlDatabase m_db;
};

// A connection to a database of the server other than the live one, for the work
// that cannot be done from inside it (creating, renaming, dropping databases).
Result<std::unique_ptr<ServerConnection>> maintenance(const Store::Server &server)
{
    QString error;
    for (const QString &name : {u"postgres"_s, u"template1"_s}) {
        auto connection = std::make_unique<ServerConnection>(server, name);
        if (connection->db().isOpen())
            return connection;
        error = connection->error();
    }
    return Failure::io(error);
}

Result<void> exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    if (!values.isEmpty() && !query.prepare(sql))
        return Failure::io(query.lastError().text());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (values.isEmpty() ? query.exec(sql) : query.exec())
        return {};
    return Failure::io(query.lastError().text());
}

// Runs `work` on the screens' thread, where the program's own connections and result sets live.
void onScreensThread(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

// The restored database, checked as a database file is: both kinds' schema and
// content, then (unless already confirmed) the log with the installation key.
void checkRestored(QSqlDatabase &db, DatabaseFile::Findings findings, const DatabaseFile::Progress &progress,
                   DatabaseFile::Restored &result)
{
    for (const Schema::Kind kind : {Schema::Kind::Business, Schema::Kind::Indicators}) {
        result.outcome = DatabaseFile::checkContent(db, kind);
        if (!result.outcome)
            return;
    }
    if (findings == DatabaseFile::Findings::Confirmed)
        return;
    result.check = DatabaseFile::checkLog(db, progress);
    if (result.check.cancelled) {
        result.outcome = Failure::cancelled(DatabaseFile::stoppedText());
    } else if (!result.check.error.isEmpty()) {
        result.outcome = Failure::io(result.check.error);
    } else if (!result.check.clean()) {
        result.refused = true;
        result.outcome = Failure::refused(u"The log of the chosen file does not check out: "_s + result.check.summary());
    }
}

// Renames the live database away and the restored one in its place, in one
// transaction. Other sessions keep the live database from being renamed: they are
// ended, and a station that connects again meanwhile is ended once more.
Result<void> switchDatabases(QSqlDatabase &admin, const QString &live, const QString &restored, const QString &kept)
{
    Result<void> switched;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Result<void> ended = exec(admin,
                                      u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ? "
                                      "AND pid <> pg_backend_pid()"_s,
                                      {live});
            !ended)
            return ended;
        QThread::msleep(100 * attempt);
        switched = Store::inTransaction(admin, [&]() -> Result<void> {
            if (Result<void> away = exec(admin, u"ALTER DATABASE %1 RENAME TO %2"_s.arg(quoted(live), quoted(kept))); !away)
                return away;
            return exec(admin, u"ALTER DATABASE %1 RENAME TO %2"_s.arg(quoted(restored), quoted(live)));
        });
        if (switched)
            return {};
    }
    return switched;
}

const QStringList &versionTables()
{
    static const QStringList names = {u"schemaversion"_s, u"indicatorsschemaversion"_s};
    return names;
}

// Rows that make a database someone's data: tickets, users, the log.
const QStringList &occupyingTables()
{
    static const QStringList names = {u"tblmain"_s, u"tblkarbar"_s, u"tblweighlog"_s, u"tblaudit"_s};
    return names;
}

// The program's tables on the server by their lower-case names.
QStringList serverTables(QSqlDatabase &db)
{
    QStringList names = db.tables(QSql::Tables);
    for (QString &name : names)
        name = name.toLower();
    return names;
}

Result<qint64> rowCount(QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    if (!query.exec(u"SELECT count(*) FROM "_s + quoted(table)) || !query.next())
        return Failure::io(query.lastError().text());
    return query.value(0).toLongLong();
}

// A private connection to one database file, removed when it goes out of scope.
class FileConnection
{
public:
    explicit FileConnection(const QString &path)
        : m_name(u"wb-copy:"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        m_db = QSqlDatabase::addDatabase(Store::Dialect::file().driverName(), m_name);
        m_db.setDatabaseName(path);
    }
    ~FileConnection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase &db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// A capture's raw characters may hold a NUL; the character codes kept beside them
// hold every byte.
QVariant storable(const QVariant &value, const Store::Dialect &dialect)
{
    if (value.typeId() == QMetaType::QString)
        return dialect.storable(value.toString());
    return value;
}

// Appends every row of one table to another, keys and all, column by column by name.
Result<void> copyRows(QSqlDatabase &from, const QString &fromTable, QSqlDatabase &to, const QString &toTable)
{
    const QSqlRecord source = from.record(fromTable);
    const QSqlRecord columns = to.record(toTable);
    QStringList names;
    QStringList marks;
    for (int i = 0; i < source.count(); ++i) {
        const int at = columns.indexOf(source.fieldName(i));
        if (at < 0)
            return Failure::refused(u"The table %1 has no column %2"_s.arg(toTable, source.fieldName(i)));
        names.append(quoted(columns.fieldName(at)));
        marks.append(u"?"_s);
    }
    QSqlQuery read(from);
    read.setForwardOnly(true);
    if (!read.exec(u"SELECT * FROM "_s + quoted(fromTable)))
        return Failure::io(read.lastError().text());
    QSqlQuery write(to);
    if (!write.prepare(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(toTable), names.join(u", "_s),
                                                               marks.join(u", "_s))))
        return Failure::io(write.lastError().text());
    const Store::Dialect &dialect = Store::Dialect::of(to);
    while (read.next()) {
        for (int i = 0; i < source.count(); ++i)
            write.bindValue(i, storable(read.value(i), dialect));
        if (!write.exec())
            return Failure::io(u"%1: %2"_s.arg(fromTable, write.lastError().text()));
    }
    if (read.lastError().isValid())
        return Failure::io(read.lastError().text());
    return {};
}

// Copies one table's rows with their keys. Rows the schema seeds give way to the
// copied ones; the log tables refuse a delete and were found empty.
Result<void> copyTable(QSqlDatabase &from, QSqlDatabase &to, const QStringList &serverNames, const QString &table)
{
    const QString target = table.toLower();
    if (!serverNames.contains(target))
        return Failure::refused(u"The server has no table %1"_s.arg(table));
    if (!occupyingTables().contains(target)) {
        if (Result<void> emptied = exec(to, u"DELETE FROM "_s + quoted(target)); !emptied)
            return emptied;
    }
    return copyRows(from, table, to, target);
}

// The tables of the indicator library, as this program's schema makes them. Never
// what an offered file holds: a file with more tables must not reach beyond the library.
const QStringList &indicatorTables()
{
    static const QStringList names = [] {
        QStringList found;
        FileConnection memory(u":memory:"_s);
        const Result<void> made = memory.db().open() ? Schema::migrate(memory.db(), Schema::Kind::Indicators)
                                                     : Failure::io(memory.db().lastError().text());
        if (made) {
            for (const QString &table : memory.db().tables(QSql::Tables)) {
                if (!table.startsWith(u"sqlite_"_s) && !versionTables().contains(table.toLower()))
                    found.append(table);
            }
        } else {
            qWarning("Indicator tables: %s", qPrintable(made.failure().text));
        }
        return found;
    }();
    return names;
}

// Empties each table of the indicator library in `to` and copies `from`'s rows in,
// `name` giving a table's name in each.
Result<void> replaceLibrary(QSqlDatabase &from, QSqlDatabase &to,
                            const std::function<std::pair<QString, QString>(const QString &table)> &name)
{
    for (const QString &table : indicatorTables()) {
        const auto [fromTable, toTable] = name(table);
        if (Result<void> emptied = exec(to, u"DELETE FROM "_s + quoted(toTable)); !emptied)
            return emptied;
        if (Result<void> copied = copyRows(from, fromTable, to, toTable); !copied)
            return copied;
    }
    return {};
}

// A new indicator database file at `path` (which must not hold one yet) with the
// library of the server's database.
Result<void> writeIndicatorFile(QSqlDatabase &server, const QString &path)
{
    FileConnection file(path);
    QSqlDatabase &db = file.db();
    if (!db.open())
        return Failure::io(db.lastError().text());
    if (Result<void> made = Schema::migrate(db, Schema::Kind::Indicators); !made)
        return made;
    // The profiles a new file is seeded with give way to the server's.
    return Store::inTransaction(db, [&] {
        return replaceLibrary(server, db, [](const QString &table) { return std::pair{table.toLower(), table}; });
    });
}

// Writes a new file at `target` through `write`, into a file of its own beside it,
// the owner's only, moved in once complete; never over a file that is there.
Result<void> writeNew(const QString &target, const std::function<Result<void>(const QString &partial)> &write)
{
    const QFileInfo info(target);
    const QString partial = info.absolutePath() + u"/."_s + info.fileName() + u'.'
        + QUuid::createUuid().toString(QUuid::Id128) + u".part"_s;
    {
        QFile claim(partial);
        if (!claim.open(QIODevice::NewOnly | QIODevice::WriteOnly, ownerOnly))
            return Failure::io(claim.errorString());
    }
    Result<void> written = write(partial);
    // A rename never replaces a file that appeared meanwhile.
    if (written && !QFile::rename(partial, target))
        written = Failure::refused(u"The file already exists: "_s + target);
    if (!written)
        QFile::remove(partial);
    return written;
}

// Moves the identity counters of `tables` (every table when empty) past the
// largest key the copy brought. Only tables nobody else writes meanwhile: a counter
// set back under another station's save would hand its key out again.
Result<void> resetCounters(QSqlDatabase &db, const QStringList &tables = {})
{
    QSqlQuery columns(db);
    if (!columns.exec(u"SELECT table_name, column_name FROM information_schema.columns "
                      "WHERE table_schema = current_schema() AND (is_identity = 'YES' OR column_default LIKE 'nextval%')"_s))
        return Failure::io(columns.lastError().text());
    QList<std::pair<QString, QString>> found;
    while (columns.next()) {
        if (tables.isEmpty() || tables.contains(columns.value(0).toString(), Qt::CaseInsensitive))
            found.append({columns.value(0).toString(), columns.value(1).toString()});
    }
    for (const auto &[table, column] : std::as_const(found)) {
        QSqlQuery query(db);
        query.prepare(u"SELECT setval(pg_get_serial_sequence(?, ?), coalesce((SELECT max(%1) FROM %2), 0) + 1, false)"_s
                          .arg(quoted(column), quoted(table)));
        query.addBindValue(quoted(table));
        query.addBindValue(column);
        if (!query.exec())
            return Failure::io(query.lastError().text());
    }
    return {};
}

} // namespace

QString notEmptyText()
{
    return u"The server's database already holds tickets, users or a weighing log: copy only into an empty database"_s;
}

Result<void> backup(const Store::Server &server, const QString &target, const DatabaseFile::Progress &progress)
{
    if (QFileInfo::exists(target))
        return Failure::refused(u"The file already exists: "_s + target);
    const auto access = toolAccess(server, server.name);
    if (!access)
        return access.failure();
    return writeNew(target, [&](const QString &partial) {
        // A server that seals keeps its key out of every copy: a restore takes the key of
        // the database it replaces.
        return runTool(u"pg_dump"_s,
                       {u"--format=custom"_s, u"--no-password"_s, u"--exclude-table-data=wb_seal_key"_s, u"--file"_s,
                        partial},
                       access->env,
                       progress);
    });
}

namespace {

// Whether a database seals on the server (see serversetup.h).
bool isSetUp(QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(u"SELECT to_regclass('wb_server_roles') IS NOT NULL"_s) && query.next() && query.value(0).toBool();
}

// A restored database that seals on the server works as its owner, and seals with
// the key of the live database it replaces (no archive carries one).
Result<void> takeOverSealing(const Store::Server &server, const QString &live, QSqlDatabase &restored)
{
    if (!isSetUp(restored))
        return {};
    QSqlQuery query(restored);
    if (!query.exec(u"SELECT owner FROM wb_server_roles WHERE id = 1"_s) || !query.next())
        return Failure::io(query.lastError().text());
    const QString owner = query.value(0).toString();
    if (!query.exec(u"SET ROLE "_s + Store::Dialect::server().quoted(owner)))
        return Failure::io(query.lastError().text());
    ServerConnection source(server, live);
    if (!source.db().isOpen())
        return Failure::io(source.error());
    QSqlQuery key(source.db());
    if (!key.exec(u"SELECT key FROM wb_seal_key WHERE id = 1"_s))
        return Failure::io(key.lastError().text());
    if (!key.next())
        return {};
    query.prepare(u"INSERT INTO wb_seal_key (id, key) VALUES (1, ?) ON CONFLICT (id) DO NOTHING"_s);
    query.addBindValue(key.value(0).toByteArray());
    if (!query.exec())
        return Failure::io(query.lastError().text());
    return {};
}

} // namespace

// Long, and kept whole: the steps of a restore in the one order they may run, each
// leaving the live database untouched when it fails.
DatabaseFile::Restored restore(const QString &connectionText, const QString &source, DatabaseFile::Findings findings,
                               const Journal::Actor &actor, const DatabaseFile::Progress &progress)
{
    DatabaseFile::Restored result;
    const auto server = Store::serverOf(connectionText);
    if (!server) {
        result.outcome = Failure::refused(u"Not a server's connection"_s);
        return result;
    }
    if (!QFileInfo(source).isFile()) {
        result.outcome = Failure::io(u"No such file: "_s + source);
        return result;
    }
    const QString live = server->name;
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s);
    const QString kept = live + u"_old_"_s + stamp;
    const QString scratch = live + u"_new_"_s + stamp;
    if (kept.toUtf8().size() > longestName || scratch.toUtf8().size() > longestName) {
        result.outcome = Failure::refused(u"The database name %1 is too long to keep a dated copy beside it"_s.arg(live));
        return result;
    }
    auto access = toolAccess(*server, live);
    if (!access) {
        result.outcome = access.failure();
        return result;
    }
    QProcessEnvironment *env = &access->env;
    // Anything but an archive of the engine is refused before the server is touched.
    if (Result<void> listed = runTool(u"pg_restore"_s, {u"--list"_s, source}, *env, progress); !listed) {
        result.outcome = listed.failure().kind == Failure::Kind::Cancelled
            ? listed
            : Failure::refused(u"Not a backup of a server database: "_s + listed.failure().text);
        return result;
    }
    auto admin = maintenance(*server);
    if (!admin) {
        result.outcome = admin.failure();
        return result;
    }
    QSqlDatabase &adminDb = (*admin)->db();
    // The live database's own connection, for its books' ends and a refusal; it
    // is gone before the switch, which ends every session of that database.
    auto liveDb = std::make_unique<ServerConnection>(*server, live);
    if (!liveDb->db().isOpen()) {
        result.outcome = Failure::io(liveDb->error());
        return result;
    }
    RestoreRecord::Event event;
    event.confirmed = findings == DatabaseFile::Findings::Confirmed;
    result.outcome = RestoreRecord::begin(liveDb->db(), source, event);
    if (!result.outcome)
        return result;
    bool decided = false; // refused for what the archive holds, not for a failure
    // The restored database and everything in it belong to the live one's owner, the
    // stations' role, whichever role restores it (a maintenance role that is a member).
    QString owner;
    {
        QSqlQuery query(adminDb);
        query.prepare(u"SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = ?"_s);
        query.addBindValue(live);
        if (!query.exec() || !query.next()) {
            result.outcome = Failure::io(u"The live database %1 is not found: %2"_s.arg(live, query.lastError().text()));
            return result;
        }
        owner = query.value(0).toString();
    }
    result.outcome = exec(adminDb, u"CREATE DATABASE %1 OWNER %2"_s.arg(quoted(scratch), quoted(owner)));
    if (!result.outcome)
        return result;
    const auto dropScratch = [&] {
        if (const Result<void> dropped = exec(adminDb, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(quoted(scratch)));
            !dropped)
            qWarning("Cannot drop %s: %s", qPrintable(scratch), qPrintable(dropped.failure().text));
    };
    env->insert(u"PGDATABASE"_s, scratch);
    result.outcome = runTool(u"pg_restore"_s,
                             {u"--no-owner"_s, u"--no-privileges"_s, u"--exit-on-error"_s, u"--no-password"_s,
                              u"--role"_s, owner, u"--dbname"_s, scratch, source},
                             *env, progress);
    if (result.outcome) {
        ServerConnection restored(*server, scratch);
        if (!restored.db().isOpen()) {
            result.outcome = Failure::io(restored.error());
        } else {
            // A log restarting clean would hide what the live one holds.
            event.unlogged = event.before.log.seq > 0
                && Schema::storedVersion(restored.db()) < DatabaseFile::firstLoggedVersion;
            result.outcome = takeOverSealing(*server, live, restored.db());
            if (result.outcome) {
                checkRestored(restored.db(), findings, progress, result);
                decided = result.refused;
            }
            // An archive from an earlier program is brought up to date before it goes live.
            Result<void> upToDate;
            for (const Schema::Kind kind : {Schema::Kind::Business, Schema::Kind::Indicators}) {
                if (result.outcome && upToDate)
                    upToDate = Schema::migrate(restored.db(), kind);
            }
            if (result.outcome && upToDate)
                upToDate = Journal::ensureStarted(restored.db());
            // The archive carries no rights: a server that seals gets its stations' again.
            if (result.outcome && upToDate && isSetUp(restored.db()))
                upToDate = ServerSetup::grantRights(restored.db());
            if (!upToDate)
                result.outcome = Failure::refused(u"The restored database could not be brought up to date: "_s
                                                  + upToDate.failure().text);
            if (result.outcome && event.unlogged
                && (findings != DatabaseFile::Findings::Confirmed
                    || !RestoreRecord::isAdministrator(liveDb->db(), actor))) {
                decided = true;
                result.unlogged = findings != DatabaseFile::Findings::Confirmed;
                result.outcome = Failure::refused(result.unlogged ? DatabaseFile::unloggedText()
                                                                  : DatabaseFile::notAdministratorText());
            }
            // A restored database has no planner statistics until the server's own
            // vacuum comes by; the first lists would be planned blind.
            if (result.outcome) {
                if (const Result<void> analysed = exec(restored.db(), u"ANALYZE"_s); !analysed)
                    qWarning("ANALYZE after the restore: %s", qPrintable(analysed.failure().text));
            }
        }
    }
    if (!result.outcome) {
        dropScratch();
        if (decided)
            RestoreRecord::refuse(liveDb->db(), actor, event, result.outcome.failure());
        return result;
    }
    liveDb.reset();

    onScreensThread([&connectionText] {
        RecordSet::stopReading(connectionText);
        Store::closeAll();
    });
    if (Result<void> switched = switchDatabases(adminDb, live, scratch, kept); !switched) {
        dropScratch();
        result.outcome = prefixed(u"The live database could not be replaced: "_s, switched.failure());
        return result;
    }
    result.keptCopy = kept;
    ServerConnection restoredDb(*server, live);
    const Result<void> recorded = restoredDb.db().isOpen() ? RestoreRecord::accept(restoredDb.db(), actor, event)
                                                           : Result<void>(Failure::io(restoredDb.error()));
    if (!recorded)
        result.outcome = Failure::io(u"The database was restored, but the restore could not be recorded: "_s
                                     + recorded.failure().text);
    return result;
}

Result<void> exportIndicators(const QString &connectionText, const QString &target)
{
    const auto server = Store::serverOf(connectionText);
    if (!server)
        return Failure::refused(u"Not a server's connection"_s);
    if (QFileInfo::exists(target))
        return Failure::refused(u"The file already exists: "_s + target);
    ServerConnection live(*server, server->name);
    if (!live.db().isOpen())
        return Failure::io(live.error());
    return writeNew(target, [&](const QString &partial) { return writeIndicatorFile(live.db(), partial); });
}

DatabaseFile::Restored importIndicators(const QString &connectionText, const QString &source, const QString &keptFile)
{
    DatabaseFile::Restored result;
    const auto server = Store::serverOf(connectionText);
    if (!server) {
        result.outcome = Failure::refused(u"Not a server's connection"_s);
        return result;
    }
    result.outcome = DatabaseFile::check(source, Schema::Kind::Indicators);
    if (!result.outcome)
        return result;
    // The chosen file stays as it was: an older one is brought up to date as a copy.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(u"library.mdb"_s);
    if (!scratch.isValid() || !QFile::copy(source, copy)) {
        result.outcome = Failure::io(u"Cannot read "_s + source);
        return result;
    }
    QFile::setPermissions(copy, ownerOnly);
    FileConnection file(copy);
    QSqlDatabase &from = file.db();
    result.outcome = from.open() ? Schema::migrate(from, Schema::Kind::Indicators) : Failure::io(from.lastError().text());
    if (!result.outcome)
        return result;
    // The library it replaces is kept as a file, as a station on files keeps its old database.
    if (Result<void> keptLibrary = exportIndicators(connectionText, keptFile); !keptLibrary) {
        result.outcome = prefixed(u"The current indicator library could not be kept: "_s, keptLibrary.failure());
        return result;
    }
    ServerConnection live(*server, server->name);
    if (!live.db().isOpen()) {
        result.outcome = Failure::io(live.error());
        return result;
    }
    QSqlDatabase &to = live.db();
    result.outcome = Store::inTransaction(to, [&]() -> Result<void> {
        if (Result<void> replaced = replaceLibrary(from, to, [](const QString &table) {
                return std::pair{table, table.toLower()};
            });
            !replaced)
            return replaced;
        return resetCounters(to, indicatorTables());
    });
    if (!result.outcome) {
        QFile::remove(keptFile);
        return result;
    }
    result.keptCopy = keptFile;
    return result;
}

namespace {

// Copies every table of both files into the server's database and checks the
// copy, inside the caller's transaction.
Result<void> copyInto(QSqlDatabase &to, const std::initializer_list<FileConnection *> &files,
                      const std::optional<QByteArray> &key)
{
    QList<std::pair<QString, qint64>> counts;
    const QStringList made = serverTables(to);
    for (FileConnection *connection : files) {
        QSqlDatabase &from = connection->db();
        for (const QString &table : from.tables(QSql::Tables)) {
            if (table.startsWith(u"sqlite_"_s) || versionTables().contains(table.toLower()))
                continue;
            if (Result<void> copied = copyTable(from, to, made, table); !copied)
                return copied;
            const Result<qint64> rows = rowCount(from, table);
            if (!rows)
                return rows.failure();
            counts.append({table, *rows});
        }
    }
    if (Result<void> moved = resetCounters(to); !moved)
        return moved;
    // Checked before the commit, so a copy that does not match leaves nothing.
    for (const auto &[table, rows] : std::as_const(counts)) {
        const Result<qint64> copiedRows = rowCount(to, table.toLower());
        if (!copiedRows)
            return copiedRows.failure();
        if (*copiedRows != rows)
            return Failure::io(u"%1: %2 rows in the file, %3 on the server"_s.arg(table).arg(rows).arg(*copiedRows));
    }
    const Verify::Report report = Verify::run(to, key);
    if (!report.error.isEmpty())
        return Failure::io(u"The weighing log does not check out on the server: "_s + report.error);
    if (!report.clean())
        return Failure::refused(u"The weighing log does not check out on the server: "_s + report.summary());
    return {};
}

} // namespace

Result<void> copyFiles(const QString &businessFile, const QString &indicatorsFile, const Store::Server &server,
                       const std::optional<QByteArray> &key)
{
    for (const QString &file : {businessFile, indicatorsFile}) {
        if (!QFileInfo(file).isFile())
            return Failure::io(u"No such file: "_s + file);
    }
    ServerConnection target(server, server.name);
    if (!target.db().isOpen())
        return Failure::io(u"Cannot open the server's database: "_s + target.error());
    QSqlDatabase &to = target.db();
    const QStringList present = serverTables(to);
    for (const QString &table : occupyingTables()) {
        if (!present.contains(table))
            continue;
        const Result<qint64> rows = rowCount(to, table);
        if (!rows)
            return rows.failure();
        if (*rows != 0)
            return Failure::refused(notEmptyText());
    }

    FileConnection business(businessFile);
    FileConnection indicators(indicatorsFile);
    for (auto [connection, kind] : {std::pair{&business, Schema::Kind::Business},
                                    std::pair{&indicators, Schema::Kind::Indicators}}) {
        QSqlDatabase &from = connection->db();
        // The files are brought to this program's schema, as every start does.
        if (!from.open())
            return Failure::io(from.lastError().text());
        if (Result<void> made = Schema::migrate(from, kind); !made)
            return made;
        if (Result<void> made = Schema::migrate(to, kind); !made)
            return prefixed(u"Cannot make the server's tables: "_s, made.failure());
    }

    if (Result<void> copied = Store::inTransaction(to, [&] { return copyInto(to, {&business, &indicators}, key); });
        !copied)
        return copied;
    // As after a restore: statistics for the planner before the first station reads.
    if (const Result<void> analysed = exec(to, u"ANALYZE"_s); !analysed)
        qWarning("ANALYZE after the copy: %s", qPrintable(analysed.failure().text));
    return {};
}

} // namespace ServerBackup
