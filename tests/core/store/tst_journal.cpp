/*
 * Tests the weighing log (tblWeighLog) and audit trail (tblAudit) that RecordSet writes with each
 * save of a ticket or empty weight, and what Verify::run and Verify::checkCode report once rows
 * are altered outside the program. The helpers write tickets through RecordSet with the shared
 * testActor, so the rows go down the same write path as the forms. tamper then edits with plain
 * SQL after dropping the log's triggers. Most tests prepare a fresh TestHome, write an honest
 * history, check that it verifies clean, then change one thing and check the finding's kind, text
 * and flagged tickets. Later tests cover rows sealed by hand with Seal::mac in the older layout, a
 * replaced installation key, and the program's own command-line verify.
 */
#include "core/reports/ticketprints.h"
#include "core/station/startup.h"
#include "core/station/useraccounts.h"
#include "core/store/connection.h"
#include "core/store/journal.h"
#include "core/store/recordset.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"
#include "core/texts/store.h"
#include "core/store/verify.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

// Who the rows written here name; each test starts with nobody logged in.
static Journal::Actor testActor;

// The weighing log and the audit trail as the store writes them, and what a
// verify makes of a database someone changed behind the program's back.
class TstJournal : public QObject
{
    Q_OBJECT

private:
    // Every ticket, log and audit row these tests touch is in the business database.
    static QString db() { return Startup::businessConnection(); }

    // The error text is dropped here; callers find a failed open through their own queries
    // failing.
    static QSqlDatabase database()
    {
        QString error;
        return Store::database(db(), &error);
    }

    // A first weighing as the ticket form stores it; 0 on failure.
    static qint64 addTicket(qint64 plate, int first, const QByteArray &frame = "+038240\r")
    {
        RecordSet ticket;
        ticket.setActor(testActor);
        if (!ticket.open(db(), SqlText("select * from tblMain where id = 0")))
            return 0;
        ticket.addNew();
        const bool set = ticket.setValue(u"Khodroid", plate) && ticket.setValue(u"Firstw", first)
            && ticket.setValue(u"Datefw", u"1405/09/22"_s) && ticket.setValue(u"Timefw", u"08:10:00"_s)
            && ticket.setValue(u"FirstwTaken", 0) && ticket.setValue(u"Tarikh", 14050922);
        if (!set || !ticket.update({{frame, u"profile 1"_s}, {}, {}}))
            return 0;
        // The id is known only after the update has written the row.
        return ticket.value(u"id").toLongLong();
    }

    // Reopens the ticket by id and completes it. taken is stored as SecendwTaken and appears as
    // the log row's Taken. The && chain stops at the first step that fails and returns false.
    static bool addSecond(qint64 id, int second, int taken = 0)
    {
        RecordSet ticket;
        ticket.setActor(testActor);
        return ticket.open(db(), SqlText("select * from tblMain where id = ", id)) && ticket.setValue(u"Secendw", second)
            && ticket.setValue(u"Datesw", u"1405/09/22"_s) && ticket.setValue(u"Timesw", u"09:40:00"_s)
            && ticket.setValue(u"SecendwTaken", taken) && ticket.setValue(u"Compelet", 1) && ticket.update();
    }

    static Verify::Report verify()
    {
        QSqlDatabase handle = database();
        // Checks with the key this installation holds, as the program does.
        return Verify::run(handle, Seal::installationKey());
    }

    static QList<Verify::Finding::Kind> kinds(const Verify::Report &report)
    {
        // Only the kinds are kept, so a test can compare which findings occur and how many.
        QList<Verify::Finding::Kind> all;
        for (const Verify::Finding &finding : report.findings)
            all.append(finding.kind);
        return all;
    }

    static qint64 count(const QString &sql)
    {
        QSqlQuery query(database());
        // Gives -1 when the query fails or returns no row, so a compare with a real count cannot
        // pass by accident.
        return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
    }

    // What a user of an SQLite tool can do: the program's triggers are no obstacle.
    static void tamper(const QString &sql)
    {
        // On the server a trigger belongs to its table and DROP TRIGGER must name it; the SQLite
        // form takes no table.
        const QString on = onServer() ? u" ON tblWeighLog"_s : QString();
        for (const QString &trigger : {u"tblWeighLog_keep"_s, u"tblWeighLog_stay"_s})
            exec(u"DROP TRIGGER IF EXISTS "_s + trigger + on);
        exec(sql);
    }

private Q_SLOTS:
    // Runs before each test function, so a name set by one test never reaches the next.
    void init() { testActor = {0, QString(), Journal::stationName()}; }

