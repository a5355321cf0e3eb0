/*
 * Drives RecordSet against the business database of a fresh test home. SqlText builds the query
 * text and open runs it. The set then moves over rows, reads columns by name in any letter case,
 * and writes added, changed and deleted rows back through update and deleteCurrent. The fresh home
 * holds one reserved goods row (code 0, key 1, name "-"), which several counts below include. The
 * last tests fill tables through recursive SQL to check the byte-sized user keys, fetching after
 * an insert, and RecordSetModel paging, resets and name lists.
 */
#include "app/startup.h"
#include "store/connection.h"
#include "store/recordset.h"
#include "store/recordsetmodel.h"
#include "store/schema.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

class TstRecordSet : public QObject
{
    Q_OBJECT

private:
    QString db() const { return Startup::businessConnection(); }

    // Appends one goods row and writes it at once; the added row stays current afterwards, which
    // addChangeAndDeleteByKey relies on.
    void addGoods(RecordSet &goods, int code, const QString &name)
    {
        goods.addNew();
        QVERIFY(goods.setValue(u"kalaCode", code));
        QVERIFY(goods.setValue(u"KALANAME", name));
        QVERIFY2(goods.update(), qPrintable(goods.errorString()));
    }

private Q_SLOTS:
    void sqlTextAppendsOnlyDigits()
    {
        // Numbers are written as their digits and the literal pieces are kept exactly, doubled and
        // trailing spaces included.
        QCOMPARE(SqlText("select * from QrMain  where ID=", 42, "   order  by  id desc  ").toString(),
                 u"select * from QrMain  where ID=42   order  by  id desc  "_s);
        SqlText recall("select * from TblMain where Khodroid=");
        // Streaming with << mixes text and numbers; the final "0" is text and is copied as it
        // stands.
        recall << 1234567 << " and Tarikh=" << 14030105 << " and Compelet=" << "0";
        QCOMPARE(recall.toString(), u"select * from TblMain where Khodroid=1234567 and Tarikh=14030105 and Compelet=0"_s);
        // A negative qint64 keeps its minus sign.
        QCOMPARE(SqlText("select * from tblkarbar where karbarid=", qint64(-3)).toString(),
                 u"select * from tblkarbar where karbarid=-3"_s);
    }

