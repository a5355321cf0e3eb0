#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

// Connections are named by their connection text ("Driver=QSQLITE;Data Source=…;"),
// the form the session hands to every screen. One open connection per text.
namespace Store {

QString connectionText(const QString &databaseFile, const QString &driver = QStringLiteral("QSQLITE"));

// The password handed to the engine; engines without one ignore it. Never logged.
void setDatabasePassword(const QString &password);

// The open connection for a connection text; on failure an invalid database and *error set.
// Another thread gets a connection of its own, closed when that thread ends.
QSqlDatabase database(const QString &connectionText, QString *error);

// A connection of its own under `name`, opened as database() opens one, for work on
// another thread: Qt connections never cross threads. The caller removes it with
// QSqlDatabase::removeDatabase on that thread.
QSqlDatabase openNamed(const QString &connectionText, const QString &name, QString *error);

// The file a connection text points at (empty if none).
QString databaseFile(const QString &connectionText);

// Runs `work` in one transaction: committed when it returns true, rolled back when
// it returns false (its *error stands) or the commit fails (*error says why).
[[nodiscard]] bool inTransaction(QSqlDatabase &db, QString *error, const std::function<bool()> &work);

// Closes every connection, so that the files can be replaced or removed.
void closeAll();

} // namespace Store
