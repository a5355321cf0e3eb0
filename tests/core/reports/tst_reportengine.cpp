/*
 * Exercises the report engine end to end against a prepared business database. Shipped templates
 * are rendered through ReportEngine::run, their HTML, CSV rows, chart and running header are
 * checked, and the results are written to PDF, CSV and XLSX, with PDFs read back through
 * pdftotext. initTestCase builds a TestHome, names the company and inserts lookup rows and seven
 * weighing rows that every expected count and total is worked out from. Tests that add rows remove
 * them again through scope guards, so the count stays at seven. The run helper keeps the last
 * failure in m_failure for the tests to check.
 */
#include "core/config/identity.h"
#include "core/station/startup.h"
#include "core/reports/pdfdevice.h"
#include "core/reports/reportengine.h"
#include "core/reports/reporttable.h"
#include "core/reports/ticketprints.h"
#include "core/store/connection.h"
#include "core/store/journal.h"
#include "core/store/recordset.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"
#include "core/store/verify.h"
#include "core/texts/reportengine.h"
#include "pdftext.h"
#include "testsupport.h"
#include "core/base/words.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextTable>
#include <QThread>
#include <QPainter>
#include <QImage>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Values = QList<std::pair<QString, QString>>;

// A customer name holding markup and an ampersand. It checks escaping in the HTML and that CSV
// keeps the name byte for byte.
const QString kOddCustomer = u"بازرگانی <b>امین</b> & پسران"_s;

QString reportsFolder()
{
    // Templates are found relative to this source file, so the tests work from any build folder.
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + u"/../../../resources/Reports"_s;
}

Values range()
{
    // The values keep their single quotes; the failures rows show that an unquoted or half-quoted
    // value is refused.
    return {{u"Stdate"_s, u"'1403/01/01'"_s}, {u"Eddate"_s, u"'1403/01/31'"_s}};
}

// The dates are given as eight-digit integers, as the Tarikh column holds them. The range takes in
// the five rows of the first month that initTestCase adds and leaves out the two later ones.
const QString kRangeFormula = u" {QrMain.Tarikh} >= 14030101 and {QrMain.Tarikh} <= 14030131"_s;

} // namespace

class TstReportEngine : public QObject
{
    Q_OBJECT

private:
    // Holds the test database and folder; cleanupTestCase releases it.
    std::unique_ptr<TestHome> m_home;
    std::optional<Failure> m_failure; // of the last render through the helpers below

    // The report, or nullptr with *error set to what the engine said.
    std::unique_ptr<RenderedReport> run(const ReportRequest &request, QString *error,
                                        const ReportProgress &progress = {})
    {
        // A success clears m_failure, so it only ever describes the latest render made through
        // this helper.
        auto report = ReportEngine::run(request, progress);
        if (report) {
            m_failure.reset();
            return std::move(report).value();
        }
        m_failure = report.failure();
        *error = report.failure().logText();
        return nullptr;
    }

    void exec(const QString &sql, const QVariantList &values = {})
    {
        QString error;
        // Each call opens the business database by the startup connection text. A failing prepare
        // or exec returns from this helper and marks the test failed, but the caller carries on.
        QSqlQuery query(Store::database(Startup::businessConnection(), &error));
        QVERIFY2(query.prepare(sql), qPrintable(query.lastError().text()));
        for (const QVariant &v : values)
            query.addBindValue(v);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text() + u" — "_s + sql));
    }

    void addTicket(int id, int date, int customer, int goods, int plate, const QString &letter, int first,
                   int second, int tariff)
    {
        // The date integer is Y*10000 + M*100 + D. It is split by /10000, /100 % 100 and % 100
        // into Y/MM/DD, with month and day padded to two digits, the text form the weighing date
        // columns hold.
        const QString day = u"%1/%2/%3"_s.arg(date / 10000).arg(date / 100 % 100, 2, 10, QChar(u'0')).arg(date % 100, 2, 10, QChar(u'0'));
        // Driver, origin, destination, user and vehicle type are fixed to ids that initTestCase
        // inserts.
        exec(u"INSERT INTO tblMain (id, Tarikh, Kalaid, Moshtariid, Ranandeid, Mabdaid, Maghsadid, Karbarid, Khodroid, "
             "Khodroharf, Khodrotypeid, Tarefe, Firstw, Datefw, Timefw, Secendw, Datesw, Timesw, Compelet) "
             "VALUES (?, ?, ?, ?, 2, 2, 3, 1, ?, ?, 2, ?, ?, ?, '08:15:00', ?, ?, ?, ?)"_s,
             {id, date, goods, customer, plate, letter, tariff, first, day, second, second ? day : QString(),
              second ? u"09:40:30"_s : QString(), first && second ? 1 : 0});
    }

    std::unique_ptr<RenderedReport> render(const QString &file, const std::optional<QString> &selection,
                                           const Values &values, QString *error)
    {
        ReportRequest request;
        request.templateFile = reportsFolder() + u'/' + file;
        request.selection = selection;
        request.formulaValues = values;
        request.connectionText = Startup::businessConnection();
        return run(request, error);
    }

    QStringList csvColumn(const RenderedReport &report, int column)
    {
        QStringList out;
        for (const QStringList &row : report.csvRows)
            out << row.value(column);
        return out;
    }

    // A ticket weighed through its row, as the ticket screen does it, so that the
    // log holds its weighings: the first only, or both.
    qint64 weighedTicket(bool second)
    {
        RecordSet row;
        // id = 0 selects nothing, giving an empty set with the table's columns to add a new row
        // to.
        if (!row.open(Startup::businessConnection(), SqlText("select * from TblMain where id = 0")))
            return 0;
        row.addNew();
        // The setValue calls are chained with &&, so the first failure skips the rest and update
        // is never reached for a half-filled row. FirstwTaken 2 records the first weight as typed.
        bool ok = row.setValue(u"Tarikh", 14030301) && row.setValue(u"Khodroid", 1234567)
            && row.setValue(u"Khodroharf", u"ب"_s) && row.setValue(u"Moshtariid", 2) && row.setValue(u"Kalaid", 2)
            && row.setValue(u"Firstw", 30500) && row.setValue(u"Datefw", u"1403/03/01"_s)
            && row.setValue(u"Timefw", u"10:00:00"_s) && row.setValue(u"FirstwTaken", 2) && row.update();
        if (ok && second) {
            // The second weighing is saved by a second update, after the first is stored, so the
            // row is written once per weighing.
            ok = row.setValue(u"Secendw", 11250) && row.setValue(u"Datesw", u"1403/03/01"_s)
                && row.setValue(u"Timesw", u"10:30:00"_s) && row.setValue(u"SecendwTaken", 1)
                && row.setValue(u"Compelet", 1) && row.update();
        }
        if (!ok)
            qWarning("%s", qPrintable(row.errorString()));
        // 0 tells callers the row could not be made; every caller checks id > 0.
        return ok ? row.value(u"id").toLongLong() : 0;
    }

    // The text of the table cell holding this text in the laid-out report.
    static QString cellWith(const RenderedReport &report, const QString &text)
    {
        const auto doc = report.document();
        const QTextCursor at = doc->find(text);
        // Text found outside any table gives no table, and the marker string is returned; it then
        // fails the comparison and names the missing text.
        QTextTable *table = at.isNull() ? nullptr : at.currentTable();
        if (!table)
            return u"<no cell with %1>"_s.arg(text);
        const QTextTableCell cell = table->cellAt(at);
        QTextCursor inside = cell.firstCursorPosition();
        // Selecting from the cell's first to its last position takes all of its text; simplified
        // folds paragraph breaks and runs of spaces into single spaces.
        inside.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return inside.selectedText().simplified();
    }

    QString pdfText(const RenderedReport &report, const QString &name)
    {
        const QString path = m_home->path() + u'/' + name;
        // A leading ! marks a write failure, so callers check startsWith('!') before using the
        // text. -layout keeps words in their columns on each line.
        if (const auto written = report.writePdf(path); !written)
            return u"!"_s + written.failure().text;
        return popplerOutput(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    }

    // Tickets enough for a report to keep its rows on disk, all in 1403/06 of two
    // customers and two goods, taken out again when the guard goes.
    static constexpr int kLongMonthTickets = 3000;
    // This selection matches exactly the rows that longMonth inserts, since they all fall in that
    // month.
    static inline const QString kLongMonth = u" {QrMain.Tarikh} >= 14030601 and {QrMain.Tarikh} <= 14030631"_s;
    [[nodiscard]] auto longMonth()
    {
        // A recursive query yields i from 1 to 3000 in one statement. Ids start at 50001, so the
        // guard's id > 50000 removes exactly these rows and none from initTestCase. For example, i
        // = 7 gives goods 2 + 7 % 2 = 3, customer 2 + 7 / 7 % 2 = 3, plate 1000259 and tariff
        // 107000.
        exec(u"INSERT INTO tblMain (id, Tarikh, Kalaid, Moshtariid, Ranandeid, Mabdaid, Maghsadid, Karbarid, Khodroid, "
             "Khodroharf, Khodrotypeid, Tarefe, Firstw, Datefw, Timefw, Secendw, Datesw, Timesw, Compelet) "
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
             "SELECT 50000 + i, 14030601 + i % 30, 2 + i % 2, 2 + i / 7 % 2, 2, 2, 3, 1, 1000000 + i * 37, ?, 2, "
             "100000 + i % 13 * 1000, 30000 + i * 7 % 9000, '1403/06/01', '08:00:00', 10000 + i * 3 % 5000, "
             "'1403/06/01', '09:00:00', 1 FROM n"_s,
             {kLongMonthTickets, u"ب"_s});
        // The result is nodiscard because the guard must be held in a local: a discarded guard
        // would delete the rows at once.
        return qScopeGuard([this] { exec(u"DELETE FROM tblMain WHERE id > 50000"_s); });
    }

    std::unique_ptr<RenderedReport> renderLongMonth(const QString &file, QString *error,
                                                    const ReportProgress &progress = {})
    {
        ReportRequest request;
        // A name holding a slash is used as it stands, so an edited copy of a template can be
        // rendered over the same month.
        request.templateFile = file.contains(u'/') ? file : reportsFolder() + u'/' + file;
        request.selection = kLongMonth;
        request.formulaValues = {{u"Stdate"_s, u"'1403/06/01'"_s}, {u"Eddate"_s, u"'1403/06/31'"_s}};
        request.connectionText = Startup::businessConnection();
        return run(request, error, progress);
    }

    // The words of a report's PDF with their places, past the file's own dates.
    QString pdfWords(const RenderedReport &report, const QString &name)
    {
        const QString path = m_home->path() + u'/' + name;
        if (const auto written = report.writePdf(path); !written)
            return u"!"_s + written.failure().text;
        const QString out = popplerOutput(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});
        // Cutting everything before the first page element also drops the document information, so
        // two writes of the same pages compare equal as strings.
        return out.mid(out.indexOf(u"<page "_s));
    }