    void weighingsAreLoggedWithTheirTicket()
    {
        TestHome home;
        QVERIFY(home.prepare());
        // A named user with id 3, so the log row's UserName can be checked.
        testActor = {3, u"علي"_s, Journal::stationName()};
        const qint64 id = addTicket(1234567, 38240);
        QVERIFY(id > 0);
        // taken 2 must come back as the Taken column of the second weighing's row.
        QVERIFY(addSecond(id, 14620, 2));

        QSqlQuery log(database());
        QVERIFY(log.exec(u"SELECT Seq, Weighing, Serial, Plate, Weight, Taken, Frame, ShamsiDate, ShamsiTime, "
                         "UserName, Profile FROM tblWeighLog ORDER BY Seq"_s));
        QVERIFY(log.next()); // the log opens with its start row
        QCOMPARE(log.value(1).toInt(), int(Journal::Weighing::Started));
        QVERIFY(log.next());
        // The start row holds Seq 1, so the ticket's first weighing is Seq 2.
        QCOMPARE(log.value(0).toInt(), 2);
        QCOMPARE(log.value(1).toInt(), int(Journal::Weighing::First));
        QCOMPARE(log.value(2).toLongLong(), id);
        QCOMPARE(log.value(3).toLongLong(), 1234567);
        QCOMPARE(log.value(4).toInt(), 38240);
        QCOMPARE(log.value(6).toByteArray(), QByteArray("+038240\r"));
        QCOMPARE(log.value(7).toString(), u"1405/09/22"_s);
        QCOMPARE(log.value(8).toString(), u"08:10:00"_s);
        QCOMPARE(log.value(9).toString(), u"علي"_s);
        QCOMPARE(log.value(10).toString(), u"profile 1"_s);
        QVERIFY(log.next());
        QCOMPARE(log.value(1).toInt(), int(Journal::Weighing::Second));
        QCOMPARE(log.value(4).toInt(), 14620);
        QCOMPARE(log.value(5).toInt(), 2);
        // The second weighing was saved without a frame, so its row's Frame is empty.
        QVERIFY(log.value(6).toByteArray().isEmpty());
        QVERIFY(!log.next());

        // A save that changes no weighing adds none.
        RecordSet ticket;
        ticket.setActor(testActor);
        QVERIFY(ticket.open(db(), SqlText("select * from TblMain where id = ", id)));
        QVERIFY(ticket.setValue(u"Kalaid", 1));
        QVERIFY(ticket.update());
        // Still three rows: the start row and the two weighings.
        QCOMPARE(count(u"SELECT count(*) FROM tblWeighLog"_s), 3);
        // verify() runs a second time only to build the failure message.
        QVERIFY2(verify().clean(), qPrintable(verify().summary()));

        QSqlDatabase handle = database();
        // The seal gives the Seq of each weighing's log row and the check code printed on the
        // ticket.
        const auto seal = Journal::ticketSeal(handle, id);
        QVERIFY(seal);
        QCOMPARE(seal->firstSeq, 2);
        QCOMPARE(seal->secondSeq, 3);
        QCOMPARE(seal->checkCode.size(), 8);
    }

    void changesAreAuditedWithoutSecrets()
    {
        TestHome home;
        QVERIFY(home.prepare());
        // Written with the default actor, nobody logged in.
        const qint64 id = addTicket(7654321, 30000);
        QVERIFY(addSecond(id, 12000));
        RecordSet ticket;
        ticket.setActor(testActor);
        QVERIFY(ticket.open(db(), SqlText("select * from tblMain  where id=", id)));
        QVERIFY(ticket.deleteCurrent());

        QSqlQuery trail(database());
        // The loop keeps only the last Detail, which is the delete's, since rows come in Seq
        // order.
        QVERIFY(trail.exec(u"SELECT Change, Serial, Detail FROM tblAudit WHERE TableName = 'tblMain' ORDER BY Seq"_s));
        QStringList changes;
        QJsonObject deleted;
        while (trail.next()) {
            changes.append(trail.value(0).toString());
            QCOMPARE(trail.value(1).toLongLong(), id);
            deleted = QJsonDocument::fromJson(trail.value(2).toString().toUtf8()).object();
        }
        // One trail row per write: the insert by addTicket, the update by addSecond, and the
        // delete.
        QCOMPARE(changes, (QStringList{u"insert"_s, u"update"_s, u"delete"_s}));
        // The delete keeps the whole old ticket.
        QVERIFY2(deleted.value(u"Firstw").toInt() == 30000, QJsonDocument(deleted).toJson().constData());
        QCOMPARE(deleted.value(u"Secendw").toInt(), 12000);
        QCOMPARE(deleted.value(u"Khodroid").toInt(), 7654321);
        QCOMPARE(deleted.value(u"Timesw").toString(), u"09:40:00"_s);
        QVERIFY2(verify().clean(), qPrintable(verify().summary())); // a recorded delete is no finding

        // A user's password hash never reaches the trail, only that it changed.
        QSqlDatabase handle = database();
        QVERIFY(UserAccounts::add(db(), {u"حسن"_s, u"4321"_s, false, true, false, false},
                                  Journal::programActor())
                    .ok());
        RecordSet user;
        user.setActor(testActor);
        QVERIFY(user.open(db(), SqlText("select * from tblkarbar")));
        // The stored hash, read before the password is changed.
        const QString hash = user.text(u"password");
        QVERIFY(user.setValue(u"password", u"another"_s));
        QVERIFY(user.update());
        // An empty hash would turn the LIKE pattern below into one matching every row.
        QVERIFY(!hash.isEmpty());
        // One row for the account's creation and one for the password change.
        QCOMPARE(count(u"SELECT count(*) FROM tblAudit WHERE TableName = 'tblkarbar'"_s), 2);
        // Neither the old hash nor the new password text may appear in any Detail.
        QCOMPARE(count(u"SELECT count(*) FROM tblAudit WHERE Detail LIKE '%"_s + hash + u"%' OR Detail LIKE '%another%'"_s),
                 0);
    }

