/*
 * Exercises TicketBook against a real business database that TestHome prepares fresh for each
 * test, with a few master-data rows so tickets can point at real keys. Tickets are built with
 * ticketOf and written through save as one clerk. They are then read back through a second book or
 * checked with direct SQL on tblMain. The tests cover round trips, finding open tickets by plate
 * and day, completing a ticket with its second weighing, refusals by the rules, rows changed or
 * removed since they were read, and removal.
 */
#include "testsupport.h"
#include "core/tickets/ticket.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Tickets::Ticket;
using Tickets::TicketBook;
using Tickets::Weighing;

namespace {

// Actor id 7, which the saved row's Karbarid column must hold.
const Journal::Actor clerk{7, u"clerk"_s, u"scale-1"_s};

void addMasterData()
{
    exec(u"INSERT INTO tblkala (kalaCode, kalaname) VALUES (11, 'گندم')"_s);
    exec(u"INSERT INTO tblmoshtari (moshtaricode, moshtariname) VALUES (21, 'شرکت الف')"_s);
    exec(u"INSERT INTO tblRanande (RanandeCode, RanandeName) VALUES (31, 'رضا احمدي')"_s);
    // The vehicle type carries the tariff 25000 that the saved row's Tarefe must show.
    exec(u"INSERT INTO tblkhodrotype (KhodroCode, KhodroName, TarefeTozin) VALUES (41, 'تريلي', 25000)"_s);
    exec(u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (51, 'تهران'), (52, 'اصفهان')"_s);
}

// Keys of the rows above (each table starts with its "-" row, key 1).
Ticket ticketOf(const QString &digits, const QString &letter, double first, double second, int32_t day = 14030105)
{
    Ticket t;
    // The day defaults to 14030105, the day openTickets is asked about, so these tickets count as
    // today's.
    t.day = day;
    t.plateDigits = digits;
    t.plateLetter = letter;
    t.keys = {2, 2, 2, 2, 2, 3};
    // A zero weight leaves that weighing unset, e.g. ticketOf(..., 14120, 0) gives a ticket with
    // only its first weighing.
    if (first != 0)
        t.first = {first, WeightTaking::ReadStable, u"1403/01/05"_s, u"08:10:00"_s, {"frame-1", u"profile"_s}};
    if (second != 0)
        t.second = {second, WeightTaking::Typed, u"1403/01/05"_s, u"09:30:00"_s, {}};
    return t;
}

Ticket stored(TicketBook &book, const Ticket &ticket)
{
    // A failed save is only logged and gives a default Ticket, so the caller carries on and fails
    // on its own checks.
    auto saved = book.save(ticket, clerk);
    if (!saved)
        qWarning("save: %s", qPrintable(saved.failure().logText()));
    return saved ? *saved : Ticket{};
}

} // namespace

// Tickets read and written through the store on a real database.
class TstTicketBook : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QString m_db;

private Q_SLOTS:
    void init()
    {
        // A new home for each test, so every test starts with an empty tblMain and only the master
        // data above.
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        addMasterData();
        m_db = Startup::businessConnection();
    }

    // Releases the home after each test so the next init prepares a new one.
    void cleanup() { m_home.reset(); }

