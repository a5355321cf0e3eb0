#pragma once

#include "core/base/result.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <optional>

// Connections are named by their connection text ("Driver=QSQLITE;Data Source=…;"),
// the form the session hands to every screen. One open connection per text.
namespace Store {

QString connectionText(const QString &databaseFile, const QString &driver = QStringLiteral("QSQLITE"));

// A PostgreSQL server as weighbridge.ini names it. The password is never part of
// it: it comes from the file named here, or from the engine's own password file.
struct Server
{
    QString host; // a host name, or the folder of the server's Unix socket
    int port = 5432;
    QString name;
    QString user;
    QString sslMode; // libpq's sslmode; empty leaves libpq's default
    QString passwordFile;
};
QString connectionText(const Server &server);
// The server a connection text names, or nothing for a database file.
std::optional<Server> serverOf(const QString &connectionText);
// The sslmode values libpq knows; any other is refused rather than passed on.
bool isKnownSslMode(const QString &mode);
// Why these server settings cannot be used (a ";" would make the connection text
// name something else; a name and a user are needed; an sslmode libpq knows), or
// empty when they can.
QString serverSettingsError(const Server &server);

// The password in a Database/PasswordFile: its first line. Given to the engine or
// its tools only, never logged. A file that others than its owner may read or write
// is refused, the failure naming it and its mode.
Result<QString> readPasswordFile(const QString &path);

// A text as a server's text column can hold it: a NUL, which it cannot hold, is
// written as its symbol (U+2400).
QString storableOnServer(QString text);

// True for a connection to a PostgreSQL server. What differs between the engines
// is asked of Store::Dialect (core/store/dialect.h); these remain for the screens
// that still ask.
bool isServer(const QSqlDatabase &db);
bool isServer(const QString &connectionText);

// The password handed to the engine; engines without one ignore it. Never logged.
void setDatabasePassword(const QString &password);

// The open connection for a connection text; on failure an invalid database and *error set.
// Kept in Qt's own shape rather than a Result: the handle is what every query is made
// on, and it carries its state (isOpen, lastError) wherever it is passed.
// Another thread gets a connection of its own, closed when that thread ends. A server
// connection the server ended (a restart, a restore, the network) is made again here,
// and both told to the log.
QSqlDatabase database(const QString &connectionText, QString *error);

// Counts the screens' connections made for a connection text: a new count is a new
// connection, which has none of the old one's subscriptions.
int generation(const QString &connectionText);

// A connection of its own under `name`, opened as database() opens one, for work on
// another thread: Qt connections never cross threads. The caller removes it with
// QSqlDatabase::removeDatabase on that thread.
QSqlDatabase openNamed(const QString &connectionText, const QString &name, QString *error);

// The file a connection text points at (empty if none).
QString databaseFile(const QString &connectionText);

// A write refused because a key or a unique code is taken (a constraint of either engine).
bool isDuplicate(const QSqlError &error);

// A statement that failed because the database is out of reach: the server stopped,
// restarted or was never reached, or the connection to it was lost.
bool isUnreachable(const QSqlError &error);
// Whether the connection still answers a trivial statement (outside a transaction).
bool answers(QSqlDatabase &db);

// Runs `work` in one transaction: committed when it succeeds, rolled back when it
// fails (its failure stands) or when the begin or the commit fails (an io failure
// in the engine's words).
[[nodiscard]] Result<void> inTransaction(QSqlDatabase &db, const std::function<Result<void>()> &work);

// Closes every connection, so that the files can be replaced or removed.
void closeAll();

} // namespace Store
