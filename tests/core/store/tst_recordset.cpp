/*
 * Exercises the RecordSet cursor over the business connection, and the RecordSetModel that
 * presents it, as Qt Test slots. Each slot builds a fresh TestHome store and seeds rows with
 * recursive-CTE inserts through exec. It then opens a RecordSet on a SqlText select and checks
 * navigation, case-insensitive column reads, keyed edits, failure kinds and incremental fetching.
 * The window tests walk a RecordSetModel over the rows and compare each row with a plain QSqlQuery
 * of the same select, while capping how many rows the RecordSet holds. Cases that lose the
 * database or clear the seal key restore it through a returned callback before their final checks.
 */
#include "core/station/startup.h"
#include "core/store/connection.h"
#include "core/store/recordset.h"
#include "core/store/recordsetmodel.h"
#include "core/store/schema.h"
#include "testsupport.h"

#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

// Registers SqlText as a meta-type so the _data slots can put it in a QTest column and the tests
// can read it back with QFETCH.
Q_DECLARE_METATYPE(SqlText)

namespace {

// Tickets 1..count with first weights 1..count.
void addTickets(int count)
{
    // The CTE yields k = 1..count, so count 3 inserts Khodroid 1000001..1000003 with Firstw 1..3,
    // all dated 14030101 with Secendw 0. The window tests rely on ids then running 1..count in a
    // fresh store: in id-descending order over 1000 rows, row 800 is id 200.
    exec(u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
         "INSERT INTO tblMain (Tarikh, Khodroid, Firstw, Secendw) SELECT 14030101, 1000000 + k, k, 0 FROM n"_s.arg(count));
}

} // namespace

class TstRecordSet : public QObject
{
    Q_OBJECT

private:
    // Every slot reads and writes through this connection text; only the missing-database case
    // opens a different one.
    QString db() const { return Startup::businessConnection(); }

    // Appends one row through the add buffer and writes it. QVERIFY here returns only from this
    // helper, so the caller keeps running after a recorded failure.
    void addGoods(RecordSet &goods, int code, const QString &name)
    {
        goods.addNew();
        QVERIFY(goods.setValue(u"kalaCode", code));
        QVERIFY(goods.setValue(u"KALANAME", name));
        QVERIFY2(goods.update(), qPrintable(goods.errorString()));
    }

private Q_SLOTS:
    // Fixed text passes through unchanged, spaces included, and each number is appended as its
    // decimal digits.
    void sqlTextAppendsOnlyDigits()
    {
        QCOMPARE(SqlText("select * from QrMain  where ID=", 42, "   order  by  id desc  ").toString(),
                 u"select * from QrMain  where ID=42   order  by  id desc  "_s);
        SqlText recall("select * from TblMain where Khodroid=");
        // Text and numbers may alternate in any order; the result is their plain concatenation,
        // and the string "0" is appended as given.
        recall << 1234567 << " and Tarikh=" << 14030105 << " and Compelet=" << "0";
        QCOMPARE(recall.toString(), u"select * from TblMain where Khodroid=1234567 and Tarikh=14030105 and Compelet=0"_s);
        // The qint64 overload keeps the minus sign of a negative value.
        QCOMPARE(SqlText("select * from tblkarbar where karbarid=", qint64(-3)).toString(),
                 u"select * from tblkarbar where karbarid=-3"_s);
    }