    // What a save writes comes back as it was given, with the row's own columns.
    void addAndReadBack_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("storedLetter");
        QTest::addColumn<int>("complete");
        QTest::addColumn<double>("net");
        // The letter is stored trimmed (" ب " reads back as "ب") and a missing letter as "-"; net
        // is the difference whichever weighing is heavier, e.g. 38240 and 14120 give 24120 either
        // way, and 0 while a weighing is missing.
        QTest::newRow("first weighing only") << 14120.0 << 0.0 << u" ب "_s << u"ب"_s << 0 << 0.0;
        QTest::newRow("loaded first") << 38240.0 << 14120.0 << u"ي"_s << u"ي"_s << 1 << 24120.0;
        QTest::newRow("empty first") << 14120.0 << 38240.0 << u"الف"_s << u"الف"_s << 1 << 24120.0;
        QTest::newRow("equal weighings") << 14120.0 << 14120.0 << u"ج"_s << u"ج"_s << 1 << 0.0;
        QTest::newRow("second weighing only, no letter") << 0.0 << 9000.0 << QString() << u"-"_s << 0 << 0.0;
    }

    void addAndReadBack()
    {
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(QString, letter);
        QFETCH(QString, storedLetter);
        QFETCH(int, complete);
        QFETCH(double, net);
        TicketBook book(m_db);
        const Ticket saved = stored(book, ticketOf(u"1234567"_s, letter, first, second));
        QVERIFY(saved.id > 0);
        QCOMPARE(saved.isComplete(), complete == 1);

        // A second book reads the row, so only what the database holds can answer.
        TicketBook other(m_db);
        const auto read = other.load(saved.id);
        QVERIFY(read);
        QCOMPARE(read->plateDigits, u"1234567"_s);
        QCOMPARE(read->plateLetter, storedLetter);
        QCOMPARE(read->day, 14030105);
        QCOMPARE(read->keys, (std::array<int32_t, Tickets::LookupCount>{2, 2, 2, 2, 2, 3}));
        QCOMPARE(read->first.kg, first);
        QCOMPARE(read->second.kg, second);
        QCOMPARE(read->first.date, first != 0 ? u"1403/01/05"_s : QString());
        QCOMPARE(read->second.time, second != 0 ? u"09:30:00"_s : QString());
        // An unset second weighing reads back as ReadStable.
        QCOMPARE(read->second.taking, second != 0 ? WeightTaking::Typed : WeightTaking::ReadStable);
        QCOMPARE(read->netWeight(), net);
        // Direct SQL checks columns the Ticket does not expose: the completion flag, the clerk's
        // id from the actor and the vehicle tariff.
        QCOMPARE(number(u"select Compelet from tblMain where id=%1"_s.arg(saved.id)), complete);
        QCOMPARE(number(u"select Karbarid from tblMain where id=%1"_s.arg(saved.id)), 7);
        QCOMPARE(number(u"select Tarefe from tblMain where id=%1"_s.arg(saved.id)), 25000);
        const auto printedNet = other.printedNetWeight(saved.id);
        QVERIFY(printedNet);
        QCOMPARE(*printedNet, net);
        // valueOr(-1) keeps a failed read apart from a real count of 0.
        QCOMPARE(other.printCount(saved.id).valueOr(-1), 0);
    }

    // Today's open tickets of the digits, whatever their letter; nothing else.
    void openTicketsOfAPlate()
    {
        TicketBook book(m_db);
        const int64_t a = stored(book, ticketOf(u"1234567"_s, u"ب"_s, 14120, 0)).id;
        const int64_t b = stored(book, ticketOf(u"1234567"_s, u"ج"_s, 15000, 0)).id;
        stored(book, ticketOf(u"1234567"_s, u"ب"_s, 14120, 38000));                 // complete
        stored(book, ticketOf(u"1234567"_s, u"ب"_s, 14120, 0, 14030104));           // yesterday
        stored(book, ticketOf(u"7654321"_s, u"ب"_s, 14120, 0));                     // other digits
        const auto open = book.openTickets(1234567, 14030105);
        QVERIFY(open);
        QCOMPARE(open->size(), 2);
        // The two open tickets come back in the order they were saved, a before b.
        QCOMPARE(open->at(0).id, a);
        QCOMPARE(open->at(1).id, b);
        QCOMPARE(open->at(1).plateLetter, u"ج"_s);
        QVERIFY(book.openTickets(1111111, 14030105)->isEmpty());
    }

    // The second weighing of a recalled ticket completes that row, not a new one.
    void secondWeighingCompletesTheTicket()
    {
        TicketBook book(m_db);
        stored(book, ticketOf(u"1234567"_s, u"ب"_s, 14120, 0));
        auto open = book.openTickets(1234567, 14030105);
        QVERIFY(open && open->size() == 1);
        Ticket ticket = open->first();
        // The recalled ticket keeps its id, so the save updates its row; the taking is
        // ReadUnstable so the stored column can be told from the default.
        ticket.second = Weighing::at(38240, WeightTaking::ReadUnstable, QDateTime::currentDateTime());
        const auto saved = book.save(ticket, clerk);
        QVERIFY2(saved, qPrintable(saved.ok() ? QString() : saved.failure().logText()));
        QCOMPARE(saved->id, ticket.id);
        QCOMPARE(number(u"select count(*) from tblMain"_s), 1);
        QCOMPARE(number(u"select Compelet from tblMain"_s), 1);
        QCOMPARE(number(u"select SecendwTaken from tblMain"_s), int(WeightTaking::ReadUnstable));
        QVERIFY(book.openTickets(1234567, 14030105)->isEmpty());
    }

    // The second weighing's column holds whole kilograms, as every stored ticket does.
    void secondWeightStoredWhole()
    {
        TicketBook book(m_db);
        const Ticket saved = stored(book, ticketOf(u"1234567"_s, u"ب"_s, 14120, 38240.6));
        // 38240.6 is rounded to 38241, not cut to 38240.
        QCOMPARE(number(u"select Secendw from tblMain where id=%1"_s.arg(saved.id)), 38241);
    }

    // Another station's change or removal since the read: nothing written, the
    // kind tells which; a change is written over by saving again.
    void changedOrGoneSinceRead_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<bool>("gone");
        QTest::newRow("changed") << u"UPDATE tblMain SET Firstw = 15000"_s << false;
        QTest::newRow("removed") << u"DELETE FROM tblMain"_s << true;
    }

    void changedOrGoneSinceRead()
    {
        QFETCH(QString, elsewhere);
        QFETCH(bool, gone);
        TicketBook book(m_db);
        stored(book, ticketOf(u"1234567"_s, u"ب"_s, 14120, 0));
        // Read before the other station's change, so the book holds the row as it was.
        Ticket ticket = book.openTickets(1234567, 14030105)->first();
        exec(elsewhere);
        ticket.second = Weighing::at(38240, WeightTaking::Typed, QDateTime::currentDateTime());
        const auto refused = book.save(ticket, clerk);
        QVERIFY(!refused);
        // Both cases share the Changed kind; gone() tells a removal apart.
        QCOMPARE(refused.failure().kind, Failure::Kind::Changed);
        QCOMPARE(TicketBook::gone(refused.failure()), gone);
        QVERIFY(!refused.failure().text.isEmpty());
        if (gone) {
            QCOMPARE(number(u"select count(*) from tblMain"_s), 0);
            return;
        }
        // The refused save wrote nothing: the second weight is still 0.
        QCOMPARE(number(u"select Secendw from tblMain"_s), 0);
        const auto again = book.save(ticket, clerk);
        QVERIFY2(again, qPrintable(again.ok() ? QString() : again.failure().logText()));
        // Saving the same ticket again succeeds and writes its first weight back over the other
        // station's 15000.
        QCOMPARE(number(u"select Firstw from tblMain"_s), 14120);
        QCOMPARE(number(u"select Secendw from tblMain"_s), 38240);
    }

    // A ticket the rules refuse is never written, whoever asks.
    void refused_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<int>("unchosen"); // family left at key 0, or -1
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::newRow("six digits") << u"123456"_s << -1 << 14120.0 << 0.0;
        QTest::newRow("leading zero") << u"0123456"_s << -1 << 14120.0 << 0.0;
        QTest::newRow("goods not chosen") << u"1234567"_s << 0 << 14120.0 << 0.0;
        QTest::newRow("destination not chosen") << u"1234567"_s << 5 << 14120.0 << 0.0;
        QTest::newRow("no weight") << u"1234567"_s << -1 << 0.0 << 0.0;
        QTest::newRow("below zero") << u"1234567"_s << -1 << 14120.0 << -20.0;
    }

    void refused()
    {
        QFETCH(QString, digits);
        QFETCH(int, unchosen);
        QFETCH(double, first);
        QFETCH(double, second);
        // Built without weights and given its weights directly, so a zero stays zero and a
        // negative weight reaches the rules.
        Ticket ticket = ticketOf(digits, u"ب"_s, 0, 0);
        ticket.first.kg = first;
        ticket.second.kg = second;
        // -1 leaves every key chosen; 0 and 5 clear the goods and destination keys that the rows'
        // names give.
        if (unchosen >= 0)
            ticket.keys[unchosen] = 0;
        TicketBook book(m_db);
        const auto saved = book.save(ticket, clerk);
        QVERIFY(!saved);
        QCOMPARE(saved.failure().kind, Failure::Kind::Refused);
        QVERIFY(!saved.failure().text.isEmpty());
        QCOMPARE(number(u"select count(*) from tblMain"_s), 0);
    }

    void remove()
    {
        TicketBook book(m_db);
        const int64_t id = stored(book, ticketOf(u"1234567"_s, u"ب"_s, 14120, 0)).id;
        const int64_t kept = stored(book, ticketOf(u"7654321"_s, u"ب"_s, 14120, 0)).id;
        QVERIFY(book.remove(id, clerk));
        QCOMPARE(number(u"select count(*) from tblMain"_s), 1);
        QCOMPARE(number(u"select id from tblMain"_s), kept);
        const auto read = book.load(id);
        QVERIFY(!read);
        QVERIFY(TicketBook::gone(read.failure()));
        // Removing a ticket already removed fails as gone, just as loading it does.
        const auto again = book.remove(id, clerk);
        QVERIFY(!again);
        QVERIFY(TicketBook::gone(again.failure()));
    }
};

QTEST_GUILESS_MAIN(TstTicketBook)
#include "tst_ticketbook.moc"
