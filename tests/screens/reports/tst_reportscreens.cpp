/*
 * Drives the report screens through Qt Test: the report-choice screen, the waiting screen, the
 * ticket and summary viewers and the shared report viewer, against a fresh test home seeded in
 * init with goods, customers, drivers, places and two tickets. Most tests replace one of two
 * global hooks, the viewer's renderer or the waiting screen's runner, so that a click stops at a
 * recorded request. Other tests let the default build path write real PDF, CSV and XLSX files and
 * read them back with poppler tools. init saves both hooks and cleanup restores them, so no test
 * leaks a hook into the next. Print counts, copy marks and the audit trail are read straight from
 * the business database.
 */
#include "core/config/apppaths.h"
#include "screens/widgets/shell.h"
#include "core/station/startup.h"
#include "screens/reports/frmghabzprint.h"
#include "screens/reports/frmreports.h"
#include "core/texts/reports.h"
#include "screens/reports/frmtotalreport.h"
#include "screens/reports/frmwaiting.h"
#include "screens/reports/pagepreview.h"
#include "core/reports/persianfont.h"
#include "screens/reports/reportviewer.h"
#include "pdftext.h"
#include "screensupport.h"
#include "core/store/connection.h"
#include "core/store/recordsetmodel.h"
#include "testsupport.h"
#include "xlsxsupport.h"
#include "screens/widgets/longjob.h"
#include "core/base/shamsi.h"
#include "core/indicator/serialsettings.h"
#include "screens/mainwindow/frmmain.h"
#include "simulator.h"

#include <QAction>
#include <QJsonArray>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <QScopeGuard>
#include <QDir>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// Compared verbatim with the text of the message shown when a template cannot be rendered.
const QString failure = u"خطايي در نرم افزار گزارش گيري رخ داده است "_s;
// The display text of the report kind bound to RptAll.rpt; fill and the selection tests pick the
// kind by this text.
const QString allTickets = u"گزارش کلي قبض ها"_s;

// Box name → text, filled in this order; "#" before a name picks it from the list.
using Filters = QList<std::pair<QString, QString>>;

// A request as the viewer was handed it.
struct Rendered
{
    // How many renders the recorder saw; tests compare it to 1 to prove that a viewer renders only
    // once.
    int count = 0;
    // A copy of the latest request, so a test can inspect the template path, selection and formula
    // values after the viewer returns.
    ReportRequest last;
};

// Whether an arrow points left: the drawn column at its left end, the tip, is
// shorter than the one at its right end, the base.
bool arrowPointsLeft(const QIcon &icon)
{
    // Both helpers render at 40 by 40, so they sample a fixed grid whatever sizes the icon itself
    // offers.
    const QImage image = icon.pixmap(40, 40).toImage();
    // Counts the pixels with alpha above half in column x, which is the drawn height of that
    // column.
    auto height = [&](int x) {
        int h = 0;
        for (int y = 0; y < image.height(); ++y)
            h += qAlpha(image.pixel(x, y)) > 128;
        return h;
    };
    // Empty columns are skipped from each side, so the comparison uses the first and last drawn
    // columns rather than transparent padding.
    int left = 0, right = image.width() - 1;
    while (left < right && height(left) == 0)
        ++left;
    while (right > left && height(right) == 0)
        --right;
    // For a left-pointing triangle the tip column might be 2 pixels high and the base 20, giving
    // true. An icon with no drawn column ends with left equal to right and gives false.
    return height(left) < height(right);
}

// Whether every pixel drawn in inner is drawn in outer too, and outer has more.
bool drawnOver(const QIcon &outer, const QIcon &inner)
{
    // Both icons are sampled at the same size, so pixel positions line up.
    const QImage a = outer.pixmap(40, 40).toImage(), b = inner.pixmap(40, 40).toImage();
    bool more = false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const bool inA = qAlpha(a.pixel(x, y)) > 128, inB = qAlpha(b.pixel(x, y)) > 128;
            // A single pixel drawn in inner but not in outer fails at once; two identical icons
            // return false because more is never set.
            if (inB && !inA)
                return false;
            more = more || (inA && !inB);
        }
    }
    return more;
}

} // namespace

