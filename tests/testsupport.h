#pragma once

#include "app/apppaths.h"
#include "app/login.h"
#include "app/sessionstate.h"
#include "app/startup.h"
#include "app/useraccounts.h"
#include "store/connection.h"
#include "store/recordset.h"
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
    const auto admin = UserAccounts::add(db, {QStringLiteral("مدير"), QStringLiteral("0042"), true, false, false, false});
    const auto op = UserAccounts::add(db, {QStringLiteral("اپراتور"), QStringLiteral("7"), false, true, false, false});
    return {admin.ok() ? int(admin.key) : 0, op.ok() ? int(op.key) : 0};
}

// The session as the login leaves it for that user.
inline void logInAs(int key)
{
    SessionState &s = session();
    s.DbConnectionString = Startup::businessConnection();
    s.IndicatorDbConnectionString = Startup::indicatorsConnection();
    RecordSet row;
    QVERIFY(row.open(s.DbConnectionString, SqlText("select * from tblkarbar where karbarid=", key)));
    QVERIFY(row.hasCurrent());
    Login::applyUser(s, row);
}