    void readsColumnsWithoutRegardToCase()
    {
        TestHome home;
        QVERIFY(home.prepare());
        RecordSet goods;
        QVERIFY(goods.open(db(), SqlText("select * from tblkala where kalaCode = ", 0)));
        QVERIFY(!goods.isEmpty());
        // Four spellings of the key column all reach the same value, the reserved row's key 1.
        for (const char16_t *name : {u"kalaid", u"Kalaid", u"KalaID", u"KALAID"})
            QCOMPARE(goods.value(name).toInt(), 1);
        QCOMPARE(goods.text(u"kalaname"), u"-"_s);
        // A column that is not there, and a null column, read as empty.
        QVERIFY(!goods.value(u"nosuchcolumn").isValid());
        QVERIFY(!goods.field(u"nosuchcolumn"));
        // A missing column leaves its name in errorString.
        QVERIFY(goods.errorString().contains(u"nosuchcolumn"_s));
        // Nulls every price, so the refreshed reserved row reads Ghaymat as a null column.
        exec(u"UPDATE tblkala SET Ghaymat = NULL"_s);
        QVERIFY(goods.refresh());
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
        QVERIFY(goods.refresh());
        // refresh leaves the set on its first row, at position 0.
        QCOMPARE(goods.position(), 0);
        // Four rows: the reserved code 0 plus codes 1 to 3, in kalacode order.
        QCOMPARE(goods.recordCount(), 4);
        QVERIFY(goods.moveLast());
        QCOMPARE(goods.value(u"kalaCode").toInt(), 3);
        // Moving past the last row fails and leaves no current row, so values read as invalid
        // until the next successful move.
        QVERIFY(!goods.moveNext());
        QVERIFY(!goods.hasCurrent());
        QVERIFY(!goods.value(u"kalaCode").isValid());
        // moveFirst lands on code 0, moveNext on 1, and movePrevious goes back to 0.
        QVERIFY(goods.moveFirst());
        QVERIFY(goods.moveNext());
        QCOMPARE(goods.value(u"kalaCode").toInt(), 1);
        QVERIFY(goods.movePrevious());
        QCOMPARE(goods.value(u"kalaCode").toInt(), 0);

        RecordSet none;
        // Code 99 matches nothing: the empty set has no current row and even moveFirst fails.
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
        // The reserved row holds key 1, so the key the store assigns is above it.
        QVERIFY(key > 1);
        QCOMPARE(goods.text(u"kalaname"), u"گندم"_s);
        QCOMPARE(goods.number(u"Ghaymat"), 0.0); // the column's default, read back

        QVERIFY(goods.setValue(u"kalaname", u"جو"_s));
        QVERIFY(goods.update());
        RecordSet check;
        // A second set read by key sees what update wrote through the first.
        QVERIFY(check.open(db(), SqlText("select * from tblkala where kalaid = ", key)));
        QCOMPARE(check.text(u"kalaname"), u"جو"_s);

        // A quote in a value is data, not SQL.
        QVERIFY(goods.setValue(u"kalaname", u"x'); DROP TABLE tblkala; --"_s));
        QVERIFY(goods.update());
        QVERIFY(check.refresh());
        QCOMPARE(check.text(u"kalaname"), u"x'); DROP TABLE tblkala; --"_s);

        // Deleting through the by-key set removes the row from the table, and the first set sees
        // it gone only after its own refresh.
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
        // The fixed-weight view is empty in a fresh home and takes inserts, updates and deletes
        // like a table; the first insert gets id 1.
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
        // The same row is found again by plate, changed and then deleted through this second set.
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
        QTest::newRow("bad sql") << u"sql"_s;
        QTest::newRow("missing database") << u"file"_s;
        QTest::newRow("write to the ticket list view") << u"view"_s;
        QTest::newRow("unknown column") << u"column"_s;
        QTest::newRow("writing the key") << u"key"_s;
        QTest::newRow("change without a row") << u"norow"_s;
    }

    void failuresAreReported()
    {
        QFETCH(QString, what);
        TestHome home;
        QVERIFY(home.prepare());
        RecordSet rs;
        bool failed = false;
        // Each branch records whether its step failed; every case must fail and leave an error
        // text.
        if (what == u"sql") {
            failed = !rs.open(db(), SqlText("select * from NoSuchTable"));
        } else if (what == u"file") {
            // Opening a database file that does not exist fails, and the file must not be created.
            failed = !rs.open(Store::connectionText(home.path() + u"/Data/missing.mdb"_s), SqlText("select * from tblkala"));
            QVERIFY(!QFile::exists(home.path() + u"/Data/missing.mdb"_s));
        } else if (what == u"view") {
            QVERIFY(rs.open(db(), SqlText("select * from QrMain  order  by  id desc")));
            rs.addNew();
            QVERIFY(rs.setValue(u"Firstw", 1));
            // The ticket list view takes no writes, so update is refused.
            failed = !rs.update();
        } else if (what == u"column") {
            QVERIFY(rs.open(db(), SqlText("select * from tblkala")));
            failed = !rs.setValue(u"nosuch", 1);
        } else if (what == u"key") {
            QVERIFY(rs.open(db(), SqlText("select * from tblkala")));
            // setValue accepts the key column; only update refuses it.
            QVERIFY(rs.setValue(u"KALAID", 99));
            failed = !rs.update();
        } else if (what == u"norow") {
            QVERIFY(rs.open(db(), SqlText("select * from tblkala where kalaCode = ", 5)));
            // Code 5 matches no row, so either setValue or update must refuse.
            failed = !rs.setValue(u"kalaname", u"x"_s) || !rs.update();
        }
        QVERIFY(failed);
        QVERIFY(!rs.errorString().isEmpty());
    }