private Q_SLOTS:
    // A number or a word is never broken, whatever the font: a column too narrow for
    // its widest one takes room from the others, and when the page has too little
    // room for all, the type gets smaller. The long table and the rich-text engine
    // both, as written to PDF.
    void figuresAndWordsAreNeverBroken_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("longTable");
        QTest::addColumn<QStringList>("heads");  // width%, text
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<bool>("fullSize"); // every figure in the body's type

        // Pairs of width percent and head text. Three columns get only 4 to 7 percent, too little
        // for their figures, while the last gets 85.
        const QStringList narrow = {u"4"_s, u"ردیف"_s, u"4"_s, u"تعرفه"_s, u"7"_s, u"شماره قبض"_s, u"85"_s, u"مشتری"_s};
        const QList<QStringList> narrowRows = {
            {u"1"_s, u"250,000"_s, u"1403/01/05"_s, u"شرکت فولاد کویر"_s},
            {u"2"_s, u"10,505,920,000"_s, u"1403/12/29"_s, u"بازرگانی امین"_s},
            {u"12345"_s, u"800,000"_s, u"14030105"_s, u"سیمان"_s},
            // Qt would break after a separator that follows a single digit, in
            // Persian digits too (which the long table shapes as text).
            {u"2,104,450,000"_s, u"9.5"_s, u"1403/01/07"_s, u"سیمان"_s},
            {u"۵"_s, u"۹.۵"_s, u"۲,۱۰۴,۴۵۰,۰۰۰"_s, u"سیمان"_s}};
        // Ten columns of 10 percent each. Every cell is a 22-character figure, so the row cannot
        // fit an A4 line in the body's type.
        QStringList crowded;
        QStringList wide, persianWide;
        for (int i = 0; i < 10; ++i) {
            crowded << u"10"_s << u"وزن"_s;
            wide << u"10,505,920,000,000,%1"_s.arg(100 + i);
            QString persian = u"2,104,450,000,000,%1"_s.arg(100 + i);
            for (QChar &c : persian) {
                if (c.isDigit())
                    c = QChar(0x06F0 + c.digitValue());
            }
            persianWide << persian;
        }
        // The family the set-up installs, and the Latin fallback every system has.
        for (const QString &family : {u"Noto Sans Arabic UI"_s, u"DejaVu Sans"_s}) {
            for (const bool longTable : {true, false}) {
                // Used only to name the data rows.
                const QString path = longTable ? u"long table"_s : u"rich text"_s;
                QTest::addRow("%s, %s: narrow columns widen", qPrintable(family), qPrintable(path))
                    << family << longTable << narrow << narrowRows << true;
                QTest::addRow("%s, %s: too little room shrinks the type", qPrintable(family), qPrintable(path))
                    << family << longTable << crowded << QList<QStringList>{wide, persianWide} << false;
            }
        }
    }

    void figuresAndWordsAreNeverBroken()
    {
        QFETCH(QString, family);
        QFETCH(bool, longTable);
        QFETCH(QStringList, heads);
        QFETCH(QList<QStringList>, rows);
        QFETCH(bool, fullSize);
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(family + u" is missing: tools/bootstrap.sh installs it"_s));

        // The data-report attribute is set only for the long-table rows, so each family runs
        // through both paths that the row names list.
        QString html = u"<html><head><style>body { font-family: '%1'; font-size: 9pt; } th { background-color: #dddddd; }"
                       "</style></head><body dir=\"rtl\"><table %2 width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" "
                       "border=\"1\"><thead><tr>"_s.arg(family, longTable ? u"data-report=\"rows\""_s : QString());
        QStringList expected;
        for (qsizetype i = 0; i + 1 < heads.size(); i += 2) {
            html += u"<th width=\"%1%\">%2</th>"_s.arg(heads[i], heads[i + 1]);
            // Every word of each head, and below of each cell, must come back as one word of the
            // PDF.
            expected += heads[i + 1].split(u' ');
        }
        html += u"</tr></thead>"_s;
        for (const QStringList &row : std::as_const(rows)) {
            html += u"<tr>"_s;
            for (const QString &cell : row)
                html += u"<td align=\"center\">%1</td>"_s.arg(cell);
            html += u"</tr>"_s;
            for (const QString &cell : row)
                expected += cell.split(u' ');
        }
        html += u"</table></body></html>"_s;
        RenderedReport report;
        report.html = html;
        report.pageNumbers = false;
        // Page numbers are off, so no extra figures are added to the words read back.
        report.pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                                        QPageLayout::Millimeter);
        const QString path = m_home->path() + u"/unbroken.pdf"_s;
        const auto written = report.writePdf(path);
        QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        // pdffonts lists font names without spaces, so the family with its spaces removed must
        // appear; this fails if the type came out in some other font.
        QVERIFY2(popplerOutput(u"pdffonts"_s, {path}).contains(QString(family).remove(u' ')),
                 qPrintable(popplerOutput(u"pdffonts"_s, {path})));

        const QString boxes = popplerOutput(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});
        // The page width is read from the first page element and bounds every word box below.
        const double pageWidth = QRegularExpression(uR"re(<page width="([0-9.]+)")re"_s).match(boxes).captured(1).toDouble();
        QVERIFY(pageWidth > 0);
        struct Box
        {
            QRectF rect;
            QString text;
        };
        QList<Box> words;
        const QRegularExpression word(
            uR"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re"_s);
        for (const auto &m : word.globalMatch(boxes))
            words.append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                          m.captured(5)});
        // Every number and word whole, as one word of the file.
        auto same = [](const QString &read, const QString &wanted) {
            // A wanted string with no letters, a figure, must be read back exactly.
            const QString letters = lettersOf(wanted);
            if (letters.isEmpty())
                return read == wanted;
            // Persian comes out in visual order; turned round before folding, so
            // that a lam-alef ligature unfolds the right way.
            QString visual = read;
            std::reverse(visual.begin(), visual.end());
            return lettersOf(read) == letters || lettersOf(visual) == letters;
        };
        for (const QString &wanted : std::as_const(expected)) {
            const bool found = std::any_of(words.cbegin(), words.cend(), [&](const Box &b) { return same(b.text, wanted); });
            QVERIFY2(found, qPrintable(wanted + u" is broken or missing: "_s + boxes.mid(boxes.indexOf(u"<page"_s))));
        }
        if (fullSize) {
            // Room was found for them, not smaller type.
            const QRegularExpression figure(u"^[0-9۰-۹,./]+$"_s);
            QList<double> heights;
            for (const Box &b : std::as_const(words)) {
                if (figure.match(b.text).hasMatch())
                    heights << b.rect.height();
            }
            // The narrow rows hold at least six such figures, so the height comparison is not
            // vacuous.
            QVERIFY(heights.size() >= 6);
            for (const double h : std::as_const(heights))
                QVERIFY2(std::abs(h - heights.front()) < 0.2, qPrintable(u"%1 %2"_s.arg(h).arg(heights.front())));
        }
        // On the paper and clear of each other: nothing spills out of its cell.
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QRectF &a = words[i].rect;
            QVERIFY2(a.left() >= 0 && a.right() <= pageWidth, qPrintable(words[i].text));
            for (qsizetype j = i + 1; j < words.size(); ++j) {
                // Shrinking the second box by 0.3 on each side lets boxes that only touch pass,
                // while any real overlap fails.
                const QRectF b = words[j].rect.adjusted(0.3, 0.3, -0.3, -0.3);
                QVERIFY2(!a.intersects(b), qPrintable(words[i].text + u" over "_s + words[j].text));
            }
        }
    }

    // Room for a total comes after every row's own texts: a total too wide for its
    // column is set smaller rather than leaving the names of every row to wrap.
    void rowsStayOnOneLineBeforeATotalWidens()
    {
        const QString family = u"DejaVu Sans"_s;
        const QString name = u"شرکت حمل و نقل فولاد کویر"_s;
        PdfDevice device(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QFont font(family);
        font.setPointSizeF(9);
        // The table's cellpadding of 3 is taken as CSS pixels at 96 per inch and scaled to the
        // device's resolution.
        const double padding = 3 * device.logicalDpiY() / 96.0;
        // The name column a little narrower than the name; the room it lacks, and far
        // more that the total wants, is in the middle column.
        const double nameColumn = (QFontMetricsF(font, &device).horizontalAdvance(name) + 2 * padding) / 1.1;
        QString before, after;
        const auto table = RowTable::take(
            u"<html><head><style>body { font-family: '%1'; font-size: 9pt; }</style></head><body>"
            "<table data-report=\"rows\" width=\"100%\" cellpadding=\"3\"><thead><tr><th width=\"40%\">نام</th>"
            "<th width=\"30%\">بار</th><th width=\"30%\">مبلغ</th></tr></thead>"
            "<tr><td>%2</td><td>2</td><td>150,000</td></tr><tr><td>امین</td><td>1</td><td>80,000</td></tr>"
            "<tr><td colspan=\"2\"><b>جمع</b></td><td><b>10,505,920,000,000,000,000,000</b></td></tr>"
            "</table></body></html>"_s.arg(family, name),
            &before, &after);
        QVERIFY(table);
        // The total width is chosen so that the 40 percent name column comes out as nameColumn.
        table->layout(&device, nameColumn / 0.4);
        // Three rows are counted: the two body rows and the total, with the head not among them.
        QCOMPARE(table->rowCount(), 3);
        // Equal heights for the body rows show the long name did not wrap. The total row being no
        // taller shows its figure was set smaller instead of wrapping.
        QCOMPARE(table->rowHeight(0), table->rowHeight(1));
        QVERIFY2(table->rowHeight(2) <= table->rowHeight(1),
                 qPrintable(u"%1 %2"_s.arg(table->rowHeight(1)).arg(table->rowHeight(2))));
    }

    void initTestCase()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        // summaries expects the running header to start with this company name.
        exec(u"UPDATE tblseting SET CompanyName = ?, CompanyDetail = ?"_s,
             {u"باسکول نمونه البرز"_s, u"کرج، جاده مخصوص، کیلومتر ۱۲ - تلفن 026-32101234"_s});
        // The ids of these lookup rows match the fixed ones addTicket writes.
        exec(u"INSERT INTO tblkarbar (karbarid, karbarname, password, admin) VALUES (1, ?, '1', -1)"_s, {u"مدیر سیستم"_s});
        exec(u"INSERT INTO tblmoshtari (moshtariid, moshtaricode, moshtariname, Mobile) VALUES (2, 1, ?, 0)"_s,
             {u"شرکت فولاد کویر"_s});
        // The second customer is the one with markup in its name, so every summary shows it.
        exec(u"INSERT INTO tblmoshtari (moshtariid, moshtaricode, moshtariname, Mobile) VALUES (3, 2, ?, 0)"_s, {kOddCustomer});
        exec(u"INSERT INTO tblkala (kalaid, kalaCode, kalaname, Ghaymat) VALUES (2, 1, ?, 0)"_s, {u"سیمان"_s});
        exec(u"INSERT INTO tblkala (kalaid, kalaCode, kalaname, Ghaymat) VALUES (3, 2, ?, 0)"_s, {u"آهن آلات"_s});
        exec(u"INSERT INTO tblRanande (Ranandeid, RanandeCode, RanandeName, Mobile) VALUES (2, 1, ?, 0)"_s, {u"محمد رضایی"_s});
        exec(u"INSERT INTO tblmabdamaghsad (Mabdamaghsadid, MabdamaghsadCode, MabdamaghsadName) VALUES (2, 1, ?)"_s, {u"تهران"_s});
        exec(u"INSERT INTO tblmabdamaghsad (Mabdamaghsadid, MabdamaghsadCode, MabdamaghsadName) VALUES (3, 2, ?)"_s, {u"اصفهان"_s});
        exec(u"INSERT INTO tblkhodrotype (KhodroID, KhodroCode, KhodroName, TarefeTozin) VALUES (2, 1, ?, 150000)"_s,
             {u"کامیون ده چرخ"_s});
        // Net is first minus second: 38240 − 14120 = 24120 for 1001, the figure
        // ticketPdfShowsTheTicket looks for.
        addTicket(1001, 14030105, 2, 2, 1234567, u"ب"_s, 38240, 14120, 150000);
        addTicket(1002, 14030105, 3, 3, 2345611, u"ج"_s, 30000, 12000, 200000);
        addTicket(1003, 14030106, 2, 3, 1234567, u"ب"_s, 41500, 15250, 150000);
        addTicket(1004, 14030107, 3, 2, 5551234, u"د"_s, 22000, 9000, 150000);
        addTicket(1005, 14030107, 2, 2, 7654321, u"س"_s, 16000, 0, 150000);
        // These two lie outside kRangeFormula's range, so only the tests without a selection see
        // all seven rows.
        addTicket(1006, 14030210, 2, 2, 1234567, u"ب"_s, 10000, 5000, 150000);
        addTicket(1007, 14030215, 3, 3, 2345611, u"ج"_s, 0, 12500, 150000);
    }

    void cleanupTestCase() { m_home.reset(); }

    void ticketPdfShowsTheTicket()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        // The amount in words is passed as the harf value, wrapped in single quotes as the engine
        // requires.
        const QString words = AdadBeHoroof::AmountToWords(24120);
        QString error;
        const auto report = render(u"RptGhabz.rpt"_s, u" {QrMain.ID} = 1001"_s,
                                   {{u"harf"_s, u"'"_s + words + u" کيلوگرم "_s + u"'"_s}}, &error);
        QVERIFY2(report, qPrintable(error));
        QCOMPARE(report->pageLayout.pageSize().id(), QPageSize::A5);
        const QString text = pdfText(*report, u"ticket.pdf"_s);
        QVERIFY2(!text.startsWith(u'!'), qPrintable(text));
        // Weights and tariff are printed with thousands separators, the times as the row stored
        // them.
        for (const QString &digits : {u"1001"_s, u"1403/01/05"_s, u"38,240"_s, u"14,120"_s, u"24,120"_s, u"150,000"_s,
                                      u"08:15:00"_s, u"09:40:30"_s})
            QVERIFY2(text.contains(digits), qPrintable(digits));
        // As on the plate itself, left to right: 12, the letter, 345, the region 67.
        QMap<QString, double> left;
        const QRegularExpression word(uR"re(<word xMin="([0-9.]+)"[^>]*>([^<]*)</word>)re"_s);
        // With -bbox each word carries its left edge. Only a word's first occurrence is kept,
        // since the same figures may appear again further down.
        const QString boxes = popplerOutput(u"pdftotext"_s, {u"-bbox"_s, m_home->path() + u"/ticket.pdf"_s, u"-"_s});
        for (const auto &m : word.globalMatch(boxes)) {
            if (!left.contains(m.captured(2)))
                left.insert(m.captured(2), m.captured(1).toDouble());
        }
        for (const QString &part : {u"12"_s, u"345"_s, u"67"_s})
            QVERIFY2(left.contains(part), qPrintable(part));
        // Plate 1234567 is shown as 12, then the letter, then 345, then 67: the parts must run
        // left to right on the page.
        QVERIFY(left[u"12"_s] < left[u"345"_s]);
        QVERIFY(left[u"345"_s] < left[u"67"_s]);
        for (const QString &name : {u"باسکول نمونه البرز"_s, u"شرکت فولاد کویر"_s, u"سیمان"_s, u"محمد رضایی"_s,
                                    u"کامیون ده چرخ"_s, u"تهران"_s, u"اصفهان"_s, u"مدیر سیستم"_s, words})
            QVERIFY2(containsWords(text, name), qPrintable(name));
        QVERIFY(!containsWords(text, u"فولاد کویر پسران"_s));
    }

    // The running header, the page numbers and the title reach every page of a long report.
    void longReportIsNumberedPageByPage()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        QString error;
        const auto one = render(u"RptAll.rpt"_s, kRangeFormula, range(), &error);
        QVERIFY2(one, qPrintable(error));
        // The copy is padded with 150 paragraphs before the closing body tag, so the same header
        // and numbers must spread over at least three pages.
        auto many = std::make_unique<RenderedReport>(*one);
        QString rows;
        for (int i = 0; i < 150; ++i)
            rows += u"<p>%1</p>"_s.arg(i);
        many->html.replace(u"</body>"_s, rows + u"</body>"_s);
        const int pages = many->document()->pageCount();
        QVERIFY(pages >= 3);
        const QString text = pdfText(*many, u"long.pdf"_s);
        const QStringList pageTexts = text.split(u'\f', Qt::SkipEmptyParts);
        QVERIFY(pageTexts.size() >= 3);
        for (int page = 0; page < pageTexts.size(); ++page) {
            const QString &t = pageTexts[page];
            QVERIFY2(containsWords(t, u"صفحه"_s), qPrintable(t));
            // Page number and page count may come in either order, since right-to-left lines can
            // come out reversed. The word boundaries keep page 1 from matching inside 12.
            const QRegularExpression numbers(u"(?s)\\b%1\\b.*\\b%2\\b|\\b%2\\b.*\\b%1\\b"_s.arg(page + 1).arg(pageTexts.size()));
            QVERIFY2(t.contains(numbers), qPrintable(t));
            QVERIFY(containsWords(t, u"باسکول نمونه البرز"_s));
        }
    }

    // A summary's long table runs over many pages: the column heads, the running
    // header and "page N of M" on each, every row once and in order, the columns from
    // the right, and the totals after the last row.
    void longTableIsPaintedPageByPage()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        QString error;
        const auto one = render(u"RptAll.rpt"_s, kRangeFormula, range(), &error);
        QVERIFY2(one, qPrintable(error));
        auto many = std::make_unique<RenderedReport>(*one);
        // Adding 8 skips the length of </thead>. Everything from there to the total row is
        // replaced by 300 numbered rows.
        const qsizetype from = many->html.indexOf(u"</thead>"_s) + 8;
        const qsizetype to = many->html.indexOf(u"<tr class=\"total\">"_s);
        // from > 8 also proves </thead> was found, since a miss gives -1 + 8 = 7.
        QVERIFY(from > 8 && to > from);
        const int count = 300;
        QString rows;
        // R and T tags in the second and last cells mark each row, so their boxes tell which row a
        // word belongs to and where the two columns lie.
        for (int i = 1; i <= count; ++i)
            rows += u"<tr><td align=\"center\">%1</td><td>R%1</td><td></td><td></td><td>شرکت فولاد کویر</td>"
                    "<td></td><td></td><td></td><td></td><td align=\"center\">T%1</td></tr>"_s.arg(i);
        many->html.replace(from, to - from, rows);

        const QString text = pdfText(*many, u"table.pdf"_s);
        const QStringList pageTexts = text.split(u'\f', Qt::SkipEmptyParts);
        QVERIFY(pageTexts.size() >= 4);
        for (int page = 0; page < pageTexts.size(); ++page) {
            const QString &t = pageTexts[page];
            QVERIFY2(containsWords(t, u"صفحه"_s), qPrintable(t));
            const QRegularExpression numbers(u"(?s)\\b%1\\b.*\\b%2\\b|\\b%2\\b.*\\b%1\\b"_s.arg(page + 1).arg(pageTexts.size()));
            QVERIFY2(t.contains(numbers), qPrintable(t));
            QVERIFY(containsWords(t, u"باسکول نمونه البرز"_s));
            // Column heads break between their words only.
            for (const QString &head : {u"شماره"_s, u"قبض"_s, u"وزن"_s, u"خالص"_s, u"ردیف"_s, u"تعرفه"_s})
                QVERIFY2(containsWords(t, head), qPrintable(head + u": "_s + t));
        }

        const QStringList pages =
            popplerOutput(u"pdftotext"_s, {u"-bbox"_s, m_home->path() + u"/table.pdf"_s, u"-"_s}).split(u"<page "_s).mid(1);
        QCOMPARE(pages.size(), pageTexts.size());
        const QRegularExpression word(uR"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re"_s);
        const QRegularExpression tag(u"^([RT])([0-9]+)$"_s);
        QList<int> order;
        double lastRowY = -1;
        int lastRowPage = -1, totalPage = -1;
        double totalY = -1;
        for (int page = 0; page < pages.size(); ++page) {
            QMap<int, double> rowX, tariffX, rowY;
            for (const auto &m : word.globalMatch(pages[page])) {
                const auto t = tag.match(m.captured(3));
                // An R word gives its row's x and y, and a T word gives the x of that row's tariff
                // column.
                if (t.hasMatch()) {
                    (t.captured(1) == u"R" ? rowX : tariffX).insert(t.captured(2).toInt(), m.captured(1).toDouble());
                    if (t.captured(1) == u"R") {
                        rowY.insert(t.captured(2).toInt(), m.captured(2).toDouble());
                        lastRowY = m.captured(2).toDouble();
                        lastRowPage = page;
                    }
                } else if (m.captured(3) == u"81,370" && totalPage < 0) {
                    totalPage = page;
                    totalY = m.captured(2).toDouble();
                }
            }
            QList<std::pair<double, int>> byHeight;
            for (auto it = rowY.cbegin(); it != rowY.cend(); ++it)
                byHeight.append({it.value(), it.key()});
            // Rows sorted by y within each page, taken page after page, give reading order. It
            // must be 1 to 300 with none lost or repeated.
            std::sort(byHeight.begin(), byHeight.end());
            for (const auto &[y, n] : byHeight) {
                order << n;
                // The tariff column lies left of the row column, so the columns run from the
                // right.
                QVERIFY2(tariffX.contains(n) && tariffX[n] < rowX[n], qPrintable(QString::number(n)));
            }
        }
        QList<int> expected;
        for (int i = 1; i <= count; ++i)
            expected << i;
        QCOMPARE(order, expected);
        // The totals sit on the same page as the last row, and below it.
        QCOMPARE(totalPage, lastRowPage);
        QVERIFY(totalY > lastRowY);
    }

    // The engine makes the long table's rows straight from the query; they must
    // print word for word and place for place as the rows read back out of the HTML.
    void builtTableMatchesTheHtml()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        auto words = [&](const RenderedReport &report, const QString &name) {
            const QString path = m_home->path() + u'/' + name;
            if (const auto written = report.writePdf(path); !written)
                return u"!"_s + written.failure().text;
            const QString out = popplerOutput(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});
            return out.mid(out.indexOf(u"<page "_s)); // past the file's own dates
        };
        const QList<std::pair<QString, std::optional<QString>>> reports = {
            {u"RptAll.rpt"_s, kRangeFormula},        {u"RptRivivevReport.rpt"_s, std::nullopt},
            {u"RptByCustomer.rpt"_s, kRangeFormula}, {u"RptByGoods.rpt"_s, kRangeFormula},
            {u"RptDaily.rpt"_s, kRangeFormula}};
        for (const auto &[file, selection] : reports) {
            QString error;
            // The open-tickets report gets neither selection nor values, which its failures row
            // shows it refuses.
            const auto built = render(file, selection, selection ? range() : Values{}, &error);
            QVERIFY2(built, qPrintable(error));
            QVERIFY2(built->longTable, qPrintable(file));
            RenderedReport read = *built;
            // Without longTable the report is written from its HTML alone; both files must then
            // read word for word and place for place alike.
            read.longTable.reset();
            const QString fromQuery = words(*built, u"built.pdf"_s);
            QVERIFY2(fromQuery.contains(u"<word"_s), qPrintable(fromQuery));
            QCOMPARE(fromQuery, words(read, u"read.pdf"_s));
        }
    }

    // Grouped reports build their rows, headers and subtotals straight from the query;
    // the HTML, the totals and the CSV are those the template alone makes.
    void groupedRowsMatchTheTemplate_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("by customer") << u"RptByCustomer.rpt"_s;
        QTest::newRow("by goods") << u"RptByGoods.rpt"_s;
        QTest::newRow("daily") << u"RptDaily.rpt"_s;
    }

    void groupedRowsMatchTheTemplate()
    {
        QFETCH(QString, file);
        QString error;
        const auto built = render(file, kRangeFormula, range(), &error);
        QVERIFY2(built, qPrintable(error));
        QVERIFY(built->longTable);
        QVERIFY(!built->csvRows.isEmpty());

        // A comment in the group keeps the engine from planning: the template renders alone.
        QFile original(reportsFolder() + u'/' + file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(original.readAll());
        QVERIFY(text.contains(u"{{#groups}}\n"_s));
        // The edited copy is written into the test home with a general- prefix, so the shipped
        // template stays untouched.
        text.replace(u"{{#groups}}\n"_s, u"{{#groups}}\n{{! by the template }}\n"_s);
        const QString copy = m_home->path() + u"/general-"_s + file;
        writeFile(copy, text.toUtf8());
        ReportRequest request;
        request.templateFile = copy;
        request.selection = kRangeFormula;
        request.formulaValues = range();
        request.connectionText = Startup::businessConnection();
        const auto general = run(request, &error);
        QVERIFY2(general, qPrintable(error));
        QVERIFY(!general->longTable);
        // The comment leaves an empty line in each group.
        auto lines = [](const QString &html) { return html.split(u'\n', Qt::SkipEmptyParts); };
        QCOMPARE(lines(built->html), lines(general->html));
        QCOMPARE(built->csvRows, general->csvRows);
        // The chart images must match by name and then pixel for pixel.
        QCOMPARE(built->images.keys(), general->images.keys());
        for (const QString &key : built->images.keys())
            QCOMPARE(built->images.value(key), general->images.value(key));
    }

    void summaries_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<std::optional<QString>>("selection");
        QTest::addColumn<QList<QStringList>>("csv");
        QTest::addColumn<QStringList>("inHtml");

        // Net for 1002 is 30000 − 12000 = 18000, and 1005, which has no second weight, nets 0. The
        // totals are five rows, 81,370 net and 4 × 150,000 + 200,000 = 800,000 tariff.
        QTest::newRow("all tickets in the range")
            << u"RptAll.rpt"_s << std::optional(kRangeFormula)
            << QList<QStringList>{
                   {u"1001"_s, u"1403/01/05"_s, u"12 ب 345 - 67"_s, u"شرکت فولاد کویر"_s, u"سیمان"_s, u"38240"_s, u"14120"_s, u"24120"_s, u"150000"_s},
                   {u"1002"_s, u"1403/01/05"_s, u"23 ج 456 - 11"_s, kOddCustomer, u"آهن آلات"_s, u"30000"_s, u"12000"_s, u"18000"_s, u"200000"_s},
                   {u"1003"_s, u"1403/01/06"_s, u"12 ب 345 - 67"_s, u"شرکت فولاد کویر"_s, u"آهن آلات"_s, u"41500"_s, u"15250"_s, u"26250"_s, u"150000"_s},
                   {u"1004"_s, u"1403/01/07"_s, u"55 د 512 - 34"_s, kOddCustomer, u"سیمان"_s, u"22000"_s, u"9000"_s, u"13000"_s, u"150000"_s},
                   {u"1005"_s, u"1403/01/07"_s, u"76 س 543 - 21"_s, u"شرکت فولاد کویر"_s, u"سیمان"_s, u"16000"_s, u"0"_s, u"0"_s, u"150000"_s}}
            << QStringList{u"<b>5</b>"_s, u"<b>81,370</b>"_s, u"<b>800,000</b>"_s, u"1403/01/31"_s};
        // Only rows 1002 and 1003 carry goods 3: 18000 + 26250 = 44,250 net and 350,000 tariff.
        QTest::newRow("a goods filter narrows the rows")
            << u"RptAll.rpt"_s << std::optional(kRangeFormula + u" and  {QrMain.kalaid} = 3"_s)
            << QList<QStringList>{
                   {u"1002"_s, u"1403/01/05"_s, u"23 ج 456 - 11"_s, kOddCustomer, u"آهن آلات"_s, u"30000"_s, u"12000"_s, u"18000"_s, u"200000"_s},
                   {u"1003"_s, u"1403/01/06"_s, u"12 ب 345 - 67"_s, u"شرکت فولاد کویر"_s, u"آهن آلات"_s, u"41500"_s, u"15250"_s, u"26250"_s, u"150000"_s}}
            << QStringList{u"<b>2</b>"_s, u"<b>44,250</b>"_s, u"<b>350,000</b>"_s};
        // The reversed bounds select nothing, so the count shows 0 and there are no CSV rows.
        QTest::newRow("a from date after the to date gives an empty report")
            << u"RptAll.rpt"_s << std::optional(u" {QrMain.Tarikh} >= 14030131 and {QrMain.Tarikh} <= 14030101"_s)
            << QList<QStringList>{} << QStringList{u"<b>0</b>"_s};
        // Customer 3 has 1002 and 1004, giving 18000 + 13000 = 31000; customer 2 has 1001, 1003
        // and 1005, giving 24120 + 26250 + 0 = 50370.
        QTest::newRow("by customer")
            << u"RptByCustomer.rpt"_s << std::optional(kRangeFormula)
            << QList<QStringList>{{kOddCustomer, u"2"_s, u"31000"_s, u"350000"_s},
                                  {u"شرکت فولاد کویر"_s, u"3"_s, u"50370"_s, u"450000"_s}}
            << QStringList{u"<b>31,000</b>"_s, u"<b>50,370</b>"_s, u"<b>81,370</b>"_s};
        // Goods 3 are 1002 and 1003 (44250); goods 2 are 1001, 1004 and 1005, giving 24120 + 13000
        // + 0 = 37120.
        QTest::newRow("by goods")
            << u"RptByGoods.rpt"_s << std::optional(kRangeFormula)
            << QList<QStringList>{{u"آهن آلات"_s, u"2"_s, u"44250"_s, u"350000"_s},
                                  {u"سیمان"_s, u"3"_s, u"37120"_s, u"450000"_s}}
            << QStringList{u"<b>44,250</b>"_s, u"<b>37,120</b>"_s, u"<b>81,370</b>"_s};
        // The days total 42120, 26250 and 13000. 81.37 is the grand total 81370 divided by 1000,
        // and the chart image is named chart.png.
        QTest::newRow("daily")
            << u"RptDaily.rpt"_s << std::optional(kRangeFormula)
            << QList<QStringList>{{u"1403/01/05"_s, u"2"_s, u"42120"_s, u"350000"_s},
                                  {u"1403/01/06"_s, u"1"_s, u"26250"_s, u"150000"_s},
                                  {u"1403/01/07"_s, u"2"_s, u"13000"_s, u"300000"_s}}
            << QStringList{u"chart.png"_s, u"<b>81,370</b>"_s, u"<b>81.37</b>"_s};
    }
    void summaries()
    {
        QFETCH(QString, file);
        QFETCH(std::optional<QString>, selection);
        QFETCH(QList<QStringList>, csv);
        QFETCH(QStringList, inHtml);
        QString error;
        const auto report = render(file, selection, range(), &error);
        QVERIFY2(report, qPrintable(error));
        // Every summary prints on A4, while the ticket prints on A5.
        QCOMPARE(report->pageLayout.pageSize().id(), QPageSize::A4);
        QCOMPARE(report->csvRows, csv);
        for (const QString &part : inHtml)
            QVERIFY2(report->html.contains(part), qPrintable(part));
        QVERIFY(report->runningHeader.startsWith(u"باسکول نمونه البرز | "_s));
        QVERIFY(report->runningHeader.contains(u"1403/01/01"_s));
        QVERIFY(report->pageNumbers);
        // Without a company name the header starts with the title, not a separator.
        exec(u"UPDATE tblseting SET CompanyName = ''"_s);
        const auto named = qScopeGuard([this] { exec(u"UPDATE tblseting SET CompanyName = 'باسکول نمونه البرز'"_s); });
        const auto unnamed = render(file, selection, range(), &error);
        QVERIFY2(unnamed, qPrintable(error));
        QVERIFY2(!unnamed->runningHeader.trimmed().startsWith(u'|'), qPrintable(unnamed->runningHeader));
    }

    void dailyChartIsDrawn()
    {
        QString error;
        const auto report = render(u"RptDaily.rpt"_s, kRangeFormula, range(), &error);
        QVERIFY2(report, qPrintable(error));
        const QImage chart = report->images.value(u"chart.png"_s);
        QVERIFY(!chart.isNull());
        // Three bars in the bar colour, the highest day (01/05) tallest.
        const QRgb bar = qRgb(44, 110, 170);
        QList<int> heights;
        bool inBar = false;
        for (int x = 0; x < chart.width(); ++x) {
            int h = 0;
            for (int y = 0; y < chart.height(); ++y)
                h += chart.pixel(x, y) == bar;
            // A height is recorded only on entering a bar, so each bar counts once, by its first
            // column.
            if (h > 0 && !inBar)
                heights << h;
            inBar = h > 0;
        }
        QCOMPARE(heights.size(), 3);
        QVERIFY(heights[0] > heights[1] && heights[1] > heights[2]);
    }

    void openTicketsWhateverTheSelection_data()
    {
        QTest::addColumn<std::optional<QString>>("selection");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("a date range") << std::optional(kRangeFormula);
        QTest::newRow("a ticket") << std::optional(u" {QrMain.ID} = 1001"_s);
    }
    void openTicketsWhateverTheSelection()
    {
        QFETCH(std::optional<QString>, selection);
        QString error;
        const auto report = render(u"RptRivivevReport.rpt"_s, selection, {}, &error);
        QVERIFY2(report, qPrintable(error));
        // Only the two open rows appear for every selection, and the date range never reaches the
        // header.
        QCOMPARE(csvColumn(*report, 0), (QStringList{u"1005"_s, u"1007"_s}));
        QVERIFY(!report->runningHeader.contains(u"1403/01/01"_s));
    }

    void everyTicketWithoutSelection()
    {
        QString error;
        const auto report = render(u"RptAll.rpt"_s, std::nullopt, {}, &error);
        QVERIFY2(report, qPrintable(error));
        // All seven rows appear, and no date-range wording does.
        QCOMPARE(report->csvRows.size(), 7);
        QVERIFY(!report->html.contains(u"از تاریخ"_s));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<std::optional<QString>>("selection");
        QTest::addColumn<Values>("values");

        QTest::newRow("missing template") << u"NoSuchReport.rpt"_s << std::optional(kRangeFormula) << range();
        QTest::newRow("unknown column") << u"RptAll.rpt"_s << std::optional(u" {QrMain.Weight} = 7"_s) << range();
        // The formula ends at = with no value after it.
        QTest::newRow("filter chosen as text without a match")
            << u"RptAll.rpt"_s << std::optional(kRangeFormula + u" and  {QrMain.kalaid} = "_s) << range();
        // The formula carries a semicolon and a second statement.
        QTest::newRow("SQL in the formula")
            << u"RptAll.rpt"_s << std::optional(u" {QrMain.ID} = 1; DROP TABLE tblMain"_s) << range();
        QTest::newRow("value without quotes")
            << u"RptAll.rpt"_s << std::optional(kRangeFormula) << Values{{u"Stdate"_s, u"1403/01/01"_s}};
        QTest::newRow("value with one quote")
            << u"RptAll.rpt"_s << std::optional(kRangeFormula) << Values{{u"Stdate"_s, u"'1403/01/01"_s}};
        // harf is a value of the ticket template, not of this summary.
        QTest::newRow("value the template does not name")
            << u"RptAll.rpt"_s << std::optional(kRangeFormula) << Values{{u"harf"_s, u"'x'"_s}};
        QTest::newRow("dates on the open-tickets report")
            << u"RptRivivevReport.rpt"_s << std::optional<QString>() << range();
    }
    void failures()
    {
        QFETCH(QString, file);
        QFETCH(std::optional<QString>, selection);
        QFETCH(Values, values);
        QString error;
        QVERIFY(!render(file, selection, values, &error));
        QVERIFY(!error.isEmpty());
        // The operator is told the engine failed; the log keeps its words.
        QCOMPARE(m_failure->kind, Failure::Kind::Io);
        QCOMPARE(m_failure->text, Texts::ReportEngine::Failed.str());
        QCOMPARE(m_failure->detail, error);
        // The rows are still there after a formula that tried to drop them.
        QSqlQuery count(Store::database(Startup::businessConnection(), &error));
        QVERIFY(count.exec(u"SELECT count(*) FROM tblMain"_s) && count.next());
        // Still the seven rows from initTestCase.
        QCOMPARE(count.value(0).toInt(), 7);
    }

    void valuesLoseExactlyOneQuoteEachSide()
    {
        QString error;
        // The value is wrapped in doubled quotes on each side. Removing one from each end leaves a
        // quote at each end, which the HTML shows escaped as &#39;.
        const auto report = render(u"RptGhabz.rpt"_s, u" {QrMain.ID} = 1002"_s,
                                   {{u"HARF"_s, u"''هجده هزار کيلوگرم ''"_s}}, &error);
        QVERIFY2(report, qPrintable(error));
        QVERIFY(report->html.contains(u"&#39;هجده هزار کيلوگرم &#39;"_s));
    }

    void namesAreEscapedInHtml()
    {
        QString error;
        const auto report = render(u"RptAll.rpt"_s, kRangeFormula, range(), &error);
        QVERIFY2(report, qPrintable(error));
        // The markup in the name is escaped in the HTML, yet the laid-out document shows the name
        // as written.
        QVERIFY(report->html.contains(u"بازرگانی &lt;b&gt;امین&lt;/b&gt; &amp; پسران"_s));
        QVERIFY(!report->html.contains(u"<b>امین"_s));
        const auto doc = report->document();
        QVERIFY(doc->toPlainText().contains(kOddCustomer));
        // The document's default direction is right to left.
        QCOMPARE(doc->defaultTextOption().textDirection(), Qt::RightToLeft);
    }

    // Table columns run from the right, as the text does; the plate alone reads from the left.
    void tablesRunRightToLeft()
    {
        QString error;
        const auto summary = render(u"RptAll.rpt"_s, kRangeFormula, range(), &error);
        QVERIFY2(summary, qPrintable(error));
        const auto ticket = render(u"RptGhabz.rpt"_s, u" {QrMain.ID} = 1001"_s, {}, &error);
        QVERIFY2(ticket, qPrintable(error));
        for (const auto &[report, order] :
             {std::pair{summary.get(), QStringList{u"ردیف"_s, u"شماره قبض"_s, u"تاریخ"_s, u"تعرفه"_s}},
              std::pair{ticket.get(), QStringList{u"مشتری"_s, u"شرکت فولاد کویر"_s, u"کالا"_s, u"سیمان"_s}},
              std::pair{ticket.get(), QStringList{u"67"_s, u"345"_s, u"12"_s}}}) {
            const auto doc = report->document();
            // A fixed text width gives the layout fixed positions. Each text in an order list must
            // stand left of the one before it, since the lists run right to left.
            doc->setTextWidth(600);
            double previous = 1e9;
            for (const QString &text : order) {
                // Whole-word, case-sensitive search keeps a short figure such as 12 from matching
                // inside a longer word.
                const QTextCursor at = doc->find(text, 0, QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively);
                QVERIFY2(!at.isNull(), qPrintable(text));
                // A block's centre stands for where its text sits across the page.
                const double x = doc->documentLayout()->blockBoundingRect(at.block()).center().x();
                QVERIFY2(x < previous, qPrintable(text));
                previous = x;
            }
        }
    }

    void csvFile_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("Persian") << kOddCustomer << kOddCustomer.toUtf8();
        // A comma makes the field quoted.
        QTest::newRow("comma") << u"12,5"_s << QByteArray("\"12,5\"");
        // Quotes inside a field are doubled and the field is quoted.
        QTest::newRow("quote") << u"a \"b\""_s << QByteArray("\"a \"\"b\"\"\"");
        QTest::newRow("line break") << u"a\nb"_s << QByteArray("\"a\nb\"");
        // A leading = gets an apostrophe; the quotes inside then also make the field quoted, with
        // them doubled.
        QTest::newRow("formula") << u"=HYPERLINK(\"x\")"_s << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
        // A leading +, - or @ also gets an apostrophe, but no quotes.
        QTest::newRow("plus") << u"+1"_s << QByteArray("'+1");
        QTest::newRow("minus") << u"-5"_s << QByteArray("'-5");
        QTest::newRow("at") << u"@SUM(A1)"_s << QByteArray("'@SUM(A1)");
        QTest::newRow("plain number") << u"38240"_s << QByteArray("38240");
        // An empty field writes nothing between the comma and the line end.
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void csvFile()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, written);
        RenderedReport report;
        report.csvHeader = {u"شماره"_s, u"نام"_s};
        report.csvRows = {{u"1"_s, field}};
        const QString path = m_home->path() + u"/out.csv"_s;
        const auto saved = report.writeCsv(path);
        QVERIFY2(saved, saved ? "" : qPrintable(saved.failure().text));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A UTF-8 byte-order mark, then the header and each row, each ended by CR LF.
        QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") + u"شماره,نام\r\n1,"_s.toUtf8() + written + "\r\n");
    }

    void csvOfAReportKeepsPersian()
    {
        QString error;
        const auto report = render(u"RptByGoods.rpt"_s, kRangeFormula, range(), &error);
        QVERIFY2(report, qPrintable(error));
        const QString path = m_home->path() + u"/goods.csv"_s;
        const auto written = report->writeCsv(path);
        QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // CSV figures have no thousands separators, unlike the HTML totals.
        QVERIFY(bytes.contains(u"آهن آلات,2,44250,350000\r\n"_s.toUtf8()));
    }

    // Beside each weight: typed by hand or read while the scale moved; nothing
    // beside a weight read stable.
    void weightsSayHowTheyWereTaken_data()
    {
        QTest::addColumn<int>("firstTaken");
        QTest::addColumn<int>("secondTaken");
        QTest::addColumn<QString>("firstMark");
        QTest::addColumn<QString>("secondMark");
        const QString typed = Texts::ReportEngine::Typed.str(), unstable = Texts::ReportEngine::Unstable.str();
        // Taken 0 reads stable and prints no mark; the rows pair 1 with the unstable mark and 2
        // with the typed one.
        QTest::newRow("both read stable") << 0 << 0 << QString() << QString();
        QTest::newRow("first typed") << 2 << 0 << typed << QString();
        QTest::newRow("second unstable") << 0 << 1 << QString() << unstable;
        QTest::newRow("unstable, then typed") << 1 << 2 << unstable << typed;
    }

    void weightsSayHowTheyWereTaken()
    {
        QFETCH(int, firstTaken);
        QFETCH(int, secondTaken);
        QFETCH(QString, firstMark);
        QFETCH(QString, secondMark);
        // Net 27310 − 9870 = 17440, but only the two weights' cells are checked.
        addTicket(1201, 14030301, 2, 2, 1234567, u"ب"_s, 27310, 9870, 150000);
        const auto removed = qScopeGuard([this] { exec(u"DELETE FROM tblMain WHERE id = 1201"_s); });
        exec(u"UPDATE tblMain SET FirstwTaken = ?, SecendwTaken = ? WHERE id = 1201"_s, {firstTaken, secondTaken});
        QString error;
        const auto report = render(u"RptGhabz.rpt"_s, u" {QrMain.ID} = 1201"_s, {}, &error);
        QVERIFY2(report, qPrintable(error));
        // The mark follows the weight in the same cell. Trimming drops the trailing space when
        // there is no mark.
        QCOMPARE(cellWith(*report, u"27,310"_s), (u"27,310 "_s + firstMark).trimmed());
        QCOMPARE(cellWith(*report, u"9,870"_s), (u"9,870 "_s + secondMark).trimmed());
    }

    // The printout names the log rows of its weighings and the check code of the
    // second, as the log holds them; the code on the page is one the check accepts.
    // A ticket weighed before there was a log prints without them.
    void printoutCarriesItsLogNumbersAndCheckCode_data()
    {
        QTest::addColumn<QString>("ticket");
        QTest::newRow("weighed twice") << u"complete"_s;
        QTest::newRow("first weighing only") << u"open"_s;
        QTest::newRow("weighed before the log") << u"old"_s;
    }

    void printoutCarriesItsLogNumbersAndCheckCode()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        QFETCH(QString, ticket);
        qint64 id = 5001; // never a number the store gives
        if (ticket == u"old")
            addTicket(int(id), 14030301, 2, 2, 1234567, u"ب"_s, 30500, 11250, 150000);
        else
            id = weighedTicket(ticket == u"complete");
        QVERIFY(id > 0);
        const auto removed = qScopeGuard([&] { exec(u"DELETE FROM tblMain WHERE id = ?"_s, {id}); });

        QString error;
        QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
        const auto seal = Journal::ticketSeal(db, id);
        QVERIFY2(seal, qPrintable(seal ? QString() : seal.failure().text));
        // A row inserted directly has no log rows; an open ticket has only the first one.
        QCOMPARE(seal->firstSeq > 0, ticket != u"old");
        QCOMPARE(seal->secondSeq > 0, ticket == u"complete");

        const auto report = render(u"RptGhabz.rpt"_s, u" {QrMain.ID} = "_s + QString::number(id), {}, &error);
        QVERIFY2(report, qPrintable(error));
        const QString doc = report->document()->toPlainText();
        // Takes the text after the label and colon up to the next whitespace, or a marker naming a
        // missing label.
        auto after = [&](const QString &label) {
            const auto m = QRegularExpression(label + u":[ \\t]*(\\S*)"_s).match(doc);
            return m.hasMatch() ? m.captured(1) : u"<no %1>"_s.arg(label);
        };
        // A zero sequence number prints as nothing after its label.
        auto number = [](qint64 seq) { return seq > 0 ? QString::number(seq) : QString(); };
        QCOMPARE(after(u"شماره ثبت توزین اول"_s), number(seal->firstSeq));
        QCOMPARE(after(u"شماره ثبت توزین دوم"_s), number(seal->secondSeq));

        // The code as the page shows it, read back out of the PDF.
        const QString page = pdfText(*report, u"sealed.pdf"_s);
        QVERIFY2(!page.startsWith(u'!'), qPrintable(page));
        const QStringList codes = [&] {
            QStringList found;
            for (const QString &line : page.split(u'\n')) {
                if (!containsWords(line, u"کد کنترل"_s))
                    continue;
                // The code is eight upper-case hexadecimal digits on a line that also carries the
                // check-code label.
                for (const auto &m : QRegularExpression(u"\\b[0-9A-F]{8}\\b"_s).globalMatch(line))
                    found << m.captured(0);
            }
            return found;
        }();
        // Latin text in a right-to-left page: the reader of the PDF may move its
        // brackets, and the type joins "ff" into one glyph.
        const QString latin = page.normalized(QString::NormalizationForm_KC);
        QVERIFY2(latin.contains(u"Weighbridge "_s + Identity::version()) && latin.contains(Identity::executableHash()),
                 qPrintable(page));
        if (ticket != u"complete") {
            // Only a ticket weighed twice prints a check code.
            QVERIFY2(codes.isEmpty(), qPrintable(codes.join(u' ')));
            return;
        }
        QCOMPARE(codes, QStringList{seal->checkCode});
        // The printed code must pass the check made with this installation's key for this ticket.
        const auto check = Verify::checkCode(db, Seal::installationKey(), id, codes.front());
        QVERIFY2(check.matches, qPrintable(check.text));
    }

    // A printout and a summary name the weighing log's last row when printed: a log
    // later cut short is shorter than its paper.
    void printoutsCarryTheLogsHead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("ticket") << u"RptGhabz.rpt"_s;
        QTest::newRow("summary") << u"RptAll.rpt"_s;
        QTest::newRow("open tickets") << u"RptRivivevReport.rpt"_s;
    }

    void printoutsCarryTheLogsHead()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        QFETCH(QString, file);
        const qint64 id = weighedTicket(true);
        QVERIFY(id > 0);
        const auto removed = qScopeGuard([&] { exec(u"DELETE FROM tblMain WHERE id = ?"_s, {id}); });
        QString error;
        QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
        const auto head = Seal::storedHead(db, Seal::Book::Log);
        // seq > 1 shows the log already holds rows, including the weighings just made.
        QVERIFY(head && head->seq > 1);

        const auto report = file == u"RptGhabz.rpt" ? render(file, u" {QrMain.ID} = "_s + QString::number(id), {}, &error)
                            : file == u"RptAll.rpt"   ? render(file, kRangeFormula, range(), &error)
                                                      : render(file, std::nullopt, {}, &error);
        QVERIFY2(report, qPrintable(error));
        const QString page = pdfText(*report, u"head.pdf"_s);
        QStringList codes;
        for (const QString &line : page.split(u'\n')) {
            if (!containsWords(line, u"آخرین ثبت دفتر توزین هنگام چاپ"_s))
                continue;
            // The head is printed as a sequence number, a dash and eight hex digits. The marked
            // lines must hold exactly one, equal to the stored head's code.
            for (const auto &m : QRegularExpression(u"\\b\\d+-[0-9A-F]{8}\\b"_s).globalMatch(line))
                codes << m.captured(0);
        }
        QVERIFY2(codes == QStringList{head->code()}, qPrintable(head->code() + u'\n' + page));
    }

    // A copy says so at the top of its page, over any template, one that knows
    // nothing of copies too, and the ticket still fits its one page.
    void copyMarkStandsOnAnyTemplate_data()
    {
        QTest::addColumn<QString>("templateText"); // empty: the shipped ticket
        QTest::newRow("shipped ticket") << QString();
        // A header of key: value lines, then --- and the body. Nothing in it mentions copies.
        QTest::newRow("template of its own") << u"title: قبض\npage: A5 portrait\nmargins: 8\nvalues: harf\n"
                                                "page-numbers: no\n---\n<html><body dir=\"rtl\">{{#rows}}"
                                                "<p>شماره قبض: {{ID}}</p><p>وزن خالص: {{NetW_f}}</p>"
                                                "{{/rows}}</body></html>\n"_s;
    }

    void copyMarkStandsOnAnyTemplate()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        QFETCH(QString, templateText);
        ReportRequest request;
        request.templateFile = reportsFolder() + u"/RptGhabz.rpt"_s;
        if (!templateText.isEmpty()) {
            request.templateFile = m_home->path() + u"/Own.rpt"_s;
            writeFile(request.templateFile, templateText.toUtf8());
        }
        request.selection = u" {QrMain.ID} = 1001"_s;
        request.connectionText = Startup::businessConnection();
        QString error;
        const auto report = run(request, &error);
        QVERIFY2(report, qPrintable(error));
        const QString first = pdfText(*report, u"first.pdf"_s);
        QVERIFY2(!first.startsWith(u'!'), qPrintable(first));
        QVERIFY(!containsWords(first, u"رونوشت"_s));

        // The third print is the second copy, so its mark carries 2.
        report->copyMark = TicketPrints::copyMark(3);
        QCOMPARE(report->copyMark, u"رونوشت 2"_s);
        const QString copy = pdfText(*report, u"copy.pdf"_s);
        QVERIFY2(!copy.startsWith(u'!'), qPrintable(copy));
        // The mark is the first line of the page, above the ticket.
        const QString top = copy.section(u'\n', 0, 0, QString::SectionSkipEmpty);
        QVERIFY2(containsWords(top, u"رونوشت"_s) && top.contains(u"2"_s), qPrintable(copy));
        const QString path = m_home->path() + u"/copy.pdf"_s;
        // The mark must not push the ticket onto a second page.
        QVERIFY(popplerOutput(u"pdfinfo"_s, {path}).contains(QRegularExpression(u"Pages:\\s+1\\b"_s)));
    }

    // A report too long to keep in memory paints the same pages as the template
    // alone makes, and its totals are the database's sums.
    void streamedReportsMatchTheDatabase_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("section");
        // The tag after which the template comment is inserted for the template-only render.
        QTest::newRow("all tickets") << u"RptAll.rpt"_s << u"{{#rows}}\n"_s;
        QTest::newRow("by customer") << u"RptByCustomer.rpt"_s << u"{{#groups}}\n"_s;
        QTest::newRow("by goods") << u"RptByGoods.rpt"_s << u"{{#groups}}\n"_s;
    }

    void streamedReportsMatchTheDatabase()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        QFETCH(QString, file);
        QFETCH(QString, section);
        const auto removed = longMonth();
        QString error;
        const auto streamed = renderLongMonth(file, &error);
        QVERIFY2(streamed, qPrintable(error));
        QVERIFY(streamed->longTable);
        QVERIFY2(!streamed->html.contains(u"1403/06/15"_s), "the rows are painted from disk, not kept in the HTML");

        QSqlQuery sums(Store::database(Startup::businessConnection(), &error));
        // The sums are taken from QrMain over the same month the report selects.
        QVERIFY(sums.exec(u"SELECT count(*), sum(NetW), sum(Tarefe) FROM QrMain WHERE Tarikh BETWEEN 14030601 AND 14030631"_s)
                && sums.next());
        QCOMPARE(sums.value(0).toInt(), kLongMonthTickets);
        const QLocale english(QLocale::English);
        const QString text = pdfText(*streamed, u"streamed-text.pdf"_s);
        // The net and tariff sums, printed with English grouping such as 81,370, must appear in
        // the PDF text.
        for (const int column : {1, 2})
            QVERIFY2(text.contains(english.toString(sums.value(column).toLongLong())), qPrintable(text.right(2000)));

        // Each CSV line's figures add up to the database's, through the lines kept on disk.
        double net = 0;
        qsizetype lines = 0;
        // Net is CSV column 7 in the all-tickets report (after id, date, plate, customer, goods,
        // first and second) and column 2 in the grouped ones (after name and count).
        const int netColumn = file == u"RptAll.rpt" ? 7 : 2;
        // eachCsvRow hands every row to the callback in turn, through the lines kept on disk;
        // returning an empty result carries on.
        const auto read = streamed->eachCsvRow([&](const QStringList &line) -> Result<void> {
            net += line.value(netColumn).toDouble();
            ++lines;
            return {};
        });
        QVERIFY2(read, read ? "" : qPrintable(read.failure().text));
        QCOMPARE(lines, streamed->csvRowCount());
        QCOMPARE(qint64(net), sums.value(1).toLongLong());
        if (file == u"RptAll.rpt") {
            QCOMPARE(lines, qsizetype(kLongMonthTickets));
            // Only the all-tickets report is required to spool its CSV rows.
            QVERIFY(streamed->csvSpool);
        }

        // Rows, groups, subtotals and their order as the template alone lays them out.
        QFile original(reportsFolder() + u'/' + file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QString template_ = QString::fromUtf8(original.readAll());
        QVERIFY(template_.contains(section));
        template_.replace(section, section + u"{{! by the template }}\n"_s);
        const QString copy = m_home->path() + u"/general-"_s + file;
        writeFile(copy, template_.toUtf8());
        const auto general = renderLongMonth(copy, &error);
        QVERIFY2(general, qPrintable(error));
        // The template-only render keeps its CSV rows in memory.
        QVERIFY(!general->csvSpool);
        QCOMPARE(pdfWords(*streamed, u"streamed.pdf"_s), pdfWords(*general, u"general.pdf"_s));
        const QString streamedCsv = m_home->path() + u"/streamed.csv"_s, generalCsv = m_home->path() + u"/general.csv"_s;
        for (const auto &[report, path] : {std::pair{streamed.get(), streamedCsv}, std::pair{general.get(), generalCsv}}) {
            const auto written = report->writeCsv(path);
            QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        }
        // Both CSV files must be byte for byte the same.
        QCOMPARE(readFile(streamedCsv), readFile(generalCsv));
    }

    // A stop asked through the progress ends the job with cancelledText() and leaves
    // whatever stood at the target as it was, and nothing beside it.
    // A report laid out and written on another thread (a PDF saved beside the
    // preview) still paints on this one once that thread is gone: the fonts of a
    // thread go with it, so the table is not painted with them.
    void paintsAfterAnotherThreadWroteIt()
    {
        const auto removed = longMonth();
        QString error;
        const auto report = renderLongMonth(u"RptAll.rpt"_s, &error);
        QVERIFY2(report && report->longTable, qPrintable(error));
        const QString pdf = m_home->path() + u"/elsewhere.pdf"_s;
        auto writeElsewhere = [&] {
            // The result starts as a failure, so a thread that never ran the write fails the
            // check.
            Result<void> written = Failure::io(u"not run"_s);
            // The thread is waited on for up to two minutes and then destroyed, so its fonts are
            // gone before this thread paints.
            std::unique_ptr<QThread> other(QThread::create([&] { written = report->writePdf(pdf); }));
            other->start();
            QVERIFY(other->wait(120000));
            QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        };
        // Pages are laid out for a 300 dpi device and painted into a 75 dpi image, scaled by
        // 75/300 = 0.25.
        PdfDevice screen(report->pageLayout, 300);
        const QRect paper = report->pageLayout.paintRectPixels(75);
        auto pageImage = [&] {
            const auto pages = report->layoutPages(&screen);
            QImage image(paper.size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(75.0 / 300, 75.0 / 300);
            // Only page 1 is painted and compared.
            report->paintPage(&painter, *pages, 1);
            return image;
        };
        writeElsewhere(); // laid out first on a thread that is gone now
        const QImage first = pageImage();
        writeElsewhere(); // and again while this thread's layout stands
        // The page must look the same after the layout made on the vanished thread as after a
        // second write.
        QCOMPARE(pageImage(), first);
    }

    void stoppedJobsLeaveNoFile_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("atOnce"); // at the first word of progress, before anything is counted
        QTest::newRow("render") << u"render"_s << false;
        QTest::newRow("pdf") << u"pdf"_s << false;
        QTest::newRow("pdf while its rows are measured") << u"pdf"_s << true;
        QTest::newRow("csv") << u"csv"_s << false;
    }

    void stoppedJobsLeaveNoFile()
    {
        QFETCH(QString, job);
        QFETCH(bool, atOnce);
        const auto removed = longMonth();
        const QString folder = m_home->path() + u"/stopped-"_s + job;
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + u"/report."_s + job;
        // The earlier content at the target must survive the stopped job unchanged.
        writeFile(target, "what was there");

        qint64 lastDone = -1, lastTotal = -1;
        auto stopMidway = [&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
            // Returning true lets the job go on. With atOnce false it carries on while the total
            // is 0 or under half is done, so a 3000-row total stops at 1500. With atOnce true it
            // stops at the first call.
            return !atOnce && (total == 0 || done < total / 2);
        };
        QString error;
        // The progress reaches the render only in the render case; the others stop at writing.
        const auto report = renderLongMonth(u"RptAll.rpt"_s, &error, job == u"render" ? stopMidway : ReportProgress());
        if (job == u"render") {
            QVERIFY(!report);
            QCOMPARE(m_failure->kind, Failure::Kind::Cancelled);
            QCOMPARE(error, ReportEngine::cancelledText());
            QCOMPARE(lastTotal, qint64(kLongMonthTickets)); // rows read of rows selected
        } else {
            QVERIFY2(report, qPrintable(error));
            const auto written = job == u"pdf" ? report->writePdf(target, stopMidway)
                                               : report->writeCsv(target, stopMidway);
            QVERIFY(!written);
            QCOMPARE(written.failure().kind, Failure::Kind::Cancelled);
            QCOMPARE(written.failure().text, ReportEngine::cancelledText());
            PdfDevice pages(report->pageLayout, 300);
            if (job == u"pdf" && !atOnce) // pages done of the report's pages
                QCOMPARE(lastTotal, qint64(RenderedReport::pageCount(*report->layoutPages(&pages))));
            if (atOnce) // stopped before a page was counted, and none painted since
                QCOMPARE(lastTotal, 0);
        }
        if (!atOnce)
            QVERIFY(lastDone > 0 && lastTotal > 1);
        QCOMPARE(readFile(target), QByteArray("what was there"));
        // Listing hidden files too shows that no partial or temporary file was left beside the
        // target.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});
    }

    // Each print counts one more; a ticket that is not there is said to be gone, and
    // nothing is counted for it.
    void ticketPrintsCountUp()
    {
        addTicket(1301, 14030401, 2, 2, 1234567, u"ب"_s, 20000, 8000, 150000);
        const auto removed = qScopeGuard([this] { exec(u"DELETE FROM tblMain WHERE id = 1301"_s); });
        const QString connection = Startup::businessConnection();
        // valueOr(-1) keeps a failure apart from a real count of 0.
        QCOMPARE(TicketPrints::printed(connection, 1301).valueOr(-1), 0);
        for (const int number : {1, 2}) {
            const auto added = TicketPrints::addPrint(connection, 1301);
            QVERIFY2(added, added ? "" : qPrintable(added.failure().text));
            // addPrint returns the new count, 1 and then 2.
            QCOMPARE(*added, number);
        }
        QCOMPARE(TicketPrints::printed(connection, 1301).valueOr(-1), 2);
        // Both reading and adding for an id that does not exist fail the same way.
        for (const auto &missing : {TicketPrints::printed(connection, 1399), TicketPrints::addPrint(connection, 1399)}) {
            QVERIFY(!missing);
            // A missing ticket is reported as a Changed failure with a fixed text naming it.
            QCOMPARE(missing.failure().kind, Failure::Kind::Changed);
            QCOMPARE(missing.failure().text, u"There is no ticket 1399"_s);
        }
    }

    void unwritablePathsFail()
    {
        RenderedReport report;
        // An empty report is used, and each writer must fail with Io when its folder does not
        // exist.
        for (const auto &written : {report.writeCsv(m_home->path() + u"/no/such/folder/x.csv"_s),
                                    report.writePdf(m_home->path() + u"/no/such/folder/x.pdf"_s),
                                    report.writeXlsx(m_home->path() + u"/no/such/folder/x.xlsx"_s)}) {
            QVERIFY(!written);
            QCOMPARE(written.failure().kind, Failure::Kind::Io);
            QVERIFY(!written.failure().text.isEmpty());
        }
    }
};

QTEST_MAIN(TstReportEngine)
#include "tst_reportengine.moc"