    void readsColumnsWithoutRegardToCase()
    {
        TestHome home;
        QVERIFY(home.prepare());
        RecordSet goods;
        // kalaCode 0 matches the one reserved row of a fresh store, which has kalaid 1 and
        // kalaname "-".
        QVERIFY(goods.open(db(), SqlText("select * from tblkala where kalaCode = ", 0)));
        QVERIFY(!goods.isEmpty());
        for (const char16_t *name : {u"kalaid", u"Kalaid", u"KalaID", u"KALAID"})
            QCOMPARE(goods.value(name).toInt(), 1);
        QCOMPARE(goods.text(u"kalaname"), u"-"_s);
        // A column that is not there, and a null column, read as empty.
        QVERIFY(!goods.value(u"nosuchcolumn").isValid());
        QVERIFY(!goods.field(u"nosuchcolumn"));
        QVERIFY(goods.errorString().contains(u"nosuchcolumn"_s));
        // Ghaymat is cleared in every row; refresh re-runs the select so the already open
        // RecordSet sees the NULL.
        exec(u"UPDATE tblkala SET Ghaymat = NULL"_s);
        QVERIFY(goods.refresh());
        // A NULL column reads three ways: an invalid QVariant from value, an empty QString from
        // text and 0.0 from number.
        QVERIFY(!goods.value(u"Ghaymat").isValid());
        QCOMPARE(goods.text(u"Ghaymat"), QString());
        QCOMPARE(goods.number(u"Ghaymat"), 0.0);
    }

    void movesAndCounts()
    {
        TestHome home;
        QVERIFY(home.prepare());
        RecordSet goods;
        QVERIFY(goods.open(db(), SqlText("select * from tblkala  order by kalacode ")));
        for (int code = 1; code <= 3; ++code)
            addGoods(goods, code, u"کالا %1"_s.arg(code));
        // After refresh the position is back at 0 and the count is 4: the reserved code-0 row plus
        // codes 1..3.
        QVERIFY(goods.refresh());
        QCOMPARE(goods.position(), 0);
        QCOMPARE(goods.recordCount(), 4);
        QVERIFY(goods.moveLast());
        QCOMPARE(goods.value(u"kalaCode").toInt(), 3);
        // Stepping past the last row fails and leaves no current row, so value reads invalid
        // instead of keeping code 3.
        QVERIFY(!goods.moveNext());
        QVERIFY(!goods.hasCurrent());
        QVERIFY(!goods.value(u"kalaCode").isValid());
        // moveFirst recovers from the off-end state; in kalacode order, row 1 is code 1 and row 0
        // is code 0.
        QVERIFY(goods.moveFirst());
        QVERIFY(goods.moveNext());
        QCOMPARE(goods.value(u"kalaCode").toInt(), 1);
        QVERIFY(goods.movePrevious());
        QCOMPARE(goods.value(u"kalaCode").toInt(), 0);

        // An empty result is empty, counts zero, has no current row and refuses moveFirst.
        RecordSet none;
        QVERIFY(none.open(db(), SqlText("select * from tblkala where kalaCode = ", 99)));
        QVERIFY(none.isEmpty());
        QCOMPARE(none.recordCount(), 0);
        QVERIFY(!none.hasCurrent());
        QVERIFY(!none.moveFirst());
    }

    void addChangeAndDeleteByKey()
    {
        TestHome home;
        QVERIFY(home.prepare());
        RecordSet goods;
        QVERIFY(goods.open(db(), SqlText("select * from tblkala  order by kalacode ")));
        addGoods(goods, 7, u"گندم"_s);
        // The store assigns the key and the new row is current.
        const int key = goods.value(u"kalaid").toInt();
        QVERIFY(key > 1);
        QCOMPARE(goods.text(u"kalaname"), u"گندم"_s);
        QCOMPARE(goods.number(u"Ghaymat"), 0.0); // the column's default, read back

        QVERIFY(goods.setValue(u"kalaname", u"جو"_s));
        QVERIFY(goods.update());
        // A second RecordSet opened by key shows that the change reached the table and not only
        // goods' buffer.
        RecordSet check;
        QVERIFY(check.open(db(), SqlText("select * from tblkala where kalaid = ", key)));
        QCOMPARE(check.text(u"kalaname"), u"جو"_s);

        // A quote in a value is data, not SQL.
        QVERIFY(goods.setValue(u"kalaname", u"x'); DROP TABLE tblkala; --"_s));
        QVERIFY(goods.update());
        // The refreshed read must return the exact text; the later refresh of goods also shows
        // that tblkala is still there.
        QVERIFY(check.refresh());
        QCOMPARE(check.text(u"kalaname"), u"x'); DROP TABLE tblkala; --"_s);

        // Deleting through check leaves it with no current row; after refresh, check is empty and
        // goods holds only the reserved row.
        QVERIFY(check.deleteCurrent());
        QVERIFY(!check.hasCurrent());
        QVERIFY(check.refresh());
        QVERIFY(check.isEmpty());
        QVERIFY(goods.refresh());
        QCOMPARE(goods.recordCount(), 1); // the reserved row stays
    }

