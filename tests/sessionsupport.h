#pragma once

// For the tests of screens that still read the shared session; it goes with them.

#include "core/station/login.h"
#include "core/station/sessionstate.h"
#include "core/station/startup.h"
#include "core/store/recordset.h"

#include <QTest>

inline void forgetSession()
{
    session() = SessionState{};
}

// A ticket with its first weighing, written as the program writes one (so logged).
inline void weighTicket(int weight)
{
    RecordSet tickets;
    tickets.setActor(Login::actor(session()));
    QVERIFY(tickets.open(Startup::businessConnection(), SqlText("select * from tblMain where id=", 0)));
    tickets.addNew();
    QVERIFY(tickets.setValue(u"Khodroid", 1234567));
    QVERIFY(tickets.setValue(u"Firstw", weight));
    QVERIFY(tickets.setValue(u"Datefw", QStringLiteral("1403/01/05")));
    QVERIFY(tickets.setValue(u"Timefw", QStringLiteral("10:20:30")));
    QVERIFY2(tickets.update(), qPrintable(tickets.errorString()));
}

// The session as the login leaves it for that user.
inline void logInAs(int key)
{
    SessionState &s = session();
    s.DbConnectionString = Startup::businessConnection();
    s.IndicatorDbConnectionString = Startup::indicatorsConnection();
    RecordSet row;
    row.setActor(Login::actor(session()));
    QVERIFY(row.open(s.DbConnectionString, SqlText("select * from tblkarbar where karbarid=", key)));
    QVERIFY(row.hasCurrent());
    Login::applyUser(s, row);
}
