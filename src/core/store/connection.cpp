#include "core/store/connection.h"
#include "core/store/dialect.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace Store {
namespace {

QString &password()
{
    static QString value;
    return value;
}

QStringList &openNames()
{
    static QStringList names;
    return names;
}

// "Key=Value;Key=Value;" → the value of one key (keys without regard to case).
QString part(const QString &connectionText, QStringView key)
{
    const auto pieces = QStringView(connectionText).split(u';', Qt::SkipEmptyParts);
    for (QStringView piece : pieces) {
        const qsizetype eq = piece.indexOf(u'=');
        if (eq > 0 && piece.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return piece.mid(eq + 1).trimmed().toString();
    }
    return {};
}

bool configure(QSqlDatabase &db, QString *error)
{
    if (Dialect::of(db).isServer()) {
        // No save waits without end on another station's row; transactions are short,
        // so a wait this long means something is wrong.
        QSqlQuery query(db);
        if (!query.exec(u"SET lock_timeout = '10s'"_s)) {
            *error = query.lastError().text();
            return false;
        }
        // A role that is a member of the database's owner (the maintenance role that
        // backs up and restores) works as the owner here, so that every table it makes
        // belongs to the stations' role as the others do.
        if (!query.exec(u"SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = current_database() "
                        "AND pg_get_userbyid(datdba) <> current_user AND pg_has_role(current_user, datdba, 'MEMBER')"_s)) {
            *error = query.lastError().text();
            return false;
        }
        if (query.next()) {
            const QString owner = query.value(0).toString();
            if (!query.exec(u"SET ROLE \""_s + QString(owner).replace(u'"', u"\"\""_s) + u'"')) {
                *error = query.lastError().text();
                return false;
            }
        }
        return true;
    }
    if (db.driverName() != Dialect::file().driverName())
        return true;
    // A ticket must survive a power cut once its save returns.
    static const char *const pragmas[] = {
        "PRAGMA journal_mode=DELETE",
        "PRAGMA synchronous=FULL",
        "PRAGMA foreign_keys=OFF",
        "PRAGMA busy_timeout=5000",
    };
    QSqlQuery query(db);
    for (const char *pragma : pragmas) {
        if (!query.exec(QString::fromLatin1(pragma))) {
            *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

QString connectionText(const QString &databaseFile, const QString &driver)
{
    return "Driver="_L1 + driver + ";Data Source="_L1 + databaseFile + ";"_L1;
}

QString connectionText(const Server &server)
{
    QString text = "Driver="_L1 + Dialect::server().driverName() + ";Host="_L1 + server.host + ";Port="_L1 + QString::number(server.port) + ";Database="_L1
        + server.name + ";User="_L1 + server.user + u';';
    if (!server.sslMode.isEmpty())
        text += "SslMode="_L1 + server.sslMode + u';';
    if (!server.passwordFile.isEmpty())
        text += "PasswordFile="_L1 + server.passwordFile + u';';
    return text;
}

std::optional<Server> serverOf(const QString &connectionText)
{
    if (!Dialect::of(connectionText).isServer())
        return std::nullopt;
    Server server;
    server.host = part(connectionText, u"Host");
    bool ok = false;
    const int port = part(connectionText, u"Port").toInt(&ok);
    if (ok)
        server.port = port;
    server.name = part(connectionText, u"Database");
    server.user = part(connectionText, u"User");
    server.sslMode = part(connectionText, u"SslMode");
    server.passwordFile = part(connectionText, u"PasswordFile");
    return server;
}

bool isKnownSslMode(const QString &mode)
{
    static const QStringList modes = {u"disable"_s, u"allow"_s,     u"prefer"_s,
                                      u"require"_s, u"verify-ca"_s, u"verify-full"_s};
    return modes.contains(mode);
}

QString storableOnServer(QString text)
{
    return Dialect::server().storable(std::move(text));
}

QString serverSettingsError(const Server &server)
{
    for (const QString *value : {&server.host, &server.name, &server.user, &server.sslMode, &server.passwordFile}) {
        if (value->contains(u';'))
            return "A server setting may not hold \";\": "_L1 + *value;
    }
    if (server.name.isEmpty() || server.user.isEmpty())
        return "The server's database name and user must not be empty"_L1;
    if (!server.sslMode.isEmpty() && !isKnownSslMode(server.sslMode))
        return "Unknown sslmode: "_L1 + server.sslMode;
    return {};
}

Result<QString> readPasswordFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure::io("Cannot read the database password file "_L1 + path + ": "_L1 + file.errorString());
    // A password others may read is no longer the office's secret; the engine's own
    // password file is refused the same way.
    struct stat status{};
    if (::fstat(file.handle(), &status) != 0)
        return Failure::io("Cannot read the database password file "_L1 + path);
    if ((status.st_mode & 077) != 0) {
        return Failure::refused(
            u"The database password file %1 may be read by others (mode %2): make it owner-only (chmod 600)"_s.arg(
                path, u"0"_s + QString::number(status.st_mode & 07777, 8)));
    }
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

bool isServer(const QSqlDatabase &db)
{
    return Dialect::of(db).isServer();
}

bool isServer(const QString &connectionText)
{
    return Dialect::of(connectionText).isServer();
}

bool isDuplicate(const QSqlError &error)
{
    // Told without the connection: either engine's refusal.
    return Dialect::server().isDuplicate(error) || Dialect::file().isDuplicate(error);
}

bool isUnreachable(const QSqlError &error)
{
    if (error.type() == QSqlError::ConnectionError)
        return true;
    // SQLSTATE class 08 (connection exception) and the server shutting down or
    // starting (57P01..57P03).
    const QString code = error.nativeErrorCode();
    if (code.startsWith("08"_L1) || code == "57P01"_L1 || code == "57P02"_L1 || code == "57P03"_L1)
        return true;
    // What libpq says of a connection lost, where it sets no state code.
    static const QLatin1StringView lost[] = {"server closed the connection"_L1, "no connection to the server"_L1,
                                              "terminating connection"_L1, "could not connect to server"_L1,
                                              "connection to server"_L1, "could not send data to server"_L1,
                                              "could not receive data from server"_L1};
    const QString text = error.databaseText() + u' ' + error.driverText();
    for (QLatin1StringView words : lost) {
        if (text.contains(words, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool answers(QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    QSqlQuery probe(db);
    return probe.exec(u"SELECT 1"_s);
}

void setDatabasePassword(const QString &value)
{
    password() = value;
}

QString databaseFile(const QString &connectionText)
{
    return part(connectionText, u"Data Source");
}

namespace {

// Names the server and how to reach it; the connection is opened by the caller.
bool setUpServer(QSqlDatabase &db, const Server &server, QString *error)
{
    if (server.name.isEmpty()) {
        *error = "No database named for the server"_L1;
        return false;
    }
    if (!server.sslMode.isEmpty() && !isKnownSslMode(server.sslMode)) {
        *error = "Unknown Database/SslMode: "_L1 + server.sslMode;
        return false;
    }
    QString secret;
    if (!server.passwordFile.isEmpty()) {
        const auto read = readPasswordFile(server.passwordFile);
        if (!read) {
            *error = read.failure().text;
            return false;
        }
        secret = *read;
    }
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(server.name);
    db.setUserName(server.user);
    db.setPassword(secret);
    // Keepalives: a link lost without a word (a cable, a switch) is noticed within
    // about a minute even while the station only listens.
    QString options = u"connect_timeout=10;application_name=weighbridge;keepalives_idle=30;"
                      u"keepalives_interval=10;keepalives_count=3"_s;
    if (!server.sslMode.isEmpty())
        options += ";sslmode="_L1 + server.sslMode;
    db.setConnectOptions(options);
    // Prices and weights read as numbers, as they do from a database file.
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    return true;
}

QSqlDatabase openAs(const QString &connectionText, const QString &name, QString *error)
{
    // Without the engine's memory statistics its allocations take no global lock,
    // so connections on different threads (a check beside the screens) do not
    // queue for one another. Only possible before the engine starts.
    static const bool configured = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    Q_UNUSED(configured);
    const QString driver = part(connectionText, u"Driver");
    const auto server = serverOf(connectionText);
    const QString file = databaseFile(connectionText);
    if (driver.isEmpty() || (!server && file.isEmpty())) {
        *error = "Unreadable connection text"_L1;
        return {};
    }
    // SQLite would create an empty file where the database is missing; a missing
    // database is a failure the caller reports.
    if (Dialect::ofDriver(driver).createsMissing() && !QFileInfo::exists(file)) {
        *error = "Database file not found: "_L1 + file;
        return {};
    }
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(driver, name);
    if (server) {
        if (!setUpServer(db, *server, error))
            return {};
    } else {
        db.setDatabaseName(file);
        db.setPassword(password());
    }
    if (!db.open()) {
        *error = db.lastError().text();
        return {};
    }
    if (!configure(db, error)) {
        db.close();
        return {};
    }
    return db;
}

} // namespace

namespace {

// The connections a thread other than the screens' opened, closed as it ends: Qt
// connections never cross threads, and a pool thread may end at any time.
struct ThreadConnections
{
    QStringList names;
    ~ThreadConnections()
    {
        for (const QString &name : std::as_const(names)) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
};

// A server connection that went away, while it is made again.
struct Lost
{
    bool told = false;
    QString error;
    QDeadlineTimer retry{0}; // expired: the first attempt is made at once
};
constexpr int RetryMs = 3000;

QHash<QString, Lost> &lostConnections()
{
    static QHash<QString, Lost> lost;
    return lost;
}

QHash<QString, int> &generations()
{
    static QHash<QString, int> counts;
    return counts;
}

// The server a connection text names, for the log (never a password).
QString whereOf(const QString &connectionText)
{
    const auto server = serverOf(connectionText);
    if (!server)
        return databaseFile(connectionText);
    return u"%1 on %2:%3"_s.arg(server->name, server->host.isEmpty() ? u"localhost"_s : server->host)
        .arg(server->port);
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

QSqlDatabase database(const QString &connectionText, QString *error)
{
    // Another thread's connections are its own, and closed as it ends.
    thread_local ThreadConnections threads;
    const bool main = onMainThread();
    const QString name = main ? "wb:"_L1 + connectionText
                              : "wb:"_L1 + connectionText + "@"_L1
                                    + QString::number(quintptr(QThread::currentThreadId()), 16);
    QStringList &names = main ? openNames() : threads.names;
    bool lost = false;
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
        // Opened once and no longer open: the server ended it (a restart, a restore,
        // the network). Made again here, at most every few seconds while that fails.
        lost = names.contains(name) && Dialect::of(db).reconnects();
        if (lost) {
            Lost &state = lostConnections()[name];
            if (!state.told) {
                const QString said = db.lastError().text();
                qWarning("Database connection to %s lost%s", qPrintable(whereOf(connectionText)),
                         qPrintable(said.isEmpty() ? QString() : ": "_L1 + said));
                state.told = true;
            }
            if (!state.retry.hasExpired()) {
                *error = state.error;
                return {};
            }
            db.close();
        }
    }
    QSqlDatabase db = openAs(connectionText, name, error);
    if (db.isOpen() && !names.contains(name))
        names.append(name);
    if (lost) {
        Lost &state = lostConnections()[name];
        if (db.isOpen()) {
            qWarning("Database connection to %s made again", qPrintable(whereOf(connectionText)));
            lostConnections().remove(name);
            ++generations()[connectionText];
        } else {
            if (state.error != *error)
                qWarning("Database connection to %s cannot be made again: %s", qPrintable(whereOf(connectionText)),
                         qPrintable(*error));
            state.error = *error;
            state.retry = QDeadlineTimer(RetryMs);
        }
    } else if (db.isOpen() && main) {
        ++generations()[connectionText];
    }
    return db;
}

int generation(const QString &connectionText)
{
    return generations().value(connectionText);
}

QSqlDatabase openNamed(const QString &connectionText, const QString &name, QString *error)
{
    return openAs(connectionText, name, error);
}

Result<void> inTransaction(QSqlDatabase &db, const std::function<Result<void>()> &work)
{
    // A file's write lock is taken at the start; a server's rows lock as they are written.
    const QString beginWrite = Dialect::of(db).beginWrite();
    if (!beginWrite.isEmpty()) {
        QSqlQuery begin(db);
        if (!begin.exec(beginWrite))
            return Failure::io(begin.lastError().text());
    } else if (!db.transaction()) {
        return Failure::io(db.lastError().text());
    }
    if (Result<void> done = work(); !done) {
        db.rollback();
        return done;
    }
    if (!db.commit()) {
        Failure failed = Failure::io(db.lastError().text());
        db.rollback();
        return failed;
    }
    return {};
}

void closeAll()
{
    for (const QString &name : std::as_const(openNames())) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    openNames().clear();
    lostConnections().clear();
}

} // namespace Store