    void writesThroughTheFixedWeightView()
    {
        TestHome home;
        QVERIFY(home.prepare());
        RecordSet fixed;
        // QrFixWeight is empty in a fresh store; an insert through this view must be stored and
        // read back with id 1.
        QVERIFY(fixed.open(db(), SqlText("select * from QrFixWeight order by id ")));
        QVERIFY(fixed.isEmpty());
        fixed.addNew();
        QVERIFY(fixed.setValue(u"PelakID", 1234567));
        QVERIFY(fixed.setValue(u"EmptyWeight", 14250));
        QVERIFY(fixed.setValue(u"EmptyDate", u"1403/01/05"_s));
        QVERIFY(fixed.setValue(u"EmptyTime", u"10:20:30"_s));
        QVERIFY2(fixed.update(), qPrintable(fixed.errorString()));
        QCOMPARE(fixed.value(u"id").toInt(), 1);

        RecordSet byPlate;
        // A second RecordSet filtered on PelakID finds the same row, changes it in place and
        // deletes it; the first RecordSet sees this only after its refresh.
        QVERIFY(byPlate.open(db(), SqlText("select * from QrFixWeight where   PelakID=", 1234567)));
        QCOMPARE(byPlate.value(u"EmptyWeight").toInt(), 14250);
        QVERIFY(byPlate.setValue(u"EmptyWeight", 15000));
        QVERIFY(byPlate.update());
        QCOMPARE(byPlate.value(u"EmptyWeight").toInt(), 15000);
        QVERIFY(byPlate.deleteCurrent());
        QVERIFY(fixed.refresh());
        QVERIFY(fixed.isEmpty());
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("kind"); // RecordSet::Failure
        // The Failure kinds are stored as int so the column needs no enum meta-type;
        // failuresAreReported casts failure() the same way before QTEST compares them.
        const int other = int(RecordSet::Failure::Other);
        const int unreachable = int(RecordSet::Failure::Unreachable);
        // Each row names a branch of failuresAreReported and the kind it must report; only a
        // missing or lost database and a cleared seal key expect a kind other than Other.
        QTest::newRow("bad sql") << u"sql"_s << other;
        QTest::newRow("missing database") << u"file"_s << unreachable;
        QTest::newRow("write to the ticket list view") << u"view"_s << other;
        QTest::newRow("unknown column") << u"column"_s << other;
        QTest::newRow("writing the key") << u"key"_s << other;
        QTest::newRow("change without a row") << u"norow"_s << other;
        QTest::newRow("read, database lost") << u"lost read"_s << unreachable;
        QTest::newRow("write, database lost since the read") << u"lost write"_s << unreachable;
        QTest::newRow("write without a sealing key") << u"no key"_s << int(RecordSet::Failure::NoSealKey);
    }