    void userKeysStayWithinAByte()
    {
        TestHome home;
        QVERIFY(home.prepare());
        // Fills every key from 1 to 255 in one statement.
        exec(u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 255) "
             "INSERT INTO tblkarbar (karbarid, karbarname) SELECT k, 'u' || k FROM n"_s);
        RecordSet users;
        QVERIFY(users.open(db(), SqlText("select * from tblkarbar")));
        users.addNew();
        QVERIFY(users.setValue(u"karbarname", u"one too many"_s));
        // With all 255 keys taken, an added user without a key fails with the schema's own
        // message.
        QVERIFY(!users.update());
        QCOMPARE(users.errorString(), Schema::noFreeKeyMessage());

        // A freed key is handed out again, the lowest first.
        exec(u"DELETE FROM tblkarbar WHERE karbarid IN (17, 200)"_s);
        users.addNew();
        QVERIFY(users.setValue(u"karbarname", u"again"_s));
        QVERIFY(users.update());
        // With 17 and 200 freed, the lower one, 17, is handed out.
        QCOMPARE(users.value(u"karbarid").toInt(), 17);
        // The engine refuses a larger key even when the program is bypassed.
        QSqlQuery query(Store::database(db(), nullptr));
        // Key 256 is one past the byte range.
        QVERIFY(!query.exec(u"INSERT INTO tblkarbar (karbarid, karbarname) VALUES (256, 'x')"_s));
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
        // open has read only part of the 1000 rows.
        QVERIFY(fetched < 1000);
        tickets.addNew();
        QVERIFY(tickets.setValue(u"Khodroid", 7654321));
        QVERIFY(tickets.update());
        // Adding a row reads no more of the result: the fetched count grows by the new row alone,
        // which gets id 1001.
        QCOMPARE(tickets.fetchedCount(), fetched + 1);
        QCOMPARE(tickets.value(u"Khodroid").toInt(), 7654321);
        QCOMPARE(tickets.value(u"id").toInt(), 1001);
        QVERIFY(tickets.refresh());
        // refresh counts all 1001 rows.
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
        // Maps two columns with their headings; the model starts with only the rows the set has
        // fetched so far.
        RecordSetModel model(&list, {{u"ID"_s, u"سريال"_s}, {u"Firstw"_s, u"توزين اول"_s}});
        QVERIFY(model.rowCount() < 1000);
        QVERIFY(model.canFetchMore({}));
        // Rows come in descending id order, so row 0 is ticket 1000 and row 999 carries Firstw 1,
        // the weight given to ticket 1.
        QCOMPARE(model.index(0, 0).data().toInt(), 1000);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), u"توزين اول"_s);
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(model.index(999, 1).data().toInt(), 1);

        // Choosing a row makes it current; deleting it removes it from the model.
        QVERIFY(list.moveTo(10));
        // Position 10 in a list running down from 1000 is id 990.
        QCOMPARE(list.value(u"id").toInt(), 990);
        RecordSet main;
        QVERIFY(main.open(db(), SqlText("select * from tblMain  where id=", list.value(u"id").toInt())));
        // The row is deleted through another set; refreshing the list resets the model exactly
        // once and drops the count to 999.
        QVERIFY(main.deleteCurrent());
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY(list.refresh());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(list.recordCount(), 999);

        const auto names = std::unique_ptr<RecordSetModel>(RecordSetModel::nameList(&list, u"pelak"_s, u"ID"_s));
        // Row 0 of the name list binds ID 1000 and displays 1001000, the Khodroid written for that
        // ticket.
        QCOMPARE(names->index(0, 0).data(RecordSetModel::BoundValueRole).toInt(), 1000);
        QCOMPARE(names->index(0, 0).data().toInt(), 1001000);
    }
};

QTEST_GUILESS_MAIN(TstRecordSet)
#include "tst_recordset.moc"
