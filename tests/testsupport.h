#pragma once

#include "app/apppaths.h"
#include "app/sessionstate.h"
#include "app/startup.h"
#include "store/connection.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// A fresh program folder with both databases created, for one test case.
class TestHome
{
public:
    TestHome()
    {
        QVERIFY2(m_dir.isValid(), "no temporary folder");
        AppPaths::setHome(m_dir.path());
        session() = SessionState{};
    }
    ~TestHome()
    {
        Store::closeAll();
        session() = SessionState{};
    }
    bool prepare()
    {
        QString error;
        const bool ok = Startup::prepareDatabases(&error);
        if (!ok)
            qWarning("prepareDatabases: %s", qPrintable(error));
        return ok;
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Runs a statement on the business database of the current program folder (fixtures).
inline void exec(const QString &sql)
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text() + u' ' + sql));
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
    QDir().mkpath(home.path() + QStringLiteral("/Data"));
    const QString file = home.path() + QStringLiteral("/Data/db.mdb");
    QFile(file).open(QIODevice::WriteOnly);
    QSqlDatabase db = Store::database(Store::connectionText(file), &error);
    if (!Schema::migrate(db, Schema::Kind::Business, &error, version))
        qWarning("migrate to %d: %s", version, qPrintable(error));
    return db;
}