    void failuresAreReported()
    {
        QFETCH(QString, what);
        TestHome home;
        QVERIFY(home.prepare());
        RecordSet rs;
        // failed records whether the step under test returned false; the shared checks at the end
        // then require an error text and the expected kind.
        bool failed = false;
        if (what == u"sql") {
            failed = !rs.open(db(), SqlText("select * from NoSuchTable"));
        } else if (what == u"file") {
            // Opening a path that does not exist must fail as Unreachable and must not create the
            // file.
            failed = !rs.open(Store::connectionText(home.path() + u"/Data/missing.mdb"_s), SqlText("select * from tblkala"));
            QVERIFY(!QFile::exists(home.path() + u"/Data/missing.mdb"_s));
        } else if (what == u"view") {
            // QrMain is the ticket list view; an insert through it must fail as Other, unlike
            // QrFixWeight above.
            QVERIFY(rs.open(db(), SqlText("select * from QrMain  order  by  id desc")));
            rs.addNew();
            QVERIFY(rs.setValue(u"Firstw", 1));
            failed = !rs.update();
        } else if (what == u"column") {
            QVERIFY(rs.open(db(), SqlText("select * from tblkala")));
            failed = !rs.setValue(u"nosuch", 1);
        } else if (what == u"key") {
            QVERIFY(rs.open(db(), SqlText("select * from tblkala")));
            // The buffer accepts a new key value; only update refuses to write it.
            QVERIFY(rs.setValue(u"KALAID", 99));
            failed = !rs.update();
        } else if (what == u"norow") {
            // kalaCode 5 matches no row in a fresh store, so either setValue or update may be the
            // call that fails.
            QVERIFY(rs.open(db(), SqlText("select * from tblkala where kalaCode = ", 5)));
            failed = !rs.setValue(u"kalaname", u"x"_s) || !rs.update();
        } else if (what == u"lost read") {
            // loseTheDatabase returns a callback that brings the database back; it runs right
            // after the open so the store is whole again for the checks below.
            const auto bringBack = loseTheDatabase();
            failed = !rs.open(db(), SqlText("select * from tblkala"));
            bringBack();
        } else if (what == u"lost write" || what == u"no key") {
            QVERIFY(rs.open(db(), SqlText("select * from tblkala where kalaCode = ", 0)));
            QVERIFY(rs.setValue(u"kalaname", u"x"_s));
            // The key is saved so the no-key case can clear it and then restore it. Both write
            // cases end with the same kind of callback, called bringBack.
            const QByteArray key = Seal::installationKey();
            const auto bringBack = what == u"no key" ? std::function<void()>([key] { Seal::setInstallationKey(key); })
                                                      : loseTheDatabase();
            if (what == u"no key")
                Seal::setInstallationKey({});
            failed = !rs.update();
            bringBack();
            // After either failed write the row still holds its seeded "-", so a refused update
            // leaves nothing half-written.
            QCOMPARE(scalar(u"SELECT kalaname FROM tblkala WHERE kalaCode = 0"_s).toString(), u"-"_s);
        }
        QVERIFY(failed);
        QVERIFY(!rs.errorString().isEmpty());
        QTEST(int(rs.failure()), "kind");
    }

    void userKeysStayWithinAByte()
    {
        TestHome home;
        QVERIFY(home.prepare());
        // Fills karbarid 1..255, leaving no free key within a byte.
        exec(u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 255) "
             "INSERT INTO tblkarbar (karbarid, karbarname) SELECT k, 'u' || k FROM n"_s);
        RecordSet users;
        QVERIFY(users.open(db(), SqlText("select * from tblkarbar")));
        users.addNew();
        QVERIFY(users.setValue(u"karbarname", u"one too many"_s));
        // With all 255 keys taken, the insert fails with Schema's no-free-key message.
        QVERIFY(!users.update());
        QCOMPARE(users.errorString(), Schema::noFreeKeyMessage());