    void aWriteWhoseJournalFailsLeavesNothing()
    {
        TestHome home;
        QVERIFY(home.prepare());
        // The added trigger refuses only log rows of the first-weighing kind (Weighing = 1), so
        // only the journal part of the ticket write fails. PostgreSQL needs a trigger function,
        // while SQLite raises the error inline.
        if (onServer()) {
            exec(u"CREATE FUNCTION log_full() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                 "IF NEW.Weighing = 1 THEN RAISE EXCEPTION 'log full'; END IF; RETURN NEW; END $$"_s);
            exec(u"CREATE TRIGGER refuse BEFORE INSERT ON tblWeighLog FOR EACH ROW EXECUTE FUNCTION log_full()"_s);
        } else {
            exec(u"CREATE TRIGGER refuse BEFORE INSERT ON tblWeighLog WHEN NEW.Weighing = 1 "
                 "BEGIN SELECT RAISE(ABORT, 'log full'); END"_s);
        }
        RecordSet ticket;
        ticket.setActor(testActor);
        QVERIFY(ticket.open(db(), SqlText("select * from tblMain")));
        ticket.addNew();
        QVERIFY(ticket.setValue(u"Firstw", 1000));
        // The ticket's update fails because its first weighing's log row is refused. The trigger's
        // text reaches errorString, and neither a ticket nor an audit row remains.
        QVERIFY(!ticket.update());
        QVERIFY(ticket.errorString().contains(u"log full"_s));
        QCOMPARE(count(u"SELECT count(*) FROM tblMain"_s), 0);
        QCOMPARE(count(u"SELECT count(*) FROM tblAudit"_s), 0);
        // The program itself never changes a log row.
        QSqlQuery query(database());
        // With the program's own triggers in place, log rows can be neither updated nor deleted.
        QVERIFY(!query.exec(u"UPDATE tblWeighLog SET Weight = 1"_s));
        QVERIFY(!query.exec(u"DELETE FROM tblWeighLog"_s));
    }

    void verifyFindsWhatWasChanged_data()
    {
        // Three tickets of two weighings each: log rows 2..7 after the start row.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<Verify::Finding::Kind>("kind");
        QTest::addColumn<qint64>("flagged");
        // Tickets 1 to 3 own log rows 2-3, 4-5 and 6-7, and the empty weight takes row 8.
        QTest::newRow("weight edited") << u"UPDATE tblMain SET Secendw = 13620 WHERE id = 2"_s
                                       << Verify::Finding::Kind::Ticket << qint64(2);
        QTest::newRow("time edited") << u"UPDATE tblMain SET Timefw = '08:11:00' WHERE id = 2"_s
                                     << Verify::Finding::Kind::Ticket << qint64(2);
        // Seq 5 is ticket 2's second weighing.
        QTest::newRow("log row changed") << u"UPDATE tblWeighLog SET Weight = 13620 WHERE Seq = 5"_s
                                         << Verify::Finding::Kind::Changed << qint64(2);
        // Removing Seq 3, ticket 1's second weighing, leaves a gap in the sequence.
        QTest::newRow("log row deleted") << u"DELETE FROM tblWeighLog WHERE Seq = 3"_s
                                         << Verify::Finding::Kind::Gap << qint64(1);
        QTest::newRow("ticket deleted") << u"DELETE FROM tblMain WHERE id = 2"_s << Verify::Finding::Kind::Deleted
                                        << qint64(2);
        // The added row gets id 4, a ticket the log never saw.
        QTest::newRow("ticket added") << u"INSERT INTO tblMain (Firstw) VALUES (5000)"_s
                                      << Verify::Finding::Kind::Ticket << qint64(4);
        // flagged 0: an empty weight names no ticket.
        QTest::newRow("empty weight edited") << u"UPDATE tblFixWeight SET EmptyWeight = 14000"_s
                                             << Verify::Finding::Kind::EmptyWeight << qint64(0);
        // Seq 4 is ticket 2's first weighing; copying PrevMac over Mac breaks the chain there.
        QTest::newRow("MAC replaced") << u"UPDATE tblWeighLog SET Mac = PrevMac WHERE Seq = 4"_s
                                      << Verify::Finding::Kind::Chain << qint64(2);
    }

    void verifyFindsWhatWasChanged()
    {
        QFETCH(QString, sql);
        QFETCH(Verify::Finding::Kind, kind);
        QFETCH(qint64, flagged);
        TestHome home;
        QVERIFY(home.prepare());
        // Ids 1 to 3 with plates 1000000 to 1000002.
        for (int i = 0; i < 3; ++i) {
            const qint64 id = addTicket(1000000 + i, 30000 + i);
            QVERIFY(id > 0 && addSecond(id, 12000 + i));
        }
        RecordSet empty;
        empty.setActor(testActor);
        // The empty weight is written through the QrFixWeight view, for the first ticket's plate,
        // with its frame in the third slot.
        QVERIFY(empty.open(db(), SqlText("select * from QrFixWeight")));
        empty.addNew();
        QVERIFY(empty.setValue(u"PelakID", 1000000) && empty.setValue(u"EmptyWeight", 12000)
                && empty.setValue(u"EmptyDate", u"1405/09/22"_s) && empty.setValue(u"EmptyTime", u"07:00:00"_s));
        QVERIFY(empty.update({{}, {}, {"+012000\r", u"profile 1"_s}}));
        QVERIFY2(verify().clean(), qPrintable(verify().summary()));
        tamper(sql);
        const Verify::Report report = verify();
        QVERIFY(!report.clean());
        QVERIFY2(kinds(report).contains(kind), qPrintable(report.findings.value(0).text));
        // A flagged value of 0 means no ticket is expected in flaggedTickets.
        if (flagged > 0)
            QVERIFY(report.flaggedTickets().contains(flagged));
        // No data row touches ticket 3, so it must never be flagged.
        QVERIFY(!report.flaggedTickets().contains(3));
    }

    // Every column of a ticket or a stored empty weight is sealed with the write that
    // made it: an honest history stays clean, a change made behind the program's back
    // is found and names the ticket (and, where the trail tells, the column).
    void everyStoredColumnIsSealed_data()
    {
        QTest::addColumn<QString>("sql"); // %1: the last log row sealed with a digest
        QTest::addColumn<Verify::Finding::Kind>("kind");
        QTest::addColumn<qint64>("ticket"); // named in the finding's text
        QTest::addColumn<QString>("column"); // named in it too, when not empty
        using K = Verify::Finding::Kind;
        QTest::newRow("untouched") << QString() << K::Ticket << qint64(0) << QString();
        QTest::newRow("report date") << u"UPDATE tblMain SET Tarikh = 14050923 WHERE id = 1"_s << K::Ticket << qint64(1)
                                     << QString();
        QTest::newRow("plate digits") << u"UPDATE tblMain SET Khodroid = 1234568 WHERE id = 1"_s << K::Ticket
                                      << qint64(1) << QString();
        QTest::newRow("plate letter") << u"UPDATE tblMain SET Khodroharf = 'ج' WHERE id = 1"_s << K::Ticket << qint64(1)
                                      << QString();
        QTest::newRow("goods") << u"UPDATE tblMain SET Kalaid = 3 WHERE id = 1"_s << K::Ticket << qint64(1) << u"Kalaid"_s;
        QTest::newRow("customer") << u"UPDATE tblMain SET Moshtariid = 3 WHERE id = 1"_s << K::Ticket << qint64(1)
                                  << QString();
        QTest::newRow("fee") << u"UPDATE tblMain SET Tarefe = 1 WHERE id = 1"_s << K::Ticket << qint64(1) << QString();
        QTest::newRow("print count") << u"UPDATE tblMain SET PrintCount = 1 WHERE id = 1"_s << K::Ticket << qint64(1)
                                     << QString();
        QTest::newRow("how taken") << u"UPDATE tblMain SET FirstwTaken = 1 WHERE id = 1"_s << K::Ticket << qint64(1)
                                   << QString();
        // Swaps NULL and an empty string for the second date, so the seal must tell the two apart.
        QTest::newRow("NULL for empty")
            << u"UPDATE tblMain SET Datesw = CASE WHEN Datesw IS NULL THEN '' ELSE NULL END WHERE id = 1"_s << K::Ticket
            << qint64(1) << QString();
        QTest::newRow("empty weight") << u"UPDATE tblFixWeight SET EmptyWeight = 11000"_s << K::EmptyWeight << qint64(0)
                                      << QString();
        QTest::newRow("empty date") << u"UPDATE tblFixWeight SET EmptyDate = '1405/09/23'"_s << K::EmptyWeight
                                    << qint64(0) << QString();
        QTest::newRow("empty time") << u"UPDATE tblFixWeight SET EmptyTime = '07:02:00'"_s << K::EmptyWeight
                                    << qint64(0) << u"EmptyTime"_s;
        QTest::newRow("empty plate letter") << u"UPDATE tblFixWeight SET PelakHarf = 'ج'"_s << K::EmptyWeight
                                            << qint64(0) << QString();
        // The program never writes serial 0 or below; a row written by hand there must still be
        // found.
        QTest::newRow("serial 0") << u"INSERT INTO tblMain (id, Khodroid) VALUES (0, 1234567)"_s << K::Ticket
                                  << qint64(0) << QString();
        QTest::newRow("serial below 0") << u"INSERT INTO tblMain (id, Firstw) VALUES (-3, 30000)"_s << K::Ticket
                                        << qint64(-3) << QString();
        // Brings back ticket 2, which the history deletes through the program.
        QTest::newRow("deleted ticket back") << u"INSERT INTO tblMain (id) VALUES (2)"_s << K::Ticket << qint64(2)
                                             << QString();
        // %1 is the last log row of ticket 1 sealed with a digest; swapping it with the letter
        // must show as a changed log row.
        QTest::newRow("digest moved to the letter")
            << u"UPDATE tblWeighLog SET PlateLetter = RowDigest, RowDigest = NULL WHERE Seq = %1"_s << K::Changed
            << qint64(1) << QString();
        QTest::newRow("letter moved to the digest")
            << u"UPDATE tblWeighLog SET RowDigest = PlateLetter, PlateLetter = NULL WHERE Seq = %1"_s << K::Changed
            << qint64(1) << QString();
    }

    void everyStoredColumnIsSealed()
    {
        QFETCH(QString, sql);
        QFETCH(Verify::Finding::Kind, kind);
        QFETCH(qint64, ticket);
        QFETCH(QString, column);
        TestHome home;
        QVERIFY(home.prepare());
        // Weighed twice, printed twice, edited; a second ticket deleted; an empty
        // weight stored and edited: all through the program.
        const qint64 id = addTicket(1234567, 38240);
        // The first ticket of a fresh home gets id 1.
        QVERIFY(id == 1 && addSecond(id, 14620, 2));
        // addPrint returns the ticket's print count: 1, then 2.
        QCOMPARE(TicketPrints::addPrint(db(), id, testActor).value(), 1);
        QCOMPARE(TicketPrints::addPrint(db(), id, testActor).value(), 2);
        {
            RecordSet edit;
            edit.setActor(testActor);
            QVERIFY(edit.open(db(), SqlText("select * from tblMain where id = ", id)));
            // Datesw is set to an empty text, which the NULL row swaps later.
            QVERIFY(edit.setValue(u"Kalaid", 2) && edit.setValue(u"Moshtariid", 2) && edit.setValue(u"Tarefe", 1500.5)
                    && edit.setValue(u"Khodroharf", u"ب"_s) && edit.setValue(u"Datesw", QString()));
            QVERIFY(edit.update());
        }
        // The second ticket gets id 2, is weighed once and is then deleted through the program.
        QCOMPARE(addTicket(7654321, 30000), 2);
        {
            RecordSet gone;
            gone.setActor(testActor);
            QVERIFY(gone.open(db(), SqlText("select * from tblMain where id = ", 2)));
            QVERIFY(gone.deleteCurrent());
        }
        RecordSet empty;
        empty.setActor(testActor);
        QVERIFY(empty.open(db(), SqlText("select * from QrFixWeight")));
        empty.addNew();
        QVERIFY(empty.setValue(u"PelakID", 1000000) && empty.setValue(u"EmptyWeight", 12000)
                && empty.setValue(u"EmptyDate", u"1405/09/22"_s) && empty.setValue(u"EmptyTime", u"07:00:00"_s));
        QVERIFY(empty.update({{}, {}, {"+012000\r", u"profile 1"_s}}));
        // A second update of the stored empty weight, changing only its time.
        QVERIFY(empty.setValue(u"EmptyTime", u"07:01:00"_s) && empty.update());
        const Verify::Report honest = verify();
        QVERIFY2(honest.clean(), qPrintable(honest.findings.value(0).text));
        // Only ticket 1 counts; the deleted ticket 2 is not among the tickets checked.
        QVERIFY(honest.tickets == 1 && honest.emptyWeights == 1);
        // Every audit row of these two tables holds a RowDigest except deletes, which hold none;
        // the count is of rows breaking that.
        QCOMPARE(count(u"SELECT count(*) FROM tblAudit WHERE TableName IN ('tblMain', 'tblFixWeight') "
                       "AND (RowDigest IS NULL) <> (Change = 'delete')"_s),
                 0);
        // The untouched row checks only the honest history.
        if (sql.isEmpty())
            return;

        // The last log row of ticket 1 that carries a digest, used to fill %1.
        const qint64 sealed = count(u"SELECT max(Seq) FROM tblWeighLog WHERE RowDigest IS NOT NULL AND Serial = 1"_s);
        tamper(sql.contains(u"%1"_s) ? sql.arg(sealed) : sql);
        const Verify::Report report = verify();
        // A finding matches on its kind, and on the ticket number except for empty weights. The
        // column check is always true when column is empty, since every text contains the empty
        // string.
        const auto found = std::find_if(report.findings.begin(), report.findings.end(), [&](const Verify::Finding &f) {
            return f.kind == kind && (kind == Verify::Finding::Kind::EmptyWeight || f.text.contains(QString::number(ticket)))
                && f.text.contains(column);
        });
        QVERIFY2(found != report.findings.end(), qPrintable(report.findings.value(0).text));
        if (kind == Verify::Finding::Kind::Ticket)
            QVERIFY2(found->text.startsWith(u"قبض %1"_s.arg(ticket)), qPrintable(found->text));
        if (ticket != 0)
            QVERIFY(report.flaggedTickets().contains(ticket));
        if (!column.isEmpty())
            QVERIFY2(found->text.contains(column), qPrintable(found->text));
    }

    // Rows sealed before digests were kept hold none and still check; a ticket whose
    // latest write has none is checked by its weighings as before.
    void rowsWithoutADigestCheckAsBefore()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const qint64 id = addTicket(1234567, 38240);
        QVERIFY(id > 0);
        QSqlQuery query(database());
        QVERIFY(query.exec(u"SELECT Seq, Mac FROM tblAudit ORDER BY Seq DESC LIMIT 1"_s) && query.next());
        // The next Seq and the Mac it must chain from, taken from the trail's last row.
        const qint64 seq = query.value(0).toLongLong() + 1;
        const QString previous = query.value(1).toString();
        query.finish();
        // An update of the kind written before: sealed without a digest.
        const QVariantList values{seq, u"2026-01-01T08:10:00.000Z"_s, u"1405/09/22"_s, u"08:10:00"_s, 0, QString(),
                                  u"station"_s, u"tblMain"_s, QString::number(id), id, u"update"_s,
                                  u"{\"Kalaid\":[0,4]}"_s};
        QStringList names = Journal::auditFields();
        names << u"PrevMac"_s << u"Mac"_s;
        // One placeholder per name: the audit fields, then PrevMac and Mac.
        QVERIFY(query.prepare(u"INSERT INTO tblAudit (%1) VALUES (%2)"_s.arg(
            names.join(u", "_s), QStringList(names.size(), u"?"_s).join(u", "_s))));
        for (const QVariant &value : values)
            query.addBindValue(value);
        query.addBindValue(previous);
        // The Mac covers the previous Mac and the values, under the installation key, as the
        // program seals a row.
        query.addBindValue(Seal::mac(Seal::installationKey(), previous, values));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        query.finish();
        // The ticket is brought in line with the hand-written audit row, so an honest history
        // stays clean.
        exec(u"UPDATE tblMain SET Kalaid = 4 WHERE id = %1"_s.arg(id));

        // A log row sealed with its letter and no digest.
        QVERIFY(query.exec(u"SELECT Seq, Mac FROM tblWeighLog ORDER BY Seq DESC LIMIT 1"_s) && query.next());
        const qint64 logSeq = query.value(0).toLongLong() + 1;
        const QString logPrevious = query.value(1).toString();
        query.finish();
        // These are the weighLogFields values followed by a plate letter, the last value, and no
        // digest.
        const QVariantList logValues{logSeq, u"2026-01-01T08:10:00.000Z"_s, u"1405/09/22"_s, u"08:10:00"_s, 0,
                                     QString(), u"station"_s, 0, 0, int(Journal::Weighing::Empty), 7654321, 12000, 0,
                                     QString(), QByteArray(), QString(), u"ج"_s};
        names = Journal::weighLogFields();
        names << QString::fromUtf16(Journal::PlateLetterField) << u"PrevMac"_s << u"Mac"_s;
        QVERIFY(query.prepare(u"INSERT INTO tblWeighLog (%1) VALUES (%2)"_s.arg(
            names.join(u", "_s), QStringList(names.size(), u"?"_s).join(u", "_s))));
        for (const QVariant &value : logValues)
            query.addBindValue(value);
        query.addBindValue(logPrevious);
        query.addBindValue(Seal::mac(Seal::installationKey(), logPrevious, logValues));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        query.finish();
        QVERIFY2(verify().clean(), qPrintable(verify().findings.value(0).text));

        // Its letter moved to where a digest goes: the values line up the same unless
        // the letter's place is kept.
        tamper(u"UPDATE tblWeighLog SET RowDigest = PlateLetter, PlateLetter = NULL WHERE Seq = %1"_s.arg(logSeq));
        QVERIFY(kinds(verify()).contains(Verify::Finding::Kind::Changed));
        // The ticket's latest audit row has no digest, so it is checked by its weighings, and
        // changing the first weight must flag it.
        exec(u"UPDATE tblMain SET Firstw = 1 WHERE id = %1"_s.arg(id));
        QVERIFY(verify().flaggedTickets().contains(id));
    }

