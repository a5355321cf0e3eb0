/*
 * Checks when a ChangeWatcher on the business connection emits changed and liveChanged. Each test
 * prepares a fresh TestHome and starts a watcher on it with 50. It then writes tickets with raw
 * SQL, through either the program's own connection or one opened under the name "other-station".
 * Only the named connection's committed rows must raise changed. A named connection has to be
 * closed and its handle dropped before QSqlDatabase::removeDatabase, so the name is free for the
 * next test.
 */
#include "core/store/changewatcher.h"
#include "core/store/connection.h"
#include "testsupport.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// The INSERT goes straight through SQL rather than through RecordSet, so the connection passed in
// alone decides whom the watcher sees as the writer. On failure it prints the driver's error and
// returns false, so QVERIFY names the cause.
bool addTicket(QSqlDatabase &db, int plate)
{
    QSqlQuery query(db);
    query.prepare(u"INSERT INTO tblMain (Khodroid, Firstw, Tarikh) VALUES (?, 40000, 14050922)"_s);
    query.addBindValue(plate);
    if (query.exec())
        return true;
    qWarning("%s", qPrintable(query.lastError().text()));
    return false;
}

} // namespace

// A list hears of tickets another station saves, and not of its own.
class TstChangeWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toldOfOtherWriters_data()
    {
        // Each row says whether the insert comes through a separately named connection and whether
        // the watcher must then emit changed.
        QTest::addColumn<bool>("other");
        QTest::addColumn<bool>("told");
        QTest::newRow("another station") << true << true;
        QTest::newRow("this program") << false << false;
    }
    void toldOfOtherWriters()
    {
        QFETCH(bool, other);
        QFETCH(bool, told);
        TestHome home;
        QVERIFY(home.prepare());
        const QString text = Startup::businessConnection();
        ChangeWatcher watcher(text);
        QSignalSpy changed(&watcher, &ChangeWatcher::changed);
        // Once started, the watcher must already be live and silent, so any later emission can
        // only come from the insert below.
        watcher.start(50);
        QVERIFY(watcher.isLive());
        QCOMPARE(changed.count(), 0);

        QString error;
        // A connection opened under its own name stands for another station; Store::database hands
        // back the program's own connection for the same text, whose writes the watcher must
        // ignore.
        QSqlDatabase db = other ? Store::openNamed(text, u"other-station"_s, &error) : Store::database(text, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QVERIFY(addTicket(db, 9000001));
        if (told) {
            // Polls the spy until it has at least one emission, failing after 5000 ms.
            QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 5000);
        } else {
            // Silence can only be shown by waiting: 500 ms with no emission counts as not told.
            QTest::qWait(500);
            QCOMPARE(changed.count(), 0);
        }
        if (other) {
            // The handle is closed and emptied first, because removeDatabase warns about a
            // connection that is still in use.
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(u"other-station"_s);
        }
    }

    // Each save is told once it is committed, not before.
    void toldAfterCommit()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const QString text = Startup::businessConnection();
        ChangeWatcher watcher(text);
        QSignalSpy changed(&watcher, &ChangeWatcher::changed);
        watcher.start(50);
        {
            QString error;
            QSqlDatabase db = Store::openNamed(text, u"other-station"_s, &error);
            QVERIFY2(db.isOpen(), qPrintable(error));
            // The row is written inside an open transaction; 300 ms with no emission shows that an
            // uncommitted row is not reported.
            QVERIFY(db.transaction());
            QVERIFY(addTicket(db, 9000002));
            QTest::qWait(300);
            QCOMPARE(changed.count(), 0);
            QVERIFY(db.commit());
            QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 5000);
            // The count after the first commit is the baseline; the second insert runs without an
            // explicit transaction and must raise it.
            const qsizetype first = changed.count();
            QVERIFY(addTicket(db, 9000003));
            QTRY_VERIFY_WITH_TIMEOUT(changed.count() > first, 5000);
            // Closing here, and letting db leave the block, releases the handle before the name is
            // removed below.
            db.close();
        }
        QSqlDatabase::removeDatabase(u"other-station"_s);
    }

    // A connection closed and made again (a restore that did not go ahead, a server
    // restart) is listened to anew: another station's save is still told.
    void toldAfterTheConnectionIsMadeAgain()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const QString text = Startup::businessConnection();
        ChangeWatcher watcher(text);
        QSignalSpy changed(&watcher, &ChangeWatcher::changed);
        watcher.start(50);
        // Dropping every connection takes away the one the watcher listens on; check() is then
        // called directly, and the watcher must report itself live again.
        Store::closeAll();
        watcher.check();
        QVERIFY(watcher.isLive());
        // Emissions from before or around the reconnection are left out by comparing against this
        // count.
        const qsizetype before = changed.count();
        {
            QString error;
            QSqlDatabase db = Store::openNamed(text, u"other-station"_s, &error);
            QVERIFY2(db.isOpen(), qPrintable(error));
            QVERIFY(addTicket(db, 9000004));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"other-station"_s);
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > before, 5000);
    }

    // Whether the list hears anything: a database out of reach may miss tickets only
    // on a server; a file's version is asked anew each time.
    void liveState_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("live");
        QTest::newRow("missing file") << Store::connectionText(u"/nonexistent/db.mdb"_s) << true;
        Store::Server server;
        // The host is a path that does not exist and the port is 1, so the connection cannot
        // succeed.
        server.host = u"/nonexistent"_s;
        server.port = 1;
        server.name = u"weighbridge"_s;
        server.user = u"weighbridge"_s;
        QTest::newRow("server out of reach") << Store::connectionText(server) << false;
    }
    void liveState()
    {
        QFETCH(QString, text);
        QFETCH(bool, live);
        TestHome home;
        ChangeWatcher watcher(text);
        QSignalSpy liveChanged(&watcher, &ChangeWatcher::liveChanged);
        QSignalSpy changed(&watcher, &ChangeWatcher::changed);
        watcher.start(50);
        // The file row stays live without reporting a change, while the server row must turn not
        // live and say so exactly once through liveChanged.
        QCOMPARE(watcher.isLive(), live);
        QCOMPARE(liveChanged.count(), live ? 0 : 1);
        // In neither case may changed be emitted, even after 200 ms, since nothing reachable was
        // written.
        QTest::qWait(200);
        QCOMPARE(changed.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TstChangeWatcher)
#include "tst_changewatcher.moc"
