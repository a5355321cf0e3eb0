#pragma once

#include "core/store/schema.h"

#include <QLatin1StringView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// Everything the store writes or reads differently on a database file (SQLite) and
// on a PostgreSQL server. The statements themselves are shared; an engine's object
// supplies the few pieces that differ. One object per engine, never copied.
namespace Store {

class Dialect
{
public:
    // The engine of an open (or named) connection. Any driver but the server's is
    // treated as a database file, as the program always has.
    static const Dialect &of(const QSqlDatabase &db);
    static const Dialect &of(const QString &connectionText);
    static const Dialect &ofDriver(const QString &driverName);
    static const Dialect &file();
    static const Dialect &server();

    Dialect(const Dialect &) = delete;
    Dialect &operator=(const Dialect &) = delete;

    // The Qt driver that opens this engine's connections.
    QString driverName() const;
    // A database shared by stations over the network, rather than a file beside the program.
    bool isServer() const { return m_server; }

    // A name as the engine's catalogue holds it: the server folds names written
    // without quotes (the schema's way) to lower case.
    QString folded(const QString &name) const;
    // That name quoted for SQL, any quote in it doubled.
    QString quoted(const QString &identifier) const;
    // A name that is also a word of SQL, quoted as the engine stores it.
    QString word(const QString &name) const { return quoted(name); }

    // Whether a result read a row at a time survives the next statement on its
    // connection. The server drops it unread, so a long read pages by key or uses a
    // connection of its own.
    bool keepsOpenResults() const { return !m_server; }
    // Whether a select should be read forward only (cheaper) when it survives.
    bool readsForwardOnly() const { return keepsOpenResults(); }

    // Appended to a select of one row that is about to be written: another station's
    // write to it waits until this transaction ends. A file has one writer already.
    QLatin1StringView lockForUpdate() const;
    // The statement that opens a write transaction taking the write lock at once;
    // empty where the driver's own transaction does it.
    QString beginWrite() const;

    // Whether an insert is told the key it made through " RETURNING <key>" (rather
    // than the driver's last insert id).
    bool returnsInsertedKey() const { return m_server; }
    QString returning(const QString &key) const;

    // The statement that takes the transaction-long lock `key` among stations; empty
    // where one writer at a time is the engine's own rule.
    QString advisoryLock(qint64 key) const;

    // A write refused because a key or a unique code is taken.
    bool isDuplicate(const QSqlError &error) const;

    // A text as the engine's text column can hold it: the server cannot hold a NUL,
    // which is written as its symbol (U+2400).
    QString storable(QString text) const;

    // How a copy of the whole database is made and put back: the file engine's
    // online backup, or the server's own tools (pg_dump, pg_restore), which keep the
    // database replaced as a database of its own on the server.
    enum class Backup { FileCopy, ServerTools };
    Backup backup() const { return m_server ? Backup::ServerTools : Backup::FileCopy; }

    // Whether a connection the engine ended (a restart, a restore, the network) is
    // made again when next asked for.
    bool reconnects() const { return m_server; }
    // Whether opening a missing database would create it (a file): such a database
    // is looked for before it is opened.
    bool createsMissing() const { return !m_server; }
    // The statement a second connection to the same database runs so that it waits
    // for a writer instead of failing at once; empty where the engine waits anyway.
    QString waitForWriters() const;

    // The schema's pieces.
    QString identity() const;
    QString blob() const;
    // A Tarikh number column (14030105) as the text "1403/01/05".
    QString dateText(const QString &column) const;
    // The table holding a kind's schema version: one server database holds both
    // kinds, each with its own.
    QString versionTable(Schema::Kind kind) const;

private:
    explicit Dialect(bool server) : m_server(server) {}
    bool m_server;
};

} // namespace Store
