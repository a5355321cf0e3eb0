#pragma once

#include "app/apppaths.h"
#include "app/sessionstate.h"
#include "app/startup.h"
#include "store/connection.h"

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