    void anExistingDatabaseStartsItsLog()
    {
        TestHome home;
        {
            // Two tickets are written by plain SQL in a database from businessAtVersion. The scope
            // ends the query before closeAll runs.
            QSqlDatabase old = businessAtVersion(home, 4);
            QSqlQuery query(old);
            for (int i = 1; i <= 2; ++i)
                QVERIFY(query.exec(u"INSERT INTO tblMain (Firstw, Secendw) VALUES (%1, 0)"_s.arg(30000 + i)));
        }
        Store::closeAll();
        // Preparing this database adds only the log's start row; the tickets already there get no
        // rows of their own.
        QVERIFY(home.prepare());
        QSqlQuery start(database());
        QVERIFY(start.exec(u"SELECT Seq, Weighing, Serial, Remark FROM tblWeighLog"_s) && start.next());
        QCOMPARE(start.value(1).toInt(), int(Journal::Weighing::Started));
        // The start row's Serial is the highest ticket id already present.
        QCOMPARE(start.value(2).toInt(), 2); // tickets up to 2 came before the log
        QCOMPARE(start.value(3).toString(), u"آغاز دفتر توزين"_s);
        QVERIFY(!start.next());
        QVERIFY(verify().clean());
        // An old ticket's second weighing is logged like any other.
        QVERIFY(addSecond(1, 12000));
        QVERIFY(verify().clean());
        tamper(u"UPDATE tblMain SET Secendw = 12500 WHERE id = 1"_s);
        QVERIFY(verify().flaggedTickets().contains(1));
    }

