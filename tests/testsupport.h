#pragma once

#include "core/config/apppaths.h"
#include "core/station/station.h"
#include "core/config/settings.h"
#include "core/station/startup.h"
#include "core/station/useraccounts.h"
#include "core/store/connection.h"
#include "core/store/recordset.h"
#include "core/store/schema.h"
#include "core/store/seal.h"
#include "core/store/verify.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <functional>


// The throwaway PostgreSQL server the test run started, from WEIGHBRIDGE_TEST_PG
// ("host=FOLDER;port=N"); without it every test runs on database files.
inline std::optional<Store::Server> testServer()
{
    const QString named = qEnvironmentVariable("WEIGHBRIDGE_TEST_PG");
    if (named.isEmpty())
        return std::nullopt;
    Store::Server server;
    server.name = QStringLiteral("weighbridge");
    server.user = QStringLiteral("weighbridge");
    for (const QString &piece : named.split(u';', Qt::SkipEmptyParts)) {
        const QString key = piece.section(u'=', 0, 0).trimmed();
        const QString value = piece.section(u'=', 1).trimmed();
        if (key == QStringLiteral("host"))
            server.host = value;
        else if (key == QStringLiteral("port"))
            server.port = value.toInt();
    }
    return server;
}

inline bool onServer()
{
    return testServer().has_value();
}

// A fresh program folder with both databases created, for one test case. On a
// test server its data go to a new database of their own, dropped at the end.
class TestHome
{
public:
    TestHome()
    {
        QVERIFY2(m_dir.isValid(), "no temporary folder");
        AppPaths::setHome(m_dir.path());
        if (const auto server = testServer())
            useNewDatabase(*server);
    }
    ~TestHome()
    {
        Store::closeAll();
        if (!m_database.isEmpty())
            dropDatabase();
    }
    bool prepare()
    {
        const auto prepared = Startup::prepareDatabases();
        if (!prepared)
            qWarning("prepareDatabases: %s", qPrintable(prepared.failure().text));
        return prepared.ok();
    }
    QString path() const { return m_dir.path(); }
    // The test server's database of this folder; empty on database files.
    QString databaseName() const { return m_database; }
    // The station screens under test are given: this folder's databases, its settings
    // row loaded as at start (made at first use, after prepare()).
    Station &station()
    {
        if (!m_station) {
            m_station = Station::fromSettings();
            if (const auto loaded = m_station->load(); !loaded)
                qWarning("Test station: %s", qPrintable(loaded.failure().text));
        }
        return *m_station;
    }

private:
    static QString adminConnection() { return QStringLiteral("wb-test-admin"); }

    QSqlDatabase admin(const Store::Server &server)
    {
        if (QSqlDatabase::contains(adminConnection()))
            return QSqlDatabase::database(adminConnection());
        return Store::openNamed(Store::connectionText(server), adminConnection(), &m_adminError);
    }

    void useNewDatabase(Store::Server server)
    {
        static int made = 0;
        m_server = server;
        m_database = QStringLiteral("wbt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
        QSqlDatabase db = admin(server);
        QVERIFY2(db.isOpen(), qPrintable(m_adminError));
        QSqlQuery query(db);
        QVERIFY2(query.exec(QStringLiteral("CREATE DATABASE ") + m_database), qPrintable(query.lastError().text()));
        Settings::write(QStringLiteral("Database/Driver"), QStringLiteral("QPSQL"));
        Settings::write(QStringLiteral("Database/Host"), server.host);
        Settings::write(QStringLiteral("Database/Port"), server.port);
        Settings::write(QStringLiteral("Database/Name"), m_database);
        Settings::write(QStringLiteral("Database/User"), server.user);
    }

    void dropDatabase()
    {
        QSqlDatabase db = admin(m_server);
        QSqlQuery query(db);
        // With what a restore kept beside it (<name>_old_<stamp>).
        QStringList names{m_database};
        if (query.exec(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE '%1\\_%'").arg(m_database))) {
            while (query.next())
                names.append(query.value(0).toString());
        }
        for (const QString &name : std::as_const(names)) {
            if (!query.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)")))
                qWarning("drop %s: %s", qPrintable(name), qPrintable(query.lastError().text()));
        }
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Station> m_station;
    Store::Server m_server;
    QString m_database;
    QString m_adminError;
};

// Runs a statement on the business database of the current program folder (fixtures).
inline void exec(const QString &sql)
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text() + u' ' + sql));
}

// The first column of the first row of a select on the business database; empty on none.
inline QVariant scalar(const QString &sql)
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

// A count or other number a select gives; -1 when it gives none.
inline qint64 number(const QString &sql)
{
    const QVariant value = scalar(sql);
    return value.isValid() ? value.toLongLong() : -1;
}

// The live business database's log and trail, checked with the installation key.
inline Verify::Report verifyLive()
{
    QString error;
    QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
    return Verify::run(db, Seal::installationKey());
}

// Every row of a select as "a:b:c", rows apart by a blank: one text for either engine.
inline QString rowsText(const QString &sql)
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    if (!query.exec(sql))
        return query.lastError().text();
    QStringList rows;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values.append(query.value(i).toString());
        rows.append(values.join(u':'));
    }
    return rows.join(u' ');
}

