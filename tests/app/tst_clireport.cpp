#include "core/config/apppaths.h"
#include "core/station/startup.h"
#include "pdftext.h"
#include "screens/reports/frmreports.h"
#include "screens/reports/frmtotalreport.h"
#include "screens/reports/frmwaiting.h"
#include "core/reports/reportengine.h"
#include "screens/reports/reportviewer.h"
#include "screensupport.h"
#include "core/store/connection.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

struct Run
{
    int status = -1;
    QString errors;
};

// The program as a scheduled job runs it: no display at all.
Run runProgram(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WEIGHBRIDGE_BINARY), arguments);
    if (!process.waitForFinished(120000))
        return {-1, u"did not finish"_s};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

QString pdfText(const QString &path)
{
    return popplerOutput(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
}

} // namespace

class TstCliReport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<MessageRecorder> m_messages;
    FrmWaiting::Runner m_previousRunner;

    QStringList base(const QString &templateName) const
    {
        return {u"--home"_s, m_home->path(), u"--report"_s, templateName};
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        AppPaths::provideResources(QCoreApplication::applicationDirPath());
        exec(u"INSERT INTO tblkala (kalaCode, kalaname) VALUES (1, 'گندم'), (2, 'سيمان')"_s);
        exec(u"INSERT INTO tblmoshtari (moshtaricode, moshtariname) VALUES (1, 'شرکت الف'), (2, 'شرکت ب')"_s);
        exec(u"INSERT INTO tblRanande (RanandeCode, RanandeName) VALUES (1, 'علي'), (2, 'رضا')"_s);
        exec(u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (1, 'تهران'), (2, 'اصفهان')"_s);
        // Tickets inside the range, on its first and last day, just outside it, and one still open.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Moshtariid, Kalaid, Ranandeid, Mabdaid, Maghsadid, Firstw, Secendw, Compelet) "
             "VALUES (14030101, 1234567, 2, 2, 2, 2, 3, 38240, 14250, 1), (14030120, 7654321, 3, 3, 3, 3, 2, 12000, 4100, 1),"
             " (14030229, 1111111, 3, 2, 2, 3, 2, 25000, 9000, 1), (14021229, 2222222, 2, 3, 3, 2, 3, 30000, 10000, 1),"
             " (14030301, 3333333, 2, 2, 2, 2, 3, 31000, 11000, 1), (14030110, 4444444, 2, 3, 2, 2, 3, 20000, 0, 0)"_s);
        m_messages = std::make_unique<MessageRecorder>();
        m_previousRunner = FrmWaiting::setRunner({});
    }

    void cleanup()
    {
        FrmWaiting::setRunner(m_previousRunner);
        m_messages.reset();
        m_home.reset();
    }

    void sameAsTheScreen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("templateName");
        QTest::newRow("all tickets") << u"گزارش کلي قبض ها"_s << u"RptAll.rpt"_s;
        QTest::newRow("by customer") << u"گزارش به تفکيک مشتري"_s << u"RptByCustomer.rpt"_s;
        QTest::newRow("by goods") << u"گزارش به تفکيک کالا"_s << u"RptByGoods.rpt"_s;
        QTest::newRow("daily") << u"گزارش روزانه"_s << u"RptDaily.rpt"_s;
        QTest::newRow("open tickets, no dates") << u"گزارش قبض هاي باز"_s << u"RptRivivevReport.rpt"_s;
    }

    // The screen's report for the dates, saved from its viewer, against the command line's.
    void sameAsTheScreen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, templateName);
        const QString from = u"1403/01/01"_s, to = u"1403/02/29"_s;

        SummaryRequest atRun;
        FrmWaiting::setRunner([&](QWidget *, const FrmWaiting::Request &request) {
            atRun = std::get<SummaryRequest>(request);
        });
        const User user;
        {
            FrmReports screen(m_home->station(), user);
            auto *kinds = child<QComboBox>(screen, "DataCombo4");
            kinds->setCurrentIndex(kinds->findText(kind));
            QVERIFY(kinds->currentIndex() >= 0);
            child<QLineEdit>(screen, "MaskEdBox1")->setText(from);
            child<QLineEdit>(screen, "MaskEdBox2")->setText(to);
            child<QPushButton>(screen, "Print_Btn")->click();
        }
        QCOMPARE(atRun.templateName, templateName);
        const QString screenCsv = m_home->path() + u"/screen.csv"_s, screenPdf = m_home->path() + u"/screen.pdf"_s;
        {
            FrmTotalReport viewer(m_home->station(), atRun);
            QVERIFY(m_messages->shown.isEmpty());
            const RenderedReport *report = viewer.CrystalReport->report();
            QVERIFY(report);
            for (const auto &written : {report->writeCsv(screenCsv), report->writePdf(screenPdf)})
                QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        }
        Store::closeAll();

        const QString csv = m_home->path() + u"/out.csv"_s, pdf = m_home->path() + u"/out.pdf"_s;
        const Run run = runProgram(base(templateName)
                                   + QStringList{u"--from"_s, from, u"--to"_s, to, u"--pdf"_s, pdf, u"--csv"_s, csv});
        QVERIFY2(run.status == 0, qPrintable(run.errors));
        QVERIFY2(run.errors.contains(u"rows"_s), qPrintable(run.errors));
        const QByteArray expected = readFile(screenCsv);
        QCOMPARE(readFile(csv), expected);
        // The tickets of those days, both ends included, and none of the days either side.
        if (templateName == u"RptAll.rpt"_s) {
            QCOMPARE(expected.count("\r\n"), 5);
            for (const char *day : {"1403/01/01", "1403/01/10", "1403/01/20", "1403/02/29"})
                QVERIFY2(expected.contains(day), day);
            QVERIFY(!expected.contains("1402/12/29") && !expected.contains("1403/03/01"));
        }
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext is not installed");
        const QString text = pdfText(pdf);
        QVERIFY(!text.trimmed().isEmpty());
        QCOMPARE(text, pdfText(screenPdf));
        // Nothing but the two reports is left beside them.
        QCOMPARE(QDir(m_home->path()).entryList({u"out*"_s, u".out*"_s}, QDir::Files | QDir::Hidden),
                 (QStringList{u"out.csv"_s, u"out.pdf"_s}));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("target"); // under the home folder
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        const QString date = u"--from and --to take a Shamsi date"_s;
        QTest::newRow("month 13") << u"RptAll.rpt"_s << u"1403/13/01"_s << u"1403/12/29"_s << u"r.pdf"_s << 2 << date;
        QTest::newRow("day past the month") << u"RptAll.rpt"_s << u"1403/01/01"_s << u"1402/12/30"_s << u"r.pdf"_s << 2
                                            << date;
        QTest::newRow("digits unpadded") << u"RptAll.rpt"_s << u"1403/1/1"_s << u"1403/12/29"_s << u"r.pdf"_s << 2 << date;
        QTest::newRow("no date") << u"RptAll.rpt"_s << QString() << u"1403/12/29"_s << u"r.pdf"_s << 2 << date;
        QTest::newRow("unknown template") << u"RptNothing.rpt"_s << u"1403/01/01"_s << u"1403/12/29"_s << u"r.pdf"_s
                                          << 2 << u"No report template RptNothing.rpt"_s;
        const QString plain = u"--report takes the file name of a template in Reports/"_s;
        QTest::newRow("up and back in") << u"../Reports/RptAll.rpt"_s << u"1403/01/01"_s << u"1403/12/29"_s
                                        << u"r.pdf"_s << 2 << plain;
        QTest::newRow("absolute path") << u"/etc/passwd"_s << u"1403/01/01"_s << u"1403/12/29"_s << u"r.pdf"_s << 2
                                       << plain;
        QTest::newRow("folder inside Reports") << u"sub/RptAll.rpt"_s << u"1403/01/01"_s << u"1403/12/29"_s
                                               << u"r.pdf"_s << 2 << plain;
        QTest::newRow("not a template") << u"README.md"_s << u"1403/01/01"_s << u"1403/12/29"_s << u"r.pdf"_s << 2
                                        << plain;
        QTest::newRow("no output named") << u"RptAll.rpt"_s << u"1403/01/01"_s << u"1403/12/29"_s << QString() << 2
                                         << u"--report needs --pdf FILE or --csv FILE"_s;
        QTest::newRow("folder missing") << u"RptAll.rpt"_s << u"1403/01/01"_s << u"1403/12/29"_s
                                        << u"missing/r.pdf"_s << 1 << u"Cannot write"_s;
        QTest::newRow("a folder in the way") << u"RptAll.rpt"_s << u"1403/01/01"_s << u"1403/12/29"_s << u"Data"_s
                                             << 1 << u"Cannot write"_s;
    }

    void refusals()
    {
        QFETCH(QString, templateName);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, target);
        Store::closeAll();
        QStringList arguments = base(templateName) + QStringList{u"--from"_s, from, u"--to"_s, to};
        if (!target.isEmpty())
            arguments << u"--pdf"_s << m_home->path() + u'/' + target;
        const Run run = runProgram(arguments);
        QTEST(run.status, "status");
        QFETCH(QString, message);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
        QVERIFY(!QFileInfo::exists(m_home->path() + u"/r.pdf"_s));
    }

    // A report that cannot be made leaves the file of the day before as it was, and no part of a new one.
    void failureKeepsTheOldFile()
    {
        writeFile(AppPaths::reportsFolder() + u"/Broken.rpt"_s, "titel: misspelt key\n---\n<html></html>\n");
        const QString pdf = m_home->path() + u"/day.pdf"_s;
        writeFile(pdf, "yesterday's report");
        Store::closeAll();
        const Run run = runProgram(base(u"Broken.rpt"_s) + QStringList{u"--from"_s, u"1403/01/01"_s, u"--to"_s,
                                                                     u"1403/12/29"_s, u"--pdf"_s, pdf});
        QCOMPARE(run.status, 1);
        QCOMPARE(readFile(pdf), QByteArray("yesterday's report"));
        QCOMPARE(QDir(m_home->path()).entryList({u"*day.pdf*"_s}, QDir::Files | QDir::Hidden), QStringList{u"day.pdf"_s});

        // The same file is replaced whole by a report that can be made, with ordinary permissions.
        const Run good = runProgram(base(u"RptAll.rpt"_s) + QStringList{u"--from"_s, u"1403/01/01"_s, u"--to"_s,
                                                                       u"1403/12/29"_s, u"--pdf"_s, pdf});
        QVERIFY2(good.status == 0, qPrintable(good.errors));
        QVERIFY(readFile(pdf).startsWith("%PDF-"));
        const QString plainFile = m_home->path() + u"/plain"_s;
        writeFile(plainFile, "x");
        QCOMPARE(QFileInfo(pdf).permissions(), QFileInfo(plainFile).permissions());
        QCOMPARE(QDir(m_home->path()).entryList({u"*day.pdf*"_s}, QDir::Files | QDir::Hidden), QStringList{u"day.pdf"_s});
    }

    // Text taken out of a saved ticket reads as it is stored: the letters themselves,
    // not their joined presentation forms, and lam-alef in its order.
    void pdfTextReadsAsStored()
    {
        const QString goods = u"آهن آلات ساختماني"_s, customer = u"شرکت گچ و پلاستيک"_s;
        exec(u"UPDATE tblkala SET kalaname = '%1' WHERE kalaid = (SELECT Kalaid FROM tblMain WHERE ID = 1)"_s.arg(goods));
        exec(u"UPDATE tblmoshtari SET moshtariname = '%1' WHERE moshtariid = (SELECT Moshtariid FROM tblMain WHERE ID = 1)"_s
                 .arg(customer));
        ReportRequest request;
        request.templateFile = AppPaths::reportsFolder() + u"/RptGhabz.rpt"_s;
        request.selection = u" {QrMain.ID} = 1"_s;
        request.connectionText = Startup::businessConnection();
        const auto ticket = ReportEngine::run(request);
        QVERIFY2(ticket, ticket ? "" : qPrintable(ticket.failure().logText()));
        const QString pdf = m_home->path() + u"/ticket.pdf"_s;
        const auto written = (*ticket)->writePdf(pdf);
        QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        const QString text = popplerOutput(u"pdftotext"_s, {pdf, u"-"_s});
        QVERIFY2(text.contains(goods), qPrintable(text));
        QVERIFY2(text.contains(customer), qPrintable(text));
    }

    void helpNamesTheOptions()
    {
        QProcess process;
        process.start(QStringLiteral(WEIGHBRIDGE_BINARY), {u"--help"_s});
        QVERIFY(process.waitForFinished(60000));
        const QString help = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString &option : {u"--report"_s, u"--from"_s, u"--to"_s, u"--pdf"_s, u"--csv"_s})
            QVERIFY2(help.contains(option), qPrintable(option));
    }
};

QTEST_MAIN(TstCliReport)
#include "tst_clireport.moc"