    void aPrintedCodeIsCheckedAgainstTheLog()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const qint64 id = addTicket(1234567, 38240);
        QVERIFY(addSecond(id, 14620));
        QSqlDatabase handle = database();
        const QString code = Journal::ticketSeal(handle, id)->checkCode;
        // checkCode takes the key as an optional; the later test passes one derived from the
        // database instead.
        const auto key = std::optional(Seal::installationKey());
        QVERIFY(Verify::checkCode(handle, key, id, code).matches);
        // Case does not matter for a printed code.
        QVERIFY(Verify::checkCode(handle, key, id, code.toLower()).matches);
        QVERIFY(!Verify::checkCode(handle, key, id, u"00000000"_s).matches);
        // A code stands only for the ticket it was printed for.
        QVERIFY(!Verify::checkCode(handle, key, id + 1, code).matches);
        // Weighed again: the earlier printout no longer stands for the ticket.
        QVERIFY(addSecond(id, 14600));
        const Verify::CodeCheck earlier = Verify::checkCode(handle, key, id, code);
        QVERIFY(!earlier.matches);
        QVERIFY(earlier.text.contains(u"پيشين"_s));
    }

    void aLostKeyIsMarkedWhereTheNewOneTakesOver()
    {
        TestHome home;
        QVERIFY(home.prepare());
        QVERIFY(addTicket(1234567, 38240) > 0);
        Store::closeAll();
        // The key file is removed with every connection closed.
        QVERIFY(QFile::remove(Seal::keyFile()));
        if (onServer()) {
            // Stations share the key: one without it must not start a chain of its own.
            const auto prepared = Startup::prepareDatabases();
            // On the server the preparation must fail, and its text names the missing key file.
            QVERIFY(!prepared);
            QVERIFY2(prepared.failure().text.contains(Seal::keyFile()), qPrintable(prepared.failure().text));
            return;
        }
        // On the file engine preparing again makes a new key and logs a KeyReplaced row as the
        // last one.
        QVERIFY(home.prepare());
        QCOMPARE(count(u"SELECT Weighing FROM tblWeighLog ORDER BY Seq DESC LIMIT 1"_s),
                 int(Journal::Weighing::KeyReplaced));
        QVERIFY(addTicket(1234568, 38000) > 0);
        const Verify::Report report = verify();
        // Exactly two findings, both LostKey, and nothing else.
        QCOMPARE(kinds(report), (QList{Verify::Finding::Kind::LostKey, Verify::Finding::Kind::LostKey}));
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        // The key file must be neither readable nor writable by group or others.
        QCOMPARE(QFile::permissions(Seal::keyFile()) & others, QFile::Permissions());
    }

    // The plate's letter is sealed with the weighings that carry it; a row written
    // before the letter was kept carries none and verifies as it was sealed.
    void theLetterIsSealedWithTheWeighing_data()
    {
        QTest::addColumn<QString>("sql"); // %1: the new row, %2: the row of the old kind
        QTest::addColumn<bool>("clean");
        QTest::newRow("untouched") << QString() << true;
        QTest::newRow("letter changed") << u"UPDATE tblWeighLog SET PlateLetter = 'ج' WHERE Seq = %1"_s << false;
        QTest::newRow("letter removed") << u"UPDATE tblWeighLog SET PlateLetter = NULL WHERE Seq = %1"_s << false;
        QTest::newRow("letter given to an old row") << u"UPDATE tblWeighLog SET PlateLetter = 'ب' WHERE Seq = %2"_s
                                                    << false;
        QTest::newRow("old row's weight changed") << u"UPDATE tblWeighLog SET Weight = 1 WHERE Seq = %2"_s << false;
    }

    void theLetterIsSealedWithTheWeighing()
    {
        QFETCH(QString, sql);
        QFETCH(bool, clean);
        TestHome home;
        QVERIFY(home.prepare());
        RecordSet ticket;
        ticket.setActor(testActor);
        QVERIFY(ticket.open(db(), SqlText("select * from tblMain where id = 0")));
        ticket.addNew();
        QVERIFY(ticket.setValue(u"Khodroid", 1234567) && ticket.setValue(u"Khodroharf", u"ب"_s)
                && ticket.setValue(u"Firstw", 38240) && ticket.setValue(u"Datefw", u"1405/09/22"_s)
                && ticket.setValue(u"Timefw", u"08:10:00"_s) && ticket.setValue(u"Tarikh", 14050922));
        QVERIFY(ticket.update());
        const qint64 id = ticket.value(u"id").toLongLong();
        RecordSet empty;
        empty.setActor(testActor);
        QVERIFY(empty.open(db(), SqlText("select * from QrFixWeight")));
        empty.addNew();
        QVERIFY(empty.setValue(u"PelakID", 7654321) && empty.setValue(u"PelakHarf", u"ج"_s)
                && empty.setValue(u"EmptyWeight", 12000) && empty.setValue(u"EmptyDate", u"1405/09/22"_s)
                && empty.setValue(u"EmptyTime", u"07:00:00"_s));
        QVERIFY(empty.update());
        QSqlQuery log(database());
        QVERIFY(log.exec(u"SELECT Weighing, Plate, PlateLetter FROM tblWeighLog ORDER BY Seq"_s));
        QStringList rows;
        while (log.next())
            rows.append(u"%1:%2:%3"_s.arg(log.value(0).toString(), log.value(1).toString(), log.value(2).toString()));
        // Each entry is Weighing:Plate:PlateLetter. The start row (0) has plate 0 and no letter;
        // the first weighing (1) and the empty weight (3) carry their letters.
        QCOMPARE(rows, (QStringList{u"0:0:"_s, u"1:1234567:ب"_s, u"3:7654321:ج"_s}));

        // A row of the kind written before the letter was kept: sealed without it.
        QVERIFY(log.exec(u"SELECT Seq, Mac FROM tblWeighLog ORDER BY Seq DESC LIMIT 1"_s) && log.next());
        const qint64 oldSeq = log.value(0).toLongLong() + 1;
        const QString previous = log.value(1).toString();
        log.finish();
        // The weighLogFields values for a first weighing of this ticket, sealed without a letter.
        const QVariantList values{oldSeq, u"2026-01-01T08:10:00.000Z"_s, u"1405/09/22"_s, u"08:10:00"_s, 3,
                                  u"علي"_s, u"station"_s, id, 0, int(Journal::Weighing::First), 1234567, 38240, 0,
                                  u"profile 1"_s, QByteArray("+038240\r"), QString()};
        QStringList names = Journal::weighLogFields();
        names << u"PrevMac"_s << u"Mac"_s;
        log.prepare(u"INSERT INTO tblWeighLog (%1) VALUES (%2)"_s.arg(names.join(u", "_s),
                                                                     QStringList(names.size(), u"?"_s).join(u", "_s)));
        for (const QVariant &value : values)
            log.addBindValue(value);
        log.addBindValue(previous);
        log.addBindValue(Seal::mac(Seal::installationKey(), previous, values));
        QVERIFY2(log.exec(), qPrintable(log.lastQuery()));
        log.finish();

        if (!sql.isEmpty())
            tamper(QString(sql).replace(u"%1"_s, u"2"_s).replace(u"%2"_s, QString::number(oldSeq)));
        const Verify::Report report = verify();
        QVERIFY2(report.clean() == clean, qPrintable(report.summary()));
        if (!clean)
            QVERIFY(kinds(report).contains(Verify::Finding::Kind::Changed));
        // The printed check code of a ticket weighed with its letter still checks.
        if (clean) {
            // Only the clean case goes on: the ticket gets its second weighing, and its printed
            // code must match.
            QVERIFY(addSecond(id, 14620));
            QSqlDatabase handle = database();
            const QString code = Journal::ticketSeal(handle, id)->checkCode;
            QVERIFY(Verify::checkCode(handle, std::optional(Seal::installationKey()), id, code).matches);
        }
    }

    // After a lost key, an honest code printed before it is "not checkable", never "changed".
    void aLostKeyLeavesEarlierCodesUncheckable()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const qint64 id = addTicket(1234567, 38240);
        QVERIFY(addSecond(id, 14620));
        QSqlDatabase handle = database();
        const QString code = Journal::ticketSeal(handle, id)->checkCode;
        const QByteArray held = Seal::installationKey();
        // The guard puts the held key back even when a check below fails and returns early.
        const auto restore = qScopeGuard([&] { Seal::setInstallationKey(held); });
        // A different key of the same length stands in from here on.
        Seal::setInstallationKey(QByteArray(Seal::KeyBytes, 'n'));
        // The switch of keys is recorded in the log, as at startup.
        QVERIFY(Journal::markKeyReplaced(handle).ok());
        // The key is derived from the database through authorityOf, not taken from the
        // installation.
        const Verify::CodeCheck check = Verify::checkCode(handle, Seal::authorityOf(handle), id, code);
        QVERIFY(!check.matches);
        QVERIFY(!check.checkable);
        // The text is the fixed not-checkable template, filled with the code and the Seq of the
        // ticket's second weighing.
        QCOMPARE(check.text, Texts::Store::CodeNotCheckable.str().arg(code).arg(Journal::ticketSeal(handle, id)->secondSeq));
    }

    void theCommandLineVerifies()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const qint64 id = addTicket(1234567, 38240);
        QVERIFY(addSecond(id, 14620));
        // The handle lives only inside the lambda, so none stays open when closeAll runs.
        const QString code = [&] {
            QSqlDatabase handle = database();
            return Journal::ticketSeal(handle, id)->checkCode;
        }();
        Store::closeAll();
        // Starts the program's binary without display settings and waits up to 60 seconds. It
        // hands back the exit code and, if out is given, the standard output.
        auto run = [&](const QStringList &arguments, QString *out = nullptr) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove(u"DISPLAY"_s);
            environment.remove(u"QT_QPA_PLATFORM"_s);
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(WEIGHBRIDGE_BINARY), arguments);
            process.waitForFinished(60000);
            if (out)
                *out = QString::fromUtf8(process.readAllStandardOutput());
            return process.exitCode();
        };
        const QStringList verify{u"--home"_s, home.path(), u"--verify"_s};
        const QStringList ticket{u"--ticket"_s, QString::number(id), u"--code"_s};
        QString out;
        // Exit code 0 for a clean database, with the fixed no-findings text in the output.
        QCOMPARE(run(verify, &out), 0);
        QVERIFY(out.contains(u"مغايرتي يافت نشد"_s));
        // A clean check under a key this account reads says what it cannot prove.
        QVERIFY2(out.contains(Texts::Store::SealedByOwnKey.str()), qPrintable(out));
        // A matching code gives 0 and a wrong one gives 1.
        QCOMPARE(run(verify + ticket + QStringList{code}), 0);
        QCOMPARE(run(verify + ticket + QStringList{u"12345678"_s}), 1);
        tamper(u"UPDATE tblMain SET Firstw = 39240"_s);
        Store::closeAll();
        // After tampering the exit code is 1, and the output names the ticket and its new first
        // weight.
        QCOMPARE(run(verify, &out), 1);
        QVERIFY2(out.contains(u"قبض %1: توزين اول ثبت شده با وزن 39240 تاريخ"_s.arg(id)), qPrintable(out));
        // A home with no database behind it gives 2.
        QCOMPARE(run({u"--home"_s, home.path() + u"/nothing"_s, u"--verify"_s}), 2);

        // Without the key a code cannot be told from a forged one: "cannot check", never "matches".
        tamper(u"UPDATE tblWeighLog SET Weight = 24620 WHERE Weighing = 2"_s);
        Store::closeAll();
        // The key file is moved away so that the program runs without it.
        QVERIFY(QFile::rename(home.path() + u"/Data/seal.key"_s, home.path() + u"/Data/seal.key.away"_s));
        QCOMPARE(run(verify + ticket + QStringList{code}, &out), 2);
        QVERIFY2(!out.contains(u"مي خواند"_s), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TstJournal)
#include "tst_journal.moc"