// A Qt Test case: each private slot is a test, and init and cleanup run around every one of them.
class TstReportScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Captures every message box the screens would show, so tests check titles, ids, text and icon
    // instead of blocking on a dialog.
    std::unique_ptr<MessageRecorder> m_messages;
    // The hooks that were in place before init; cleanup restores them.
    ReportViewer::Renderer m_previousRenderer;
    FrmWaiting::Runner m_previousRunner;
    Rendered m_rendered;
    // How many times the waiting screen's runner was reached; 0 means the report screen refused
    // the request.
    int m_runs = 0;
    // The last request handed to the runner; empty until a run, and reset by a test before a
    // second click.
    std::optional<FrmWaiting::Request> m_atRun;
    // Reset to a default user in init; liveWeightMovesWhileAReportIsBuilt sets an id on it.
    User m_user;

    Station &station() { return m_home->station(); }

    // The summary the last run asked for.
    SummaryRequest askedSummary() const
    {
        // Returns a default SummaryRequest when nothing ran or the run was a ticket, so later
        // comparisons fail instead of std::get throwing.
        if (!m_atRun || !std::holds_alternative<SummaryRequest>(*m_atRun))
            return {};
        return std::get<SummaryRequest>(*m_atRun);
    }

    // The summary of every ticket of Farvardin 1403, with filters.
    static SummaryRequest farvardin(const QString &file, SummarySelection::Selection selection = {14030101, 14030131, {}})
    {
        // The default selection covers 14030101 to 14030131 with no filters. The two texts are the
        // dates as typed, which reach the template as the Stdate and Eddate values.
        return {file, selection, u"1403/01/01"_s, u"1403/01/31"_s};
    }

    // The viewers render through a recorder instead of the engine.
    void recordRenders()
    {
        // Replaces the renderer for the rest of the test and returns an empty RenderedReport
        // instead of building one; cleanup restores the saved renderer.
        ReportViewer::setRenderer([this](const ReportRequest &request, const ReportProgress &) {
            ++m_rendered.count;
            m_rendered.last = request;
            return std::make_unique<RenderedReport>();
        });
    }

    // The report screen's button hands its request to the waiting screen, which stops there.
    void recordRuns()
    {
        // The runner neither renders nor opens a viewer, so a click on Print_Btn only records what
        // would have been built.
        FrmWaiting::setRunner([this](QWidget *, const FrmWaiting::Request &request) {
            ++m_runs;
            m_atRun = request;
        });
    }

    // Reads PrintCount for one tblMain row. It gives -1 when the query fails or the row is gone,
    // as after uncountedPrintIsNotMade deletes ticket 1.
    static int printCount(qint64 ticket)
    {
        QString error;
        // The error output is not checked here; a database that fails to open shows up as a failed
        // exec.
        QSqlQuery query(Store::database(Startup::businessConnection(), &error));
        query.prepare(u"SELECT PrintCount FROM tblMain WHERE id = ?"_s);
        query.addBindValue(ticket);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }

    // What the trail says of the ticket's updates, one change list each.
    static QStringList auditedUpdates(qint64 ticket)
    {
        QString error;
        QSqlQuery query(Store::database(Startup::businessConnection(), &error));
        // The table name is compared in lower case, so audit rows match however the name was
        // written; Seq keeps the updates in the order they happened.
        query.prepare(u"SELECT Detail FROM tblAudit WHERE lower(TableName) = 'tblmain' AND Serial = ? "
                      "AND Change = 'update' ORDER BY Seq"_s);
        query.addBindValue(ticket);
        QStringList details;
        // A failed query adds its error text as an entry, so the comparison shows the error
        // instead of passing as an empty trail.
        if (!query.exec())
            details << query.lastError().text();
        while (query.next())
            details << QString::fromUtf8(QJsonDocument::fromJson(query.value(0).toString().toUtf8()).toJson(QJsonDocument::Compact));
        return details;
    }

    // The first line of a PDF's text: where a copy says it is one.
    static QString topLine(const QString &path)
    {
        // The trailing dash makes pdftotext write to standard output; SectionSkipEmpty skips
        // leading blank lines before taking the first.
        return popplerOutput(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s}).section(u'\n', 0, 0, QString::SectionSkipEmpty);
    }

    static void printToPdf(ReportViewer *viewer, const QString &path)
    {
        // Printing goes through printTo just as a real print would, so the tests below see these
        // PDFs counted as prints.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        viewer->printTo(&printer);
    }

    // Fills the report screen: the kind, both dates, then the filters.
    static void fill(FrmReports &screen, const QString &kind, const QString &from, const QString &to)
    {
        // An empty kind sets index -1 and leaves no kind chosen, as the no report kind refusal
        // rows need.
        auto *kinds = child<QComboBox>(screen, "DataCombo4");
        kinds->setCurrentIndex(kind.isEmpty() ? -1 : kinds->findText(kind));
        // The masked boxes take the text as given, so a short date such as 1403/01/ leaves the day
        // blank.
        child<QLineEdit>(screen, "MaskEdBox1")->setText(from);
        child<QLineEdit>(screen, "MaskEdBox2")->setText(to);
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets a fresh home, and prepare must succeed before any data is seeded.
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        // Points resource lookup at the folder of the test binary.
        AppPaths::provideResources(QCoreApplication::applicationDirPath());
        // Two names per lookup table. The filter rows expect matches by row id rather than by the
        // code inserted here: سيمان, inserted with code 2, appears in formulas as kalaid = 3.
        exec(u"INSERT INTO tblkala (kalaCode, kalaname) VALUES (1, 'گندم'), (2, 'سيمان')"_s);
        exec(u"INSERT INTO tblmoshtari (moshtaricode, moshtariname) VALUES (1, 'شرکت الف'), (2, 'شرکت ب')"_s);
        exec(u"INSERT INTO tblRanande (RanandeCode, RanandeName) VALUES (1, 'علي'), (2, 'رضا')"_s);
        exec(u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (1, 'تهران'), (2, 'اصفهان')"_s);
        // Two tickets: one with Compelet 1 and both weights (38240 - 14250 = 23990 net), one with
        // Compelet 0 and Secendw 0. Their ids are the ones the filter rows use.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Moshtariid, Kalaid, Ranandeid, Mabdaid, Maghsadid, Firstw, Secendw, Compelet) "
             "VALUES (14030105, 1234567, 2, 2, 2, 2, 3, 38240, 14250, 1), (14030120, 7654321, 3, 3, 3, 3, 2, 12000, 0, 0)"_s);
        m_user = User{};
        m_messages = std::make_unique<MessageRecorder>();
        m_rendered = {};
        m_runs = 0;
        m_atRun.reset();
        // setRenderer and setRunner return the hooks they replace; emptying both means each test
        // starts with the screens' own behaviour unless it sets a hook.
        m_previousRenderer = ReportViewer::setRenderer({});
        m_previousRunner = FrmWaiting::setRunner({});
    }

    void cleanup()
    {
        // Restores the hooks saved in init and drops any save-path override, so the next test's
        // screens see the defaults.
        ReportViewer::setRenderer(m_previousRenderer);
        FrmWaiting::setRunner(m_previousRunner);
        ReportViewer::setSavePath({});
        m_messages.reset();
        m_home.reset();
    }

    void reportScreenLoads()
    {
        FrmReports screen(station(), m_user);
        QCOMPARE(screen.windowTitle(), Texts::Reports::ScreenTitle.str());
        auto *kinds = child<QComboBox>(screen, "DataCombo4");
        // Five kinds in the combo, with none selected until the user picks one.
        QCOMPARE(kinds->count(), 5);
        QCOMPARE(kinds->currentIndex(), -1);
        // Each kind stands for its template file.
        const QModelIndex all = kinds->model()->index(kinds->findText(allTickets), 0);
        // The combo shows report names but binds each row to its template file name, read through
        // BoundValueRole.
        QCOMPARE(all.data(RecordSetModel::BoundValueRole).toString(), u"RptAll.rpt"_s);
        // The double spaces in the SQL text are part of the comparison.
        QCOMPARE(screen.Adodc1.sql().toString(), u"SELECT * FROM tblreports  order  by ReportName"_s);
        const QString today = ShamsiFuction::ShamsiTodayText();
        for (const char *box : {"MaskEdBox1", "MaskEdBox2"}) {
            // Both dates start at today's Shamsi date, in the masked yyyy/mm/dd form.
            QCOMPARE(child<QLineEdit>(screen, box)->text(), today);
            QCOMPARE(child<QLineEdit>(screen, box)->inputMask(), u"0000/00/00;_"_s);
        }
        auto *plate = child<QLineEdit>(screen, "Txt_Pelak");
        QCOMPARE(plate->maxLength(), 7);
        QCOMPARE(plate->placeholderText(), Texts::Reports::PlateDigitsOnly.str());
        // Letters, the dash and the dot are dropped as typed, and seven digits fill maxLength,
        // giving 1234567.
        QTest::keyClicks(plate, u"12a-34.5678"_s);
        QCOMPARE(plate->text(), u"1234567"_s);

        const std::pair<const char *, QString> lists[] = {
            {"DataCombo1", u"SELECT * FROM tblkala  order by  kalaname"_s},
            {"DataCombo2", u"SELECT * FROM tblmoshtari  order  by moshtariname "_s},
            {"DtaC_Ranande", u"SELECT * FROM tblRanande  order  by RanandeName "_s},
            {"DtaC_Mabda", u"SELECT * FROM tblmabdamaghsad  order  by MabdamaghsadName "_s},
            {"DtaC_Maghsad", u"SELECT * FROM tblmabdamaghsad  order  by MabdamaghsadName "_s},
        };
        for (const auto &[name, sql] : lists) {
            auto *list = child<QComboBox>(screen, name);
            QCOMPARE(list->count(), 3); // the reserved "-" row and two names
            // No name is chosen at the start, so no filter applies until one is typed or picked.
            QCOMPARE(list->currentText(), QString());
        }
        const RecordSet *recordSets[] = {&screen.Adodc2, &screen.Adodc3, &screen.Adodc4, &screen.Adodc5, &screen.Adodc6};
        // The record sets Adodc2 to Adodc6 line up, in order, with the five lists above.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(recordSets[i]->sql().toString(), lists[i].second);
        // Origin and destination read the same table through two separate record sets.
        QVERIFY(&screen.Adodc5 != &screen.Adodc6);

        const std::pair<const char *, QString> captions[] = {
            {"Lbl_ReportKind", Texts::Reports::ChooseKindCaption.str()}, {"Lbl_FromDate", Texts::Reports::FromDate.str()},
            {"Lbl_ToDate", Texts::Reports::ToDate.str()},           {"Lbl_Pelak", Texts::Reports::PlateCaption.str()},
            {"Lbl_Kala", Texts::Reports::GoodsCaption.str()},       {"Lbl_Moshtari", Texts::Reports::CustomerCaption.str()},
            {"Lbl_Ranande", Texts::Reports::DriverName.str()},         {"Lbl_Mabda", Texts::Reports::OriginName.str()},
            {"Lbl_Maghsad", Texts::Reports::DestinationName.str()},
            {"Lbl_Note", Texts::Reports::FilterNote.str()},
        };
        for (const auto &[name, text] : captions)
            QCOMPARE(child<QLabel>(screen, name)->text(), text);
        QCOMPARE(child<QPushButton>(screen, "Print_Btn")->text(), Texts::Reports::MakeReport.str());
        QCOMPARE(child<QPushButton>(screen, "exit")->text(), Texts::Reports::Exit.str());
        QCOMPARE(child<QPushButton>(screen, "XPButton1")->text(), Texts::Reports::Help.str());
        // Loading the screen alone shows no message.
        QVERIFY(m_messages->shown.isEmpty());
    }

    void selection_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<Filters>("filters");
        QTest::addColumn<QString>("selection");

        // Dates typed as 1403/01/01 become the integer 14030101 in the formula; with no filters
        // only the two date terms appear.
        QTest::newRow("date range only") << u"1403/01/01"_s << u"1403/01/31"_s << Filters{}
                                         << u" {QrMain.Tarikh} >= 14030101 and {QrMain.Tarikh} <= 14030131"_s;
        // Filter terms come in a fixed order, plate before goods, whatever order the boxes were
        // filled in; the next row checks the reverse.
        QTest::newRow("plate, then goods")
            << u"1403/01/01"_s << u"1403/01/31"_s
            << Filters{{u"Txt_Pelak"_s, u"1234567"_s}, {u"DataCombo1"_s, u"سيمان"_s}}
            << u" {QrMain.Tarikh} >= 14030101 and {QrMain.Tarikh} <= 14030131 and  {QrMain.Khodroid} = 1234567"
               " and  {QrMain.kalaid} = 3"_s;
        QTest::newRow("goods, then plate")
            << u"1403/01/01"_s << u"1403/01/31"_s
            << Filters{{u"DataCombo1"_s, u"سيمان"_s}, {u"Txt_Pelak"_s, u"1234567"_s}}
            << u" {QrMain.Tarikh} >= 14030101 and {QrMain.Tarikh} <= 14030131 and  {QrMain.Khodroid} = 1234567"
               " and  {QrMain.kalaid} = 3"_s;
        // The plate 0012345 loses its leading zeros and becomes 12345. Names typed or picked with
        // # give the same ids, and the terms follow the order plate, goods, customer, driver,
        // origin, destination.
        QTest::newRow("all six, filled backwards")
            << u"1402/12/01"_s << u"1403/02/15"_s
            << Filters{{u"DtaC_Maghsad"_s, u"#اصفهان"_s}, {u"DtaC_Mabda"_s, u"تهران"_s},
                       {u"DtaC_Ranande"_s, u"#رضا"_s},    {u"DataCombo2"_s, u"شرکت ب"_s},
                       {u"DataCombo1"_s, u"گندم"_s},      {u"Txt_Pelak"_s, u"0012345"_s}}
            << u" {QrMain.Tarikh} >= 14021201 and {QrMain.Tarikh} <= 14030215 and  {QrMain.Khodroid} = 12345"
               " and  {QrMain.kalaid} = 2 and  {QrMain.moshtariid} = 3 and  {QrMain.Ranandeid} = 3"
               " and  {QrMain.Mabdaid} = 2 and  {QrMain.Maghsadid} = 3"_s;
        // The same place chosen in both lists gives the same id for Mabdaid and Maghsadid.
        QTest::newRow("origin and destination from one places list")
            << u"1403/01/01"_s << u"1403/01/31"_s
            << Filters{{u"DtaC_Mabda"_s, u"اصفهان"_s}, {u"DtaC_Maghsad"_s, u"اصفهان"_s}}
            << u" {QrMain.Tarikh} >= 14030101 and {QrMain.Tarikh} <= 14030131 and  {QrMain.Mabdaid} = 3"
               " and  {QrMain.Maghsadid} = 3"_s;
        // A from date after the to date still goes through, giving a range that no ticket can
        // match.
        QTest::newRow("from after to is not refused")
            << u"1403/05/01"_s << u"1403/01/01"_s << Filters{}
            << u" {QrMain.Tarikh} >= 14030501 and {QrMain.Tarikh} <= 14030101"_s;
    }

    void selection()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(Filters, filters);
        // Clicks stop at the recording runner, so the test sees the request without the waiting
        // screen running.
        recordRuns();
        FrmReports screen(station(), m_user);
        screen.show();
        fill(screen, allTickets, from, to);
        for (const auto &[box, text] : filters) {
            QWidget *target = screen.findChild<QWidget *>(box);
            // A list gets its text either by picking a row (with the # prefix) or as typed edit
            // text. The other box, the plate, gets real key clicks that pass through its input
            // rules.
            if (auto *list = qobject_cast<QComboBox *>(target)) {
                if (text.startsWith(u'#'))
                    list->setCurrentIndex(list->findText(text.mid(1)));
                else
                    list->setEditText(text);
            } else {
                QTest::keyClicks(target, text);
            }
        }
        child<QPushButton>(screen, "Print_Btn")->click();

        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(m_runs, 1);
        const SummaryRequest asked = askedSummary();
        // The request keeps the selection as structured data; formula turns it into the text
        // compared with the row's selection.
        QTEST(SummarySelection::formula(asked.selection), "selection");
        QCOMPARE(asked.fromText, from);
        QCOMPARE(asked.toText, to);
        QCOMPARE(asked.templateName, u"RptAll.rpt"_s);

        // The engine reads the selection as written.
        FrmTotalReport viewer(station(), asked);
        QVERIFY(m_messages->shown.isEmpty());
        // A report present and no message shown mean the build from the recorded request
        // succeeded.
        QVERIFY(viewer.CrystalReport->report());

        // Back from the viewer the choices are as they were; a second click asks again.
        m_atRun.reset();
        // Because m_atRun was reset first, a stale request cannot pass the second check.
        child<QPushButton>(screen, "Print_Btn")->click();
        QCOMPARE(m_runs, 2);
        QTEST(SummarySelection::formula(askedSummary().selection), "selection");
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("field"); // the list named in the text, if any

        // Messages are compared by text id, so the rows hold ids rather than translated text.
        const QByteArray notice = Texts::Reports::Notice.id, error = Texts::Reports::Error.id;
        const QByteArray dates = Texts::Reports::DatesNeeded.id, kind = Texts::Reports::ChooseKind.id;
        const QByteArray notInList = Texts::Reports::NotInList.id;
        const QString date = u"1403/01/01"_s;
        // A missing kind is refused with a notice; missing or partial dates are refused with an
        // error.
        QTest::newRow("no report kind") << QString() << date << date << QString() << QString() << notice << kind
                                        << QString();
        QTest::newRow("blank from date") << allTickets << QString() << date << QString() << QString() << error << dates
                                         << QString();
        QTest::newRow("blank to date") << allTickets << date << QString() << QString() << QString() << error << dates
                                       << QString();
        // 1403/01/ and 1403/01/1 are each short of the day's digits and are treated like blank
        // dates.
        QTest::newRow("day not typed") << allTickets << date << u"1403/01/"_s << QString() << QString() << error << dates
                                       << QString();
        QTest::newRow("one digit short") << allTickets << u"1403/01/1"_s << date << QString() << QString()
                                         << error << dates << QString();
        // Kind first, then the dates, then the names.
        QTest::newRow("no kind and no date") << QString() << QString() << QString() << u"DataCombo1"_s
                                             << u"آهن"_s << notice << kind << QString();
        QTest::newRow("unknown goods") << allTickets << date << date << u"DataCombo1"_s << u"آهن"_s << notice << notInList << Texts::Reports::GoodsName.str();
        // A trailing blank is enough to miss: a name must match a list entry exactly.
        QTest::newRow("goods with a trailing blank") << allTickets << date << date << u"DataCombo1"_s << u"گندم "_s
                                                     << notice << notInList << Texts::Reports::GoodsName.str();
        QTest::newRow("unknown customer") << allTickets << date << date << u"DataCombo2"_s << u"شرکت ج"_s
                                          << notice << notInList << Texts::Reports::CustomerName.str();
        QTest::newRow("unknown driver") << allTickets << date << date << u"DtaC_Ranande"_s << u"حسن"_s << notice << notInList << Texts::Reports::DriverName.str();
        QTest::newRow("unknown origin") << allTickets << date << date << u"DtaC_Mabda"_s << u"شيراز"_s << notice << notInList << Texts::Reports::OriginName.str();
        QTest::newRow("unknown destination") << allTickets << date << date << u"DtaC_Maghsad"_s << u"شيراز"_s
                                             << notice << notInList << Texts::Reports::DestinationName.str();
    }

    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        recordRuns();
        FrmReports screen(station(), m_user);
        screen.show();
        fill(screen, kind, from, to);
        // The name is set as edit text rather than picked, so it can be one the list lacks.
        if (!box.isEmpty())
            child<QComboBox>(screen, qPrintable(box))->setEditText(typed);
        child<QPushButton>(screen, "Print_Btn")->click();

        // Exactly one message: checking stops at the first problem.
        QCOMPARE(m_messages->shown.size(), 1);
        QTEST(QByteArray(m_messages->shown.at(0).titleId), "title");
        QTEST(QByteArray(m_messages->shown.at(0).textId), "text");
        QFETCH(QString, field);
        // The NotInList text names the list that failed, filled in through say.
        if (!field.isEmpty())
            QCOMPARE(m_messages->shown.at(0).text, say(Texts::Reports::NotInList, field).words);
        // Even the refusals titled as a notice use the critical icon.
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Critical);
        // A refusal never reaches the runner.
        QCOMPARE(m_runs, 0);
    }

    void summaryRequest_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("all tickets") << u"RptAll.rpt"_s << true;
        // Only this exact spelling of the open-tickets template is sent without a selection or
        // formula values. The lower-case name is filtered like any other template, so the match is
        // case-sensitive.
        QTest::newRow("open tickets") << u"RptRivivevReport.rpt"_s << false;
        QTest::newRow("open tickets, other case") << u"rptrivivevreport.rpt"_s << true;
    }

    void summaryRequest()
    {
        QFETCH(QString, file);
        QFETCH(bool, filtered);
        recordRenders();
        FrmTotalReport viewer(station(), farvardin(file));
        QCOMPARE(viewer.windowTitle(), Texts::Reports::SummaryViewerTitle.str());
        QCOMPARE(m_rendered.count, 1);
        const ReportRequest &request = m_rendered.last;
        // The template path is the home's Reports folder plus the file name as given.
        QCOMPARE(request.templateFile, m_home->path() + u"/Reports/"_s + file);
        QCOMPARE(request.connectionText, Startup::businessConnection());
        if (filtered) {
            QCOMPARE(request.selection,
                     std::optional<QString>(u" {QrMain.Tarikh} >= 14030101 and {QrMain.Tarikh} <= 14030131"_s));
            // The dates reach the template's Stdate and Eddate formulas as quoted text.
            const QList<std::pair<QString, QString>> values{{u"Stdate"_s, u"'1403/01/01'"_s},
                                                            {u"Eddate"_s, u"'1403/01/31'"_s}};
            QCOMPARE(request.formulaValues, values);
        } else {
            QVERIFY(!request.selection.has_value());
            QVERIFY(request.formulaValues.isEmpty());
        }
    }

    void ticketRequest()
    {
        recordRenders();
        // Ticket 7 with weight 10000: the selection picks the row by ID, and the weight reaches
        // the harf formula as quoted text.
        FrmGhabzPrint viewer(station(), m_user, {7, 10000});
        QCOMPARE(viewer.windowTitle(), Texts::Reports::TicketViewerTitle.str());
        QCOMPARE(m_rendered.count, 1);
        const ReportRequest &request = m_rendered.last;
        QCOMPARE(request.templateFile, m_home->path() + u"/Reports/RptGhabz.rpt"_s);
        QCOMPARE(request.selection, std::optional<QString>(u" {QrMain.ID} = 7"_s));
        const QList<std::pair<QString, QString>> values{{u"harf"_s, u"'ده هزار کيلوگرم '"_s}};
        QCOMPARE(request.formulaValues, values);
        QCOMPARE(request.connectionText, Startup::businessConnection());
        QCOMPARE(viewer.CrystalReport->objectName(), u"CrystalReport"_s);
    }

    // The real engine, from the templates the program ships, to files on disk.
    void engineRendersTicketAndSummary()
    {
        FrmGhabzPrint ticket(station(), m_user, {1, 23990});
        QVERIFY(m_messages->shown.isEmpty());
        QVERIFY(ticket.CrystalReport->report());
        ticket.show();
        // pageCount is polled after show until at least one page exists.
        QTRY_VERIFY(ticket.CrystalReport->pageCount() >= 1);

        FrmTotalReport summary(station(), farvardin(u"RptAll.rpt"_s));
        QVERIFY(m_messages->shown.isEmpty());
        QVERIFY(summary.CrystalReport->report());
        // The summary carries table rows for CSV and XLSX; further down, the ticket is checked not
        // to offer rows.
        QVERIFY(!summary.CrystalReport->report()->csvRows.isEmpty());

        QStringList asked;
        QString target = m_home->path() + u"/out"_s;
        // The save question is answered with a path that has no extension, and the checks below
        // expect .pdf, .csv and .xlsx added for each format. Each call records the filter it was
        // asked with.
        ReportViewer::setSavePath([&](QWidget *, const QString &, const QString &, const QString &filter) {
            asked.append(filter);
            return target;
        });
        // An action must exist and be enabled and visible before it is triggered.
        auto trigger = [](QWidget &screen, const char *name) {
            auto *action = screen.findChild<QAction *>(QString::fromLatin1(name));
            QVERIFY(action && action->isEnabled() && action->isVisible());
            action->trigger();
        };
        trigger(summary, "Act_SavePdf");
        trigger(summary, "Act_SaveCsv");
        trigger(summary, "Act_SaveXlsx");
        QCOMPARE(asked.size(), 3);
        QFile pdf(target + u".pdf"_s);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
        QFile csv(target + u".csv"_s);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The CSV starts with the UTF-8 byte order mark.
        QCOMPARE(csv.read(3), QByteArray("\xEF\xBB\xBF"));
        // The spreadsheet holds the same rows, its weights as numbers.
        const RenderedReport &rows = *summary.CrystalReport->report();
        const QJsonObject sheet = readXlsx(target + u".xlsx"_s);
        QVERIFY(sheet[u"rtl"_s].toBool());
        const QJsonArray cells = sheet[u"cells"_s].toArray();
        // One header row plus one cell row for each CSV row.
        QCOMPARE(cells.size(), rows.csvRowCount() + 1);
        const qsizetype net = rows.csvHeader.indexOf(u"وزن خالص"_s);
        QVERIFY(net >= 0);
        // Finds the net weight column by its header text and checks that the sheet's header cell
        // holds the same text.
        QCOMPARE(cells[0].toArray()[net].toObject()[u"value"_s].toString(), rows.csvHeader.at(net));
        for (qsizetype row = 0; row < rows.csvRows.size(); ++row) {
            const QJsonObject cell = cells[row + 1].toArray()[net].toObject();
            // Weights are stored as integers. The CSV text, such as 23,990 for the first ticket,
            // is compared after its thousands separators are removed.
            QCOMPARE(cell[u"type"_s].toString(), u"int"_s);
            QCOMPARE(QString::number(cell[u"value"_s].toInteger()), QString(rows.csvRows[row][net]).remove(u','));
        }

        // The ticket offers no rows to save; a cancelled question writes nothing.
        QVERIFY(!ticket.findChild<QAction *>(u"Act_SaveCsv"_s)->isVisible());
        QVERIFY(!ticket.findChild<QAction *>(u"Act_SaveXlsx"_s)->isVisible());
        // An empty path answers the save question as cancelled. The question is still asked, a
        // fourth time, yet no message follows.
        target.clear();
        trigger(ticket, "Act_SavePdf");
        QCOMPARE(asked.size(), 4);
        QVERIFY(m_messages->shown.isEmpty());
    }

    // Printing a page range prints those pages only, and the preview keeps its pages.
    void printsOnlyThePageRange()
    {
        // Skipped when pdfinfo, which counts the printed pages, is not installed.
        if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
            QSKIP("pdfinfo is not installed");
        FrmTotalReport summary(station(), farvardin(u"RptAll.rpt"_s));
        QVERIFY(summary.CrystalReport->report());
        // Copies the real summary and adds 150 paragraphs before </body>, so it spans at least
        // three pages.
        auto many = std::make_unique<RenderedReport>(*summary.CrystalReport->report());
        QString lines;
        for (int i = 0; i < 150; ++i)
            lines += u"<p>%1</p>"_s.arg(i);
        many->html.replace(u"</body>"_s, lines + u"</body>"_s);
        ReportViewer viewer;
        viewer.setReport(std::move(many));
        const int pages = viewer.pageCount();
        QVERIFY(pages >= 3);

        const QString path = m_home->path() + u"/range.pdf"_s;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // Pages 2 to 3 only, so pdfinfo must report 2 pages.
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        viewer.printTo(&printer);
        QVERIFY(popplerOutput(u"pdfinfo"_s, {path}).contains(QRegularExpression(u"Pages:\\s+2\\b"_s)));
        // Printing a range leaves the preview's own page count unchanged.
        QCOMPARE(viewer.pageCount(), pages);
    }

    // A report opens on its first page, and stays there while its window finds its
    // size and the zoom changes. The paging arrows run right to left: first and
    // previous on the right pointing right, next and last on the left pointing
    // left, each going where it says.
    void viewerOpensOnPageOneAndPagesRightToLeft_data()
    {
        QTest::addColumn<bool>("ticket");
        QTest::addColumn<int>("moreTickets");
        // The ticket case reaches two pages by rendering both seeded tickets; the summary case
        // adds 3000 tickets to get well over 50 pages.
        QTest::newRow("a ticket of two pages") << true << 0;
        QTest::newRow("a summary of many pages") << false << 3000;
    }

    void viewerOpensOnPageOneAndPagesRightToLeft()
    {
        QFETCH(bool, ticket);
        QFETCH(int, moreTickets);
        // A recursive CTE inserts moreTickets copies of the first ticket, dated 14030110, inside
        // the Farvardin range.
        if (moreTickets > 0)
            exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                 "INSERT INTO tblMain (Tarikh, Khodroid, Moshtariid, Kalaid, Ranandeid, Mabdaid, Maghsadid, Firstw, "
                 "Secendw, Compelet) SELECT 14030110, 1234567, 2, 2, 2, 2, 3, 38240, 14250, 1 FROM n"_s.arg(moreTickets));
        std::unique_ptr<QDialog> window;
        if (ticket) {
            // Both tickets in the ticket's window: two pages to turn.
            ReportViewer::setRenderer([](const ReportRequest &request, const ReportProgress &progress) {
                ReportRequest both = request;
                both.selection = u" {QrMain.ID} >= 1"_s;
                return ReportEngine::run(both, progress);
            });
            window = std::make_unique<FrmGhabzPrint>(station(), m_user, TicketPrintRequest{1, 23990});
        } else {
            window = std::make_unique<FrmTotalReport>(station(), farvardin(u"RptAll.rpt"_s));
        }
        auto *viewer = window->findChild<ReportViewer *>(u"CrystalReport"_s);
        QVERIFY(viewer && viewer->report());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const int pages = viewer->pageCount();
        if (ticket)
            QCOMPARE(pages, 2);
        else
            QVERIFY2(pages > 50, qPrintable(QString::number(pages)));
        auto *label = child<QLabel>(*window, "Lbl_Page");
        auto *preview = window->findChild<PagePreview *>(u"ReportPreview"_s);
        QVERIFY(preview);
        // A page counts as shown only when the label text and the preview's current page both
        // agree on it.
        auto showing = [&](int page) {
            return label->text() == Texts::Reports::ViewerPageOf.str().arg(page).arg(pages) && preview->currentPage() == page;
        };
        QVERIFY2(showing(1), qPrintable(label->text()));
        QCOMPARE(preview->verticalScrollBar()->value(), 0);
        auto *toolBar = window->findChild<QToolBar *>(u"ReportToolBar"_s);
        QAction *first = window->findChild<QAction *>(u"Act_FirstPage"_s);
        QAction *previous = window->findChild<QAction *>(u"Act_PreviousPage"_s);
        QAction *next = window->findChild<QAction *>(u"Act_NextPage"_s);
        QAction *last = window->findChild<QAction *>(u"Act_LastPage"_s);
        // x maps a widget's centre into toolbar coordinates; at gives -1 for a hidden button, so a
        // missing arrow fails the ordering checks.
        auto x = [&](QWidget *w) { return w->mapTo(toolBar, w->rect().center()).x(); };
        auto at = [&](QAction *a) {
            QWidget *button = toolBar->widgetForAction(a);
            return button->isVisible() ? x(button) : -1;
        };
        QVERIFY(label->isVisible() && at(last) >= 0);
        // Right to left: first has the largest x, then previous, the label, next and last.
        QVERIFY(at(first) > at(previous));
        QVERIFY(at(previous) > x(label));
        QVERIFY(x(label) > at(next));
        QVERIFY(at(next) > at(last));
        // next points left, toward the later pages placed on the left; previous points right.
        QVERIFY(arrowPointsLeft(next->icon()));
        QVERIFY(!arrowPointsLeft(previous->icon()));
        // The first and last page arrows are these with a bar at the tip.
        QVERIFY(drawnOver(last->icon(), next->icon()));
        QVERIFY(drawnOver(first->icon(), previous->icon()));

        // Shrinking the window and zooming must neither leave page one nor scroll the preview.
        window->resize(window->width() * 2 / 3, window->height() / 2);
        QCoreApplication::processEvents();
        // Zoom out twice, in once, then fit to width, with a check after each step.
        for (const char *zoom : {"Act_ZoomOut", "Act_ZoomOut", "Act_ZoomIn", "Act_FitWidth"}) {
            window->findChild<QAction *>(QString::fromLatin1(zoom))->trigger();
            QVERIFY2(showing(1), qPrintable(QString::fromLatin1(zoom) + u' ' + label->text()));
            QCOMPARE(preview->verticalScrollBar()->value(), 0);
        }

        // Each arrow goes where it says: last to pages, previous to pages - 1, first to 1, next to
        // 2.
        last->trigger();
        QVERIFY2(showing(pages), qPrintable(label->text()));
        previous->trigger();
        QVERIFY2(showing(pages - 1), qPrintable(label->text()));
        first->trigger();
        QVERIFY2(showing(1), qPrintable(label->text()));
        next->trigger();
        QVERIFY2(showing(2), qPrintable(label->text()));
        // Scrolled by hand to the end, the last page is the current one.
        preview->verticalScrollBar()->setValue(preview->verticalScrollBar()->maximum());
        QVERIFY2(showing(pages), qPrintable(label->text()));
    }

    void everyKindRenders_data()
    {
        QTest::addColumn<QString>("file");
        // One row for each of the five template files.
        for (const char *file : {"RptAll.rpt", "RptByCustomer.rpt", "RptByGoods.rpt", "RptDaily.rpt", "RptRivivevReport.rpt"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }

    void everyKindRenders()
    {
        QFETCH(QString, file);
        // A goods filter with id 2 is added to the Farvardin range, so each template also takes a
        // selection with a filter term.
        FrmTotalReport viewer(station(), farvardin(file, {14030101, 14030131, {{SummarySelection::Filter::Goods, 2}}}));
        QVERIFY(m_messages->shown.isEmpty());
        QVERIFY(viewer.CrystalReport->report());
    }

    void failureShowsTheMessageAndStaysOpen()
    {
        bool openAfterMessage = false;
        // The template file does not exist, so the build fails inside the constructor.
        FrmTotalReport viewer(station(), farvardin(u"NoSuchReport.rpt"_s));
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.at(0).title, u"توجه"_s);
        QCOMPARE(m_messages->shown.at(0).text, failure);
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Critical);
        QVERIFY(!viewer.CrystalReport->report());
        // With no report, printing is disabled.
        QVERIFY(!viewer.findChild<QAction *>(u"Act_Print"_s)->isEnabled());
        // exec blocks in a modal loop; the timer checks from inside it, 300 ms in, that the viewer
        // is still open, and then closes it.
        QTimer::singleShot(300, this, [&] {
            openAfterMessage = viewer.isVisible();
            viewer.close();
        });
        viewer.exec();
        QVERIFY(openAfterMessage);
        // Closing adds no second message.
        QCOMPARE(m_messages->shown.size(), 1);
    }

    void waitingOpensTheViewerOnce_data()
    {
        QTest::addColumn<bool>("ticket");
        QTest::addColumn<QString>("caption");
        QTest::newRow("ticket") << true << Texts::Reports::TicketViewerTitle.str();
        QTest::newRow("summary") << false << Texts::Reports::SummaryViewerTitle.str();
    }

    void waitingOpensTheViewerOnce()
    {
        QFETCH(bool, ticket);
        QFETCH(QString, caption);
        recordRenders();

        QStringList opened;
        QTimer poll;
        poll.setInterval(20);
        // Every 20 ms, any modal other than the waiting screen counts as an opened viewer: its
        // title is recorded and it is closed so exec can return.
        connect(&poll, &QTimer::timeout, this, [&opened] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && !qobject_cast<FrmWaiting *>(modal)) {
                opened.append(modal->windowTitle());
                modal->close();
            }
        });
        poll.start();

        const FrmWaiting::Request request = ticket ? FrmWaiting::Request(TicketPrintRequest{1, 23990})
                                                   : FrmWaiting::Request(farvardin(u"RptAll.rpt"_s));
        FrmWaiting waiting(station(), m_user, request);
        QCOMPARE(child<QLabel>(waiting, "Label1")->text(), Texts::Reports::PleaseWait.str());
        // Timer1 fires at 500 ms, which is why the elapsed time below must be at least 450.
        QCOMPARE(waiting.Timer1->interval(), 500);
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(5000, &waiting, &QDialog::reject); // a hang fails below instead of blocking
        waiting.exec();
        // Under 4500 ms means the viewer opened on the timer and the 5000 ms guard did not fire.
        QVERIFY(clock.elapsed() >= 450);
        QVERIFY(clock.elapsed() < 4500);
        QVERIFY(!waiting.isVisible());
        // Exactly one viewer, with the caption for the kind of request.
        QCOMPARE(opened, QStringList{caption});
        QCOMPARE(m_rendered.count, 1);

        // Shown again, the same screen does not open a second viewer.
        QTimer::singleShot(900, &waiting, &QDialog::reject);
        waiting.exec();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(m_rendered.count, 1);
    }

    // The screens take the Persian type of the printouts in front of their own
    // when it is installed, and stay as they are when none of it is.
    void screensTakeThePersianFont_data()
    {
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<QStringList>("families");
        QTest::newRow("the family the set-up installs, missing ones left out")
            << QStringList{u"Noto Sans Arabic UI"_s, u"No Such Persian Font"_s, u"DejaVu Sans"_s}
            << QStringList{u"Noto Sans Arabic UI"_s, u"DejaVu Sans"_s, u"Sans Serif"_s};
        // When no wanted family is installed, only the base family remains.
        QTest::newRow("none installed") << QStringList{u"No Such Persian Font"_s} << QStringList{u"Sans Serif"_s};
    }

    void screensTakeThePersianFont()
    {
        QFETCH(QStringList, wanted);
        QFont base(u"Sans Serif"_s, 11);
        // Installed wanted families go in front of the base family, in the given order, and
        // missing ones are dropped.
        const QFont font = PersianFont::forScreens(base, wanted);
        QTEST(font.families(), "families");
        // The base point size of 11 is kept.
        QCOMPARE(font.pointSize(), 11);
    }

    // Every copy of a ticket that leaves, on paper or as a PDF, is counted with the
    // ticket through its row, so the trail has each; the prints after the first
    // say at the top of the page that they are copies, and which.
    void everyPrintIsCountedAndCopiesAreMarked()
    {
        // Skipped when pdftotext, which reads the printed text back, is not installed.
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        auto ticket = std::make_unique<FrmGhabzPrint>(station(), m_user, TicketPrintRequest{1, 23990});
        ReportViewer *viewer = ticket->CrystalReport;
        QVERIFY(viewer->report());
        // The first print carries no copy mark, and ticket 1 starts with PrintCount 0.
        QCOMPARE(viewer->report()->copyMark, QString());
        QCOMPARE(printCount(1), 0);

        const QString dir = m_home->path() + u'/';
        // Two prints through the printer and one save take PrintCount through 1, 2 and 3.
        printToPdf(viewer, dir + u"print1.pdf"_s);
        printToPdf(viewer, dir + u"print2.pdf"_s);
        ReportViewer::setSavePath([&](QWidget *, const QString &, const QString &, const QString &) {
            return dir + u"saved"_s;
        });
        ticket->findChild<QAction *>(u"Act_SavePdf"_s)->trigger();
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(printCount(1), 3);

        const QString first = popplerOutput(u"pdftotext"_s, {dir + u"print1.pdf"_s, u"-"_s});
        // The first print has the ticket heading and no copy word. The second print and the saved
        // file have the copy word, with the numbers 1 and 2 on their top lines.
        QVERIFY2(containsWords(first, u"قبض توزین باسکول"_s) && !containsWords(first, u"رونوشت"_s), qPrintable(first));
        for (const auto &[file, number] : {std::pair{u"print2.pdf"_s, u"1"_s}, std::pair{u"saved.pdf"_s, u"2"_s}}) {
            const QString top = topLine(dir + file);
            QVERIFY2(containsWords(top, u"رونوشت"_s), qPrintable(file + u": "_s + top));
            // All non-digits are stripped from the top line, leaving only the copy number to
            // compare.
            QCOMPARE(top.trimmed().remove(QRegularExpression(u"[^0-9]"_s)), number);
        }
        // The preview shows what the next print will carry, in a viewer opened later too.
        QCOMPARE(viewer->report()->copyMark, u"رونوشت 3"_s);
        ticket.reset();
        // A new viewer for the same ticket takes the mark from the stored count, since the earlier
        // viewer is gone.
        FrmGhabzPrint again(station(), m_user, {1, 23990});
        QCOMPARE(again.CrystalReport->report()->copyMark, u"رونوشت 3"_s);

        // One audit update per print, each recording PrintCount's old and new value.
        QCOMPARE(auditedUpdates(1), (QStringList{uR"({"PrintCount":[0,1]})"_s, uR"({"PrintCount":[1,2]})"_s,
                                                 uR"({"PrintCount":[2,3]})"_s}));
        // Ticket 2 stays at 0: counting touches only the printed row.
        QCOMPARE(printCount(2), 0);
    }

    // Looking at a ticket is not printing it, nor is a print or a save called off.
    void nothingLeavesNothingIsCounted_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("preview closed") << QString();
        // Act_Print and Act_PageSetup each open a dialog that the poll rejects; the empty action
        // only closes the preview.
        QTest::newRow("printer dialog cancelled") << u"Act_Print"_s;
        QTest::newRow("saving cancelled") << u"Act_SavePdf"_s;
        QTest::newRow("page setup") << u"Act_PageSetup"_s;
    }

    void nothingLeavesNothingIsCounted()
    {
        QFETCH(QString, action);
        // Returning an empty path answers every save question as cancelled.
        ReportViewer::setSavePath([](QWidget *, const QString &, const QString &, const QString &) { return QString(); });
        QStringList cancelled;
        QTimer poll;
        poll.setInterval(20);
        // Rejects any modal dialog except the ticket window and the long-job window, recording its
        // class name.
        connect(&poll, &QTimer::timeout, this, [&cancelled] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                dialog && !qobject_cast<FrmGhabzPrint *>(dialog) && dialog->objectName() != "FrmLongJob"_L1) {
                cancelled << QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        poll.start();
        {
            FrmGhabzPrint ticket(station(), m_user, {1, 23990});
            ticket.show();
            QVERIFY(QTest::qWaitForWindowExposed(&ticket));
            if (!action.isEmpty())
                ticket.findChild<QAction *>(action)->trigger();
            QCOMPARE(ticket.CrystalReport->report()->copyMark, QString());
        }
        // Act_Print and Act_PageSetup both start with Act_P and each expect one rejected dialog;
        // Act_SavePdf and the empty action expect none.
        QCOMPARE(cancelled.size(), action.startsWith(u"Act_P"_s) ? 1 : 0);
        QCOMPARE(printCount(1), 0);
        QCOMPARE(auditedUpdates(1), QStringList());
        QVERIFY(m_messages->shown.isEmpty());
    }

    // A print that cannot be counted is not made, and the user is told.
    void uncountedPrintIsNotMade()
    {
        FrmGhabzPrint ticket(station(), m_user, {1, 23990});
        QVERIFY(ticket.CrystalReport->report());
        // Deleting the row makes the count update fail; printCount would now return -1.
        exec(u"DELETE FROM tblMain WHERE id = 1"_s);
        const QString path = m_home->path() + u"/lost.pdf"_s;
        // Both a print and a save are tried after the delete, and each must be refused with its
        // own message.
        printToPdf(ticket.CrystalReport, path);
        ReportViewer::setSavePath([&](QWidget *, const QString &, const QString &, const QString &) { return path; });
        ticket.findChild<QAction *>(u"Act_SavePdf"_s)->trigger();
        // No file reaches disk at the path both attempts used.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(m_messages->shown.size(), 2);
        for (const Messages::Message &message : std::as_const(m_messages->shown)) {
            QCOMPARE(message.icon, Messages::Icon::Critical);
            QVERIFY2(message.text.startsWith(u"تعداد چاپ ثبت نشد"_s), qPrintable(message.text));
        }
    }

    // A printer that cannot be painted on is a failure the user hears of, not a
    // silent success.
    void unprintableSaysSo()
    {
        FrmGhabzPrint tickets(station(), m_user, {1, 23990});
        QVERIFY(tickets.CrystalReport->report());
        // The folder does not exist, so the printer cannot be painted on.
        printToPdf(tickets.CrystalReport, m_home->path() + u"/no/such/folder/x.pdf"_s);
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.at(0).text, Texts::Reports::PrintFailed.str());
        // Counted before painting, as its copy mark had to be: an attempt is a copy.
        QCOMPARE(printCount(1), 1);
    }

    // A build cancelled from its progress window shows no viewer, no message and no report.
    void cancelledBuildShowsNothing()
    {
        std::atomic_bool stopped = false;
        ReportViewer::setRenderer(
            [&](const ReportRequest &, const ReportProgress &progress) -> Result<std::unique_ptr<RenderedReport>> {
                // Reports progress against a total of 1000, with the row capped at 999, until
                // progress returns false and the loop ends; the sleeps keep the build running long
                // enough to be cancelled.
                for (qint64 row = 0; progress(row, 1000); row = std::min<qint64>(row + 1, 999))
                    QThread::msleep(5);
                // Set only after the loop ends, so checking it proves the renderer saw the cancel.
                stopped = true;
                return ReportEngine::cancelled();
            });
        QStringList viewers;
        QTimer poll;
        poll.setInterval(20);
        // Records any summary viewer that becomes modal and closes it, so the test can go on.
        connect(&poll, &QTimer::timeout, this, [&viewers] {
            if (QWidget *modal = QApplication::activeModalWidget(); modal && qobject_cast<FrmTotalReport *>(modal)) {
                viewers.append(modal->windowTitle());
                modal->close();
            }
        });
        poll.start();
        // Held while the waiting screen runs its build, which is expected to be cancelled from its
        // progress window.
        const auto cancel = cancelLongJobWhenShown();
        FrmWaiting waiting(station(), m_user, farvardin(u"RptAll.rpt"_s));
        QTimer::singleShot(20000, &waiting, &QDialog::reject); // a hang fails below instead of blocking
        waiting.exec();
        QVERIFY(stopped);
        // A cancelled build still ends the waiting screen as accepted, with no viewer opened and
        // no message.
        QCOMPARE(waiting.result(), int(QDialog::Accepted));
        QCOMPARE(viewers, QStringList());
        QVERIFY(m_messages->shown.isEmpty());

        // A second guard for a viewer built directly: it reports cancelled(), holds no report and
        // no pages, and offers no save.
        const auto cancelAgain = cancelLongJobWhenShown();
        FrmTotalReport viewer(station(), farvardin(u"RptAll.rpt"_s));
        QVERIFY(viewer.CrystalReport->cancelled());
        QVERIFY(!viewer.CrystalReport->report());
        QCOMPARE(viewer.CrystalReport->pageCount(), 0);
        QVERIFY(!viewer.findChild<QAction *>(u"Act_SavePdf"_s)->isEnabled());
        QVERIFY(m_messages->shown.isEmpty());
    }

    // A save cancelled while its pages are written leaves no file, or the one there was.
    void cancelledSaveLeavesNoFile_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("PDF") << u"Act_SavePdf"_s << false;
        QTest::newRow("PDF over a file") << u"Act_SavePdf"_s << true;
        QTest::newRow("CSV over a file") << u"Act_SaveCsv"_s << true;
    }

    void cancelledSaveLeavesNoFile()
    {
        QFETCH(QString, action);
        QFETCH(bool, fileBefore);
        // A show delay of 0 makes the progress window appear at once; the scope guard restores the
        // old delay however the test ends.
        const int delay = LongJob::setShowDelay(0);
        auto restore = qScopeGuard([delay] { LongJob::setShowDelay(delay); });
        auto report = std::make_unique<RenderedReport>();
        report->title = u"بلند"_s;
        report->pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
        QString rows;
        // 4000 rows go into both the HTML table and csvRows. The loop below then doubles csvRows
        // six times, to 4000 × 64 = 256000 rows, so writing the CSV lasts long enough to be
        // cancelled.
        for (int row = 0; row < 4000; ++row) {
            rows += u"<tr><td>%1</td><td>قبض %1</td><td>38240</td></tr>"_s.arg(row);
            report->csvRows.append({QString::number(row), u"قبض"_s, u"38240"_s});
        }
        // Rows enough that the CSV takes a while too.
        for (int copy = 0; copy < 6; ++copy)
            report->csvRows += report->csvRows;
        report->csvHeader = {u"رديف"_s, u"شرح"_s, u"وزن"_s};
        report->html = u"<html><body><table>"_s + rows + u"</table></body></html>"_s;
        ReportViewer viewer;
        // Offers CSV saving, which the Act_SaveCsv row needs.
        viewer.setCsvOffered(true);
        viewer.setReport(std::move(report));
        const QString path = m_home->path() + (action == "Act_SavePdf"_L1 ? u"/long.pdf"_s : u"/long.csv"_s);
        // An earlier file with known content, to prove that a cancelled save leaves it untouched.
        if (fileBefore) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("before");
        }
        ReportViewer::setSavePath([&](QWidget *, const QString &, const QString &, const QString &) { return path; });
        bool shown = false;
        // shown proves the progress window appeared, so the cancel came while the file was being
        // written.
        const auto cancel = cancelLongJobWhenShown([&](QWidget *) { shown = true; });
        viewer.findChild<QAction *>(action)->trigger();
        QVERIFY(shown);
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(QFile::exists(path), fileBefore);
        if (fileBefore) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("before"));
        }
        // Only the earlier file, or nothing at all, matches long*, so no partial or temporary file
        // remains.
        QCOMPARE(QDir(m_home->path()).entryList({u"long*"_s}, QDir::Files).size(), fileBefore ? 1 : 0);
    }

    // While a report is built the main window goes on showing the scale's weight.
    void liveWeightMovesWhileAReportIsBuilt()
    {
        // The simulator starts at weight 30000, and --weight-input lets the test write new weights
        // to it.
        Simulator simulator({u"--format"_s, u"stgs"_s, u"--weight"_s, u"30000"_s, u"--weight-input"_s, u"--rate"_s,
                             u"20"_s});
        // Systems without pseudo-terminals skip the test; any other failure fails it with the
        // simulator's error.
        if (simulator.device().isEmpty() && simulator.error().contains(u"pseudo-terminal"_s))
            QSKIP("no pseudo-terminal");
        QVERIFY2(!simulator.device().isEmpty(), qPrintable(simulator.error()));
        m_user.CurrentUserId = 1;
        station().port = {u"1"_s, u"115200"_s, u"n"_s, u"8"_s, u"1"_s};
        // The frame rule reads 8 characters of weight starting at 7; frames end with code 10 and
        // are at least 20 long.
        station().frame = FrameRule{};
        station().frame.weightStart = 7;
        station().frame.weightLength = 8;
        station().frame.endCode = 10;
        station().frame.minimumLength = 20;
        // Port setting 1 is pointed at the simulator's device, matching the 1 in station().port's
        // first field.
        SerialSettings::portSetting(1).setValue(simulator.device());
        FrmMain main(station(), m_user);
        main.resize(1100, 760);
        main.show();
        // Waits up to 5 s for the main window to show the starting 30000.
        QTRY_COMPARE_WITH_TIMEOUT(main.weightCaption(), u"30000"_s, 5000);

        // A truck rolling on: a new weight every 50 ms, sent from the screens' thread.
        int step = 0;
        QTimer weights;
        // Step 1 writes 31020 and step 49 writes 31980; step 50 wraps back to 31000, so the weight
        // keeps changing.
        connect(&weights, &QTimer::timeout, this, [&] { simulator.write(QByteArray::number(31000 + 20 * (++step % 50)) + '\n'); });
        weights.start(50);
        // The captions the main window showed while the report was being built.
        std::atomic_bool building = false;
        std::atomic_int changes = 0;
        QString last = main.weightCaption();
        QTimer watch;
        // Every 10 ms, counts caption changes only while the renderer is busy; building and
        // changes are atomics because the renderer reads and writes them too.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (building && main.weightCaption() != last) {
                last = main.weightCaption();
                ++changes;
            }
        });
        watch.start(10);
        ReportViewer::setRenderer([&](const ReportRequest &, const ReportProgress &progress) {
            building = true;
            QElapsedTimer clock;
            clock.start();
            // Busy until the window has shown enough weights, or long past any need.
            for (qint64 row = 0; changes < 5 && !clock.hasExpired(20000) && progress(row, 0); ++row)
                QThread::msleep(5);
            building = false;
            return std::make_unique<RenderedReport>();
        });
        ReportViewer viewer;
        // An empty request is enough, since this renderer ignores it.
        QVERIFY(viewer.open(ReportRequest{}));
        // At least five caption changes during the build show that the main window kept updating.
        QVERIFY2(changes >= 5, qPrintable(QString::number(changes)));
    }

    void helpAndExit()
    {
        QList<QUrl> opened;
        // Help URLs are recorded instead of opened; the previous handler is kept so it can be
        // restored at the end.
        const auto previous = Shell::setHandler([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        FrmReports screen(station(), m_user);
        screen.show();
        child<QPushButton>(screen, "XPButton1")->click();
        // Help opens the local file Help/Reports.htm under the home path.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(m_home->path() + u"/Help/Reports.htm"_s)});
        child<QPushButton>(screen, "exit")->click();
        // Exit hides the screen.
        QVERIFY(!screen.isVisible());
        Shell::setHandler(previous);
    }
};

// Generates main, which creates the QApplication the widgets need before running every slot.
QTEST_MAIN(TstReportScreens)
#include "tst_reportscreens.moc"