        // A freed key is handed out again, the lowest first.
        exec(u"DELETE FROM tblkarbar WHERE karbarid IN (17, 200)"_s);
        users.addNew();
        QVERIFY(users.setValue(u"karbarname", u"again"_s));
        QVERIFY(users.update());
        // Deleting 17 and 200 frees two keys, and the next insert gets the lower one, 17.
        QCOMPARE(users.value(u"karbarid").toInt(), 17);
        // The engine refuses a larger key even when the program is bypassed.
        QSqlQuery query(Store::database(db(), nullptr));
        // The raw query runs on the same connection but outside RecordSet, so only the schema can
        // refuse 256.
        QVERIFY(!query.exec(u"INSERT INTO tblkarbar (karbarid, karbarname) VALUES (256, 'x')"_s));
    }

    // Rows not yet read survive other statements on the same connection, and come
    // each once, whichever engine keeps them.
    void unreadRowsOutliveOtherStatements()
    {
        TestHome home;
        QVERIFY(home.prepare());
        exec(u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1000) "
             "INSERT INTO tblMain (Tarikh, Khodroid) SELECT 14030101, 1000000 + k FROM n"_s);
        RecordSet tickets;
        QVERIFY(tickets.open(db(), SqlText("select * from TblMain ")));
        // Opening fetches only part of the 1000 rows, leaving the rest unread for the checks
        // below.
        QVERIFY(tickets.fetchedCount() < 1000);
        RecordSet other;
        // Another select and an UPDATE run on the same connection while tickets still has rows
        // unread.
        QVERIFY(other.open(db(), SqlText("select * from tblkala order by kalaname")));
        exec(u"UPDATE tblMain SET Firstw = 5 WHERE id = 999"_s);
        QSet<qint64> plates;
        // Walking to the end fetches the rest; 1000 distinct Khodroid values show that no row was
        // lost or repeated.
        for (bool more = tickets.moveFirst(); more; more = tickets.moveNext())
            plates.insert(tickets.value(u"Khodroid").toLongLong());
        QCOMPARE(tickets.fetchedCount(), 1000);
        QCOMPARE(plates.size(), 1000);
    }

    // Every row read so far deleted, then the next one asked for: the reading goes on
    // after the last row read, whatever became of it.
    void readingGoesOnAfterEveryReadRowIsDeleted()
    {
        TestHome home;
        QVERIFY(home.prepare());
        exec(u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 300) "
             "INSERT INTO tblMain (Tarikh, Khodroid) SELECT 14030101, 1000000 + k FROM n"_s);
        RecordSet tickets;
        QVERIFY(tickets.open(db(), SqlText("select * from TblMain ")));
        // Tops the read rows up to exactly 256, whatever count the open itself fetched.
        tickets.fetchMore(256 - tickets.fetchedCount());
        QCOMPARE(tickets.fetchedCount(), 256);
        // Deleting the first row 256 times removes every row read so far.
        for (int i = 0; i < 256; ++i) {
            QVERIFY(tickets.moveFirst());
            QVERIFY2(tickets.deleteCurrent(), qPrintable(tickets.errorString()));
        }
        QSet<qint64> plates;
        for (bool more = tickets.moveFirst(); more; more = tickets.moveNext())
            plates.insert(tickets.value(u"Khodroid").toLongLong());
        // 300 − 256 = 44 rows remain, and the last seeded one, Khodroid 1000300, must be among
        // them.
        QCOMPARE(plates.size(), 44);
        QVERIFY(plates.contains(1000300));
    }

    void addingToALargeResultReadsNoMoreOfIt()
    {
        TestHome home;
        QVERIFY(home.prepare());
        exec(u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1000) "
             "INSERT INTO tblMain (Tarikh, Khodroid) SELECT 14030101, 1000000 + k FROM n"_s);
        RecordSet tickets;
        QVERIFY(tickets.open(db(), SqlText("select * from TblMain ")));
        const int fetched = tickets.fetchedCount();
        QVERIFY(fetched < 1000);
        tickets.addNew();
        QVERIFY(tickets.setValue(u"Khodroid", 7654321));
        QVERIFY2(tickets.update(), qPrintable(tickets.errorString()));
        // The new row is added to the rows held, so the count grows by exactly one and no more of
        // the result is read; its id 1001 follows the 1000 seeded rows.
        QCOMPARE(tickets.fetchedCount(), fetched + 1);
        QCOMPARE(tickets.value(u"Khodroid").toInt(), 7654321);
        QCOMPARE(tickets.value(u"id").toInt(), 1001);
        QVERIFY(tickets.refresh());
        // Only a refresh counts the whole result: 1001 rows.
        QCOMPARE(tickets.recordCount(), 1001);
    }

    void modelFetchesAsTheViewScrolls()
    {
        TestHome home;
        QVERIFY(home.prepare());
        exec(u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1000) "
             "INSERT INTO tblMain (Tarikh, Khodroid, Firstw, Secendw) SELECT 14030101, 1000000 + k, k, 0 FROM n"_s);
        RecordSet list;
        QVERIFY(list.open(db(), SqlText("select * from QrMain  order  by  id desc")));
        // Each pair maps a column to its header; the second element is what headerData returns.
        RecordSetModel model(&list, {{u"ID"_s, u"سريال"_s}, {u"Firstw"_s, u"توزين اول"_s}});
        QVERIFY(model.rowCount() < 1000);
        QVERIFY(model.canFetchMore({}));
        // In id-descending order row 0 is id 1000, and the first page leaves rows still to fetch.
        QCOMPARE(model.index(0, 0).data().toInt(), 1000);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), u"توزين اول"_s);
        // Fetching until canFetchMore is false yields all 1000 rows; the last one has Firstw 1.
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(model.index(999, 1).data().toInt(), 1);

        // Choosing a row makes it current; deleting it removes it from the model.
        QVERIFY(list.moveTo(10));
        // In id-descending order, position 10 is 1000 − 10 = 990.
        QCOMPARE(list.value(u"id").toInt(), 990);
        RecordSet main;
        // The row is deleted through a separate RecordSet on tblMain; list learns of it only on
        // refresh, which resets the model exactly once.
        QVERIFY(main.open(db(), SqlText("select * from tblMain  where id=", list.value(u"id").toInt())));
        QVERIFY2(main.deleteCurrent(), qPrintable(main.errorString()));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY(list.refresh());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(list.recordCount(), 999);

        // nameList shows the pelak column and binds ID. Row 0 binds id 1000 and shows 1001000, the
        // Khodroid value this seed stored for id 1000.
        const auto names = std::unique_ptr<RecordSetModel>(RecordSetModel::nameList(&list, u"pelak"_s, u"ID"_s));
        QCOMPARE(names->index(0, 0).data(RecordSetModel::BoundValueRole).toInt(), 1000);
        QCOMPARE(names->index(0, 0).data().toInt(), 1001000);
    }

    // A window reads the same rows, in the same order, as reading the whole select,
    // whichever way it is walked, while holding no more than its pages.
    void windowShowsEveryRowHoldingFew_data()
    {
        QTest::addColumn<SqlText>("select");
        QTest::newRow("newest first") << SqlText("select * from QrMain  order  by  id desc");
        QTest::newRow("oldest first") << SqlText("select * from QrMain order by ID");
        // Of the 1300 seeded rows, Firstw > 300 keeps 1000; the next row keeps 5 and the last
        // keeps none.
        QTest::newRow("filtered") << SqlText("select * from QrMain  where Firstw > 300   order  by  id desc  ");
        QTest::newRow("fewer than a page") << SqlText("select * from QrMain where Firstw <= 5 order by id asc");
        QTest::newRow("nothing") << SqlText("select * from QrMain where Firstw < 0 order by id desc");
    }

    void windowShowsEveryRowHoldingFew()
    {
        QFETCH(SqlText, select);
        TestHome home;
        QVERIFY(home.prepare());
        // Not a whole number of pages, so the last one is short.
        addTickets(1300);
        QList<int> expected;
        {
            // The expected ids come from a plain query over the whole select; the scope ends that
            // query before the window opens.
            QSqlQuery all(Store::database(db(), nullptr));
            QVERIFY(all.exec(select.toString()));
            while (all.next())
                expected.append(all.value(u"id"_s).toInt());
        }

        RecordSet list;
        QVERIFY2(list.openWindow(db(), select), qPrintable(list.errorString()));
        RecordSetModel model(&list, {{u"ID"_s, u"سريال"_s}});
        // Counted at once, so a scroll bar is right before any scrolling.
        QCOMPARE(model.rowCount(), int(expected.size()));
        QCOMPARE(list.recordCount(), int(expected.size()));
        // The window counts every row when it opens, so there is never anything to fetch.
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(list.hasCurrent(), !expected.isEmpty());

        // The budget is kWindowPages full pages plus one row.
        const int budget = RecordSet::kWindowPages * RecordSet::kWindowPageRows + 1;
        int mostHeld = 0;
        // Compares each model row with the plain query's id and records the most rows the
        // RecordSet held at any point.
        auto check = [&](int row) {
            QCOMPARE(model.index(row, 0).data().toInt(), expected.at(row));
            mostHeld = qMax(mostHeld, list.heldRowCount());
        };
        // To the end and back, then jumps that land between pages read before.
        for (int row = 0; row < expected.size(); ++row)
            check(row);
        for (int row = int(expected.size()) - 1; row >= 0; --row)
            check(row);
        QVERIFY(list.refresh());
        // Rows outside the result are skipped, so the short and empty cases share the same list of
        // jumps.
        for (int row : {int(expected.size()) - 1, 700, 3, 520, 519, 900, 1})
            if (row >= 0 && row < expected.size())
                check(row);
        QVERIFY2(mostHeld <= budget, qPrintable(u"%1 rows held"_s.arg(mostHeld)));

        // With nothing selected there is no row to move to in either direction.
        if (expected.isEmpty()) {
            QVERIFY(!list.moveFirst());
            QVERIFY(!list.moveLast());
            return;
        }
        QVERIFY(list.moveLast());
        QCOMPARE(list.value(u"id").toInt(), expected.constLast());
        // The current row stays whole when the window moves away from it.
        check(0);
        QCOMPARE(list.value(u"id").toInt(), expected.constLast());
        // movePrevious from the last row may fail only when the result has a single row.
        QVERIFY(list.movePrevious() || expected.size() == 1);
        // Moving one past the end fails and clears the current row.
        QVERIFY(!list.moveTo(int(expected.size())));
        QVERIFY(!list.hasCurrent());
    }

    void windowNeedsAnOrderingColumn_data()
    {
        QTest::addColumn<SqlText>("select");
        // Each row breaks one condition for a window: no order by, two order columns, or an order
        // column that is not selected.
        QTest::newRow("no order") << SqlText("select * from QrMain");
        QTest::newRow("two columns") << SqlText("select * from QrMain order by Tarikh, id");
        QTest::newRow("column not selected") << SqlText("select Tarikh from QrMain order by id");
    }

    void windowNeedsAnOrderingColumn()
    {
        QFETCH(SqlText, select);
        TestHome home;
        QVERIFY(home.prepare());
        addTickets(3);
        RecordSet list;
        // A refused openWindow leaves an error text, no current row and a count of zero.
        QVERIFY(!list.openWindow(db(), select));
        QVERIFY(!list.errorString().isEmpty());
        QVERIFY(!list.hasCurrent());
        QCOMPARE(list.recordCount(), 0);
    }

    // Between reads the list holds no statement open, so a writer that will not wait
    // still saves.
    void windowLeavesWritersFree()
    {
        TestHome home;
        QVERIFY(home.prepare());
        addTickets(1000);
        RecordSet list;
        QVERIFY(list.openWindow(db(), SqlText("select * from QrMain  order  by  id desc")));
        RecordSetModel model(&list, {{u"ID"_s, u"سريال"_s}});
        // Visiting scattered rows makes the window read several pages before the writer starts.
        for (int row : {0, 300, 999, 500})
            QVERIFY(model.index(row, 0).data().isValid());
        QVERIFY(list.moveTo(400));

        const QString name = u"impatient writer"_s;
        {
            QString error;
            QSqlDatabase writer = Store::openNamed(db(), name, &error);
            QVERIFY2(writer.isOpen(), qPrintable(error));
            QSqlQuery query(writer);
            // The writer is set to give up on a lock almost at once: lock_timeout 1 on the server,
            // busy_timeout 0 otherwise. Its writes succeed only if the window holds no statement
            // open.
            QVERIFY(query.exec(onServer() ? u"SET lock_timeout = 1"_s : u"PRAGMA busy_timeout=0"_s));
            QVERIFY2(query.exec(u"UPDATE tblMain SET Secendw = 7 WHERE id = 600"_s), qPrintable(query.lastError().text()));
            QVERIFY2(query.exec(u"INSERT INTO tblMain (Tarikh, Khodroid) VALUES (14030102, 7654321)"_s),
                     qPrintable(query.lastError().text()));
        }
        // Removed only after the scope ends, once the QSqlDatabase and query copies are gone.
        QSqlDatabase::removeDatabase(name);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY(list.refresh());
        QCOMPARE(reset.count(), 1);
        // After the reset the new row, id 1001, sorts first, giving 1001 rows.
        QCOMPARE(model.rowCount(), 1001);
        QCOMPARE(model.index(0, 0).data().toInt(), 1001);
        QVERIFY(list.moveTo(401));
        // Id 600 sat at position 400 and the new row pushed it down one, to 401, where the
        // UPDATE's 7 reads back.
        QCOMPARE(list.value(u"id").toInt(), 600);
        QCOMPARE(list.value(u"Secendw").toInt(), 7);
    }

    // Editing, adding and deleting through a window, far from its first page.
    void windowEditsByKey()
    {
        TestHome home;
        QVERIFY(home.prepare());
        addTickets(1000);
        RecordSet list;
        QVERIFY(list.openWindow(db(), SqlText("select * from tblMain  order  by  id desc")));
        RecordSetModel model(&list, {{u"ID"_s, u"سريال"_s}, {u"Secendw"_s, u"توزين دوم"_s}});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        QVERIFY(list.moveTo(800));
        // In descending order over ids 1..1000, position 800 is id 1000 − 800 = 200.
        QCOMPARE(list.value(u"id").toInt(), 200);
        QVERIFY(list.setValue(u"Secendw", 4321));
        QVERIFY2(list.update(), qPrintable(list.errorString()));
        QCOMPARE(list.value(u"Secendw").toInt(), 4321);
        // A keyed update through the window emits exactly one dataChanged for the row.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.index(800, 1).data().toInt(), 4321);
        // Still right after the window went elsewhere and came back.
        QVERIFY(model.index(0, 0).data().isValid());
        QVERIFY(model.index(400, 0).data().isValid());
        QVERIFY(model.index(100, 0).data().isValid());
        QVERIFY(model.index(999, 0).data().isValid());
        QCOMPARE(model.index(800, 1).data().toInt(), 4321);

        // Deleting emits one rowsRemoved; the position stays at 800, which now holds the next id
        // down, 199.
        QVERIFY(list.deleteCurrent());
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 999);
        QCOMPARE(list.position(), 800);
        QCOMPARE(list.value(u"id").toInt(), 199);
        QCOMPARE(model.index(799, 0).data().toInt(), 201);
        QCOMPARE(model.index(800, 0).data().toInt(), 199);
        // The last row is still id 1 at 998, one below its old place.
        QCOMPARE(model.index(998, 0).data().toInt(), 1);
        QVERIFY(list.moveLast());
        QVERIFY(list.deleteCurrent());
        // Deleting the last row leaves nothing after it, so there is no current row and 998
        // remain.
        QVERIFY(!list.hasCurrent());
        QCOMPARE(list.recordCount(), 998);

        // A new row takes its place in the order and becomes current.
        list.addNew();
        QVERIFY(list.setValue(u"Khodroid", 7654321));
        QVERIFY2(list.update(), qPrintable(list.errorString()));
        QCOMPARE(list.recordCount(), 999);
        // Id 1001 is the highest, so the new row lands at position 0 of the descending order and
        // becomes current.
        QCOMPARE(list.position(), 0);
        QCOMPARE(list.value(u"id").toInt(), 1001);
        QCOMPARE(list.value(u"Khodroid").toInt(), 7654321);
        QCOMPARE(model.index(0, 0).data().toInt(), 1001);
    }
};

// Runs the slots under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TstRecordSet)
#include "tst_recordset.moc"
