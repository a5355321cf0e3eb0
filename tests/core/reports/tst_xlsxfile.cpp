/*
 * Checks how XlsxFile turns report rows into a spreadsheet. numberOf decides which cell texts
 * become numeric cells, and with what grouping and decimals. write produces a right-to-left sheet,
 * which readXlsx from the test support reads back as a JSON object with the keys rtl, freeze,
 * cells and widths. The last test checks that a write which fails or is stopped leaves the folder
 * exactly as it was.
 */
#include "core/reports/xlsxfile.h"
#include "xlsxsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;


class TstXlsxFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a cell text, whether numberOf should accept it, and the value, grouping and
    // decimal count it should report. Texts that only look numeric must stay text: "0042" would
    // lose its zeros, "38,24" has a last group of two digits rather than three, and the 16-digit
    // row must be refused.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<int>("decimals");
        QTest::newRow("grouped weight") << u"38,240"_s << true << 38240.0 << true << 0;
        QTest::newRow("plain") << u"14620"_s << true << 14620.0 << false << 0;
        QTest::newRow("negative fraction") << u"-1,250.50"_s << true << -1250.5 << true << 2;
        QTest::newRow("zero") << u"0"_s << true << 0.0 << false << 0;
        QTest::newRow("code with leading zeros") << u"0042"_s << false << 0.0 << false << 0;
        QTest::newRow("date") << u"1403/01/05"_s << false << 0.0 << false << 0;
        QTest::newRow("plate") << u"12ب345-67"_s << false << 0.0 << false << 0;
        QTest::newRow("misgrouped") << u"38,24"_s << false << 0.0 << false << 0;
        QTest::newRow("too long for a number") << u"1234567890123456"_s << false << 0.0 << false << 0;
        QTest::newRow("empty") << QString() << false << 0.0 << false << 0;
    }

    // The value, grouping and decimals are compared only when the text is accepted, so the test
    // requires nothing of them for refused texts.
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        QFETCH(bool, grouped);
        QFETCH(int, decimals);
        // These start at fixed values so the comparisons never read uninitialised memory, even if
        // numberOf leaves an output untouched.
        double read = 0;
        bool readGrouped = false;
        int readDecimals = 0;
        QCOMPARE(XlsxFile::numberOf(text, &read, &readGrouped, &readDecimals), number);
        if (number) {
            QCOMPARE(read, value);
            QCOMPARE(readGrouped, grouped);
            QCOMPARE(readDecimals, decimals);
        }
    }

    // Right to left, the header bold and frozen, numbers as numbers with their
    // grouping, texts as texts, columns fitted.
    void sheetAsAReaderSeesIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"summary.xlsx"_s);
        const QStringList header{u"شماره قبض"_s, u"پلاك"_s, u"تاريخ"_s, u"وزن خالص"_s, u"مشتري"_s};
        const QList<QStringList> rows{
            {u"1001"_s, u"12ب345-67"_s, u"1403/01/05"_s, u"23,620"_s, u"شركت حمل و نقل آذرخش"_s},
            {u"1002"_s, u"0042"_s, u"1403/01/06"_s, u"-1,250.50"_s, QString()},
        };
        // The result converts to false on failure. failure() is read only inside the false branch
        // of the ternary, so a successful write never asks for its failure.
        const auto written = XlsxFile::write(path, header, rows);
        QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        // Hidden files are listed too, so a temporary or part file left next to the target would
        // make the list longer than the one expected name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"summary.xlsx"_s});

        const QJsonObject sheet = readXlsx(path);
        // An unreadable sheet fails here, before the lookups below can compare against missing
        // values.
        QVERIFY(!sheet.isEmpty());
        QVERIFY(sheet[u"rtl"_s].toBool());
        // The freeze cell A2 keeps row 1, the bold header, in view while scrolling.
        QCOMPARE(sheet[u"freeze"_s].toString(), u"A2"_s);
        const QJsonArray cells = sheet[u"cells"_s].toArray();
        // One header row plus the two data rows; the empty customer text in the second row must
        // not add or drop a row.
        QCOMPARE(cells.size(), 3);
        const QJsonArray head = cells[0].toArray(), first = cells[1].toArray(), second = cells[2].toArray();
        QCOMPARE(head[1].toObject()[u"value"_s].toString(), u"پلاك"_s);
        QVERIFY(head[0].toObject()[u"bold"_s].toBool());
        // "1001" becomes an integer cell, while the plate and the date stay strings even though
        // they contain digits.
        QCOMPARE(first[0].toObject()[u"type"_s].toString(), u"int"_s);
        QCOMPARE(first[0].toObject()[u"value"_s].toInt(), 1001);
        QCOMPARE(first[1].toObject()[u"value"_s].toString(), u"12ب345-67"_s);
        QCOMPARE(first[2].toObject()[u"type"_s].toString(), u"str"_s);
        QCOMPARE(first[3].toObject()[u"value"_s].toInt(), 23620);
        // Worked case: "23,620" is grouped with no decimals, giving 23620 with #,##0; "-1,250.50"
        // has two decimals, giving -1250.5 with #,##0.00.
        QCOMPARE(first[3].toObject()[u"format"_s].toString(), u"#,##0"_s);
        // The leading zeros survive only because numberOf refuses "0042", so it is written as
        // text.
        QCOMPARE(second[1].toObject()[u"value"_s].toString(), u"0042"_s);
        QCOMPARE(second[3].toObject()[u"value"_s].toDouble(), -1250.5);
        QCOMPARE(second[3].toObject()[u"format"_s].toString(), u"#,##0.00"_s);
        const QJsonObject widths = sheet[u"widths"_s].toObject();
        // Columns are fitted to their content, so the customer column with the long company name
        // must come out wider than the short receipt number column.
        QVERIFY(widths[u"E"_s].toDouble() > widths[u"A"_s].toDouble()); // the long name widest
    }

    // A write that fails or is stopped leaves no part file, and a file already at
    // the target as it was.
    void stoppedLeavesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"old.xlsx"_s);
        // The existing target holds known bytes, so the test can prove that a stopped write left
        // it untouched.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();
        // With 3000 rows the progress callback must be called more than once. It returns false
        // once done reaches 2000, which stops the write part way through; its second argument is
        // ignored.
        QList<QStringList> rows(3000, QStringList{u"1"_s, u"2"_s});
        const auto stopped = XlsxFile::write(path, {u"a"_s, u"b"_s}, rows, [](qint64 done, qint64) { return done < 2000; });
        QVERIFY(!stopped);
        QCOMPARE(stopped.failure().kind, Failure::Kind::Cancelled);
        {
            // The file is opened and given a row but never finished; leaving this scope destroys
            // it, and that alone must remove its partial output.
            XlsxFile abandoned(dir.filePath(u"never.xlsx"_s));
            QVERIFY(abandoned.open());
            abandoned.addRow({u"1"_s});
        }
        // Only the original file may remain: neither the stopped write nor the abandoned one
        // leaves anything behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.xlsx"_s});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("earlier"));
        // A missing parent folder must fail as an Io failure whose text names the path, so the
        // user can see where the write went wrong.
        const auto unwritable = XlsxFile::write(dir.filePath(u"no-such-folder/x.xlsx"_s), {u"a"_s}, {});
        QVERIFY(!unwritable);
        QCOMPARE(unwritable.failure().kind, Failure::Kind::Io);
        QVERIFY(unwritable.failure().text.contains(u"no-such-folder"_s));
    }
};

QTEST_GUILESS_MAIN(TstXlsxFile)
#include "tst_xlsxfile.moc"