// Whole files, for tests that compare bytes; a missing file reads "<missing>".
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// The program folder's business database made up to version and no further, as an
// earlier program left it.
inline QSqlDatabase businessAtVersion(const TestHome &home, int version)
{
    QString error;
    if (onServer()) {
        QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
        if (const Result<void> made = Schema::migrate(db, Schema::Kind::Business, version); !made)
            qWarning("migrate to %d: %s", version, qPrintable(made.failure().text));
        return db;
    }
    QDir().mkpath(home.path() + QStringLiteral("/Data"));
    const QString file = home.path() + QStringLiteral("/Data/db.mdb");
    QFile(file).open(QIODevice::WriteOnly);
    QSqlDatabase db = Store::database(Store::connectionText(file), &error);
    if (const Result<void> made = Schema::migrate(db, Schema::Kind::Business, version); !made)
        qWarning("migrate to %d: %s", version, qPrintable(made.failure().text));
    return db;
}

// An administrator ("مدير", password 0042) and an operator ("اپراتور", 7, may enter
// weights) in the current folder's business database; keys stay 0 on failure.
struct OfficeUsers
{
    int admin = 0;
    int op = 0;
    bool ok() const { return admin > 0 && op > 0; }
};

inline OfficeUsers addOfficeUsers()
{
    const QString db = Startup::businessConnection();
    const auto admin = UserAccounts::add(db, {QStringLiteral("مدير"), QStringLiteral("0042"), true, false, false, false},
                                         Journal::programActor());
    const auto op = UserAccounts::add(db, {QStringLiteral("اپراتور"), QStringLiteral("7"), false, true, false, false},
                                      Journal::programActor());
    return {admin.valueOr(0), op.valueOr(0)};
}

// A ticket with its first weighing, written as the program writes one (so logged).
inline void weighTicket(int weight)
{
    RecordSet tickets;
    QVERIFY(tickets.open(Startup::businessConnection(), SqlText("select * from tblMain where id=", 0)));
    tickets.addNew();
    QVERIFY(tickets.setValue(u"Khodroid", 1234567));
    QVERIFY(tickets.setValue(u"Firstw", weight));
    QVERIFY(tickets.setValue(u"Datefw", QStringLiteral("1403/01/05")));
    QVERIFY(tickets.setValue(u"Timefw", QStringLiteral("10:20:30")));
    QVERIFY2(tickets.update(), qPrintable(tickets.errorString()));
}

// The user the login makes of that key.
inline User userOf(int key)
{
    RecordSet row;
    if (!row.open(Startup::businessConnection(), SqlText("select * from tblkarbar where karbarid=", key)) || !row.hasCurrent())
        qWarning("No user %d: %s", key, qPrintable(row.errorString()));
    return User::fromRow(row);
}

// Cuts the program folder's business database off, as a stopped server, a lost
// network or a missing file does: on the test server the server ends every
// connection to it; on files the database file is moved away. The returned
// function brings it back; connections open anew after it.
inline std::function<void()> loseTheDatabase()
{
    const QString connection = Startup::businessConnection();
    if (const auto server = testServer()) {
        const QString database = Store::serverOf(connection)->name;
        const QString name = QStringLiteral("wb-test-cut");
        {
            QString error;
            QSqlDatabase admin = Store::openNamed(Store::connectionText(*server), name, &error);
            QSqlQuery query(admin);
            const QString others = QStringLiteral("FROM pg_stat_activity WHERE datname = '%1' AND pid <> pg_backend_pid()")
                                       .arg(database);
            if (!query.exec(QStringLiteral("SELECT pg_terminate_backend(pid) ") + others))
                qWarning("terminate: %s", qPrintable(query.lastError().text()));
            // Ended a moment later: wait until none is left.
            if (!QTest::qWaitFor([&] {
                    return query.exec(QStringLiteral("SELECT count(*) ") + others) && query.next()
                        && query.value(0).toInt() == 0;
                }))
                qWarning("connections to %s still open", qPrintable(database));
            admin.close();
        }
        QSqlDatabase::removeDatabase(name);
        return [] { Store::closeAll(); };
    }
    const QString file = Store::databaseFile(connection);
    RecordSet::stopReading(connection);
    Store::closeAll();
    QFile::rename(file, file + QStringLiteral(".away"));
    return [file] {
        Store::closeAll();
        QFile::rename(file + QStringLiteral(".away"), file);
    };
}

// A text shown on screen without the invisible marks that keep its parts in order.
inline QString withoutBidiMarks(QString text)
{
    for (const char16_t mark : {u'\u200E', u'\u200F', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E',
                                u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
        text.remove(QChar(mark));
    return text;
}


// A business file as a program from before the weighing log wrote it (schema 4):
// one ticket and an administrator.
inline void makePreLogFile(const QString &path)
{
    QFile(path).open(QIODevice::WriteOnly);
    {
        QString error;
        QSqlDatabase db = Store::database(Store::connectionText(path), &error);
        QVERIFY(Schema::migrate(db, Schema::Kind::Business, 4).ok());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("INSERT INTO tblMain (ID, Khodroid, Firstw, Datefw, Timefw) "
                                          "VALUES (5, 1234567, 12000, '1402/12/01', '08:00:00')")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO tblkarbar (karbarname, admin) VALUES ('مدير', -1)")));
    }
    Store::closeAll();
}
