// How long the printouts take on an office's database: the all-tickets summary over a
// range of about 100,000 tickets of a larger database, rendered and written to PDF and
// along the user's path from the request to the first page on screen; the summary of
// every ticket in a process of its own, with its peak memory; and one ticket. Prints
// figures only.

#include "fixture.h"
#include "report.h"

#include "core/config/apppaths.h"
#include "screens/widgets/messages.h"
#include "core/station/station.h"
#include "screens/reports/frmwaiting.h"
#include "screens/reports/pagepreview.h"
#include "core/reports/reportengine.h"
#include "core/store/connection.h"
#include "core/base/shamsi.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Goal for the median render plus PDF time of the range summary.
constexpr double kRangeLimitMs = 3000;
// Goal for the median time from the request to the viewer's first painted page.
constexpr double kFirstPageLimitMs = 2000;
// Goal for render plus PDF of the summary of every ticket, run in the child.
constexpr double kWholeLimitMs = 15000;
// Goal for the child's peak memory during the summary of every ticket.
constexpr double kWholeLimitMiB = 300;
// Goal for the median render plus PDF time of one ticket.
constexpr double kTicketLimitMs = 200;
// First word of the child's figures line; wholeSummary echoes every other line.
const QString kResultTag = u"result"_s;

// renderMs runs until ReportEngine::run returned, pdfMs covers writePdf only.
struct Timing
{
    double renderMs = 0;
    double pdfMs = 0;
    double totalMs() const { return renderMs + pdfMs; }
};

// Sorts its own copy and takes the element at size/2, so {3, 1, 2, 4} gives 3, the upper middle;
// an empty list gives 0.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// A value over the limit prints its ratio to one decimal: 4500 against 3000 gives MISSED (1.5x its
// limit).
QString verdict(double value, double limit)
{
    return value <= limit ? u"met"_s : u"MISSED (%1x its limit)"_s.arg(value / limit, 0, 'f', 1);
}

// Times the rendering and the PDF separately, restarting the clock between them; a failure of
// either puts its log text into *error and returns nullopt.
std::optional<Timing> run(const ReportRequest &request, const QString &pdf, QString *error)
{
    Timing timing;
    QElapsedTimer clock;
    clock.start();
    const auto report = ReportEngine::run(request);
    if (!report) {
        *error = report.failure().logText();
        return std::nullopt;
    }
    timing.renderMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    if (const auto written = (*report)->writePdf(pdf); !written) {
        *error = written.failure().logText();
        return std::nullopt;
    }
    timing.pdfMs = double(clock.nsecsElapsed()) / 1e6;
    return timing;
}

// The days at the end of the fixture holding at least this many tickets, as an office
// asks for its last year; the tickets in them.
std::optional<std::pair<int, qint64>> lastDaysHolding(const Bench::Fixture &fixture, qint64 tickets, QString *error)
{
    QSqlQuery query(Store::database(fixture.connection, error));
    if (!query.exec(u"SELECT Tarikh, count(*) FROM tblMain GROUP BY Tarikh ORDER BY Tarikh DESC"_s)) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    int days = 0;
    qint64 held = 0;
    // Adds whole days from the newest back until the count is reached: days of 400, 350 and 300
    // tickets with 700 asked give two days and 750 tickets. With fewer tickets in the database,
    // every day and the total come back.
    while (held < tickets && query.next()) {
        held += query.value(1).toLongLong();
        ++days;
    }
    return std::pair{days, held};
}

// Starts from the all-tickets summary and limits it to Tarikh from `from` to `to`, both ends
// included, with the two dates passed as quoted text formula values.
ReportRequest summaryOf(const Bench::Fixture &fixture, qint32 from, qint32 to)
{
    ReportRequest summary = Bench::allTicketsSummary(fixture);
    summary.selection = u" {QrMain.Tarikh} >= %1 and {QrMain.Tarikh} <= %2"_s.arg(from).arg(to);
    summary.formulaValues = {{u"Stdate"_s, u"'"_s + ShamsiFuction::ShamsiText(from) + u"'"_s},
                             {u"Eddate"_s, u"'"_s + ShamsiFuction::ShamsiText(to) + u"'"_s}};
    return summary;
}

// Paints of a preview while it has pages: the first page has reached the screen.
class PageShown : public QObject
{
public:
    // Parented to the preview, so it is deleted along with it.
    explicit PageShown(PagePreview *preview) : QObject(preview), m_preview(preview) {}
    bool shown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A paint while the preview still has no pages is not counted, so shown means a page was
        // painted.
        if (event->type() == QEvent::Paint && m_preview->pageCount() > 0)
            shown = true;
        return QObject::eventFilter(watched, event);
    }

private:
    PagePreview *m_preview;
};

// As the report screen does once its request is made: the waiting screen,
// then the viewer. Milliseconds until the viewer's first page was painted, the viewer
// closed as soon as it was; -1 with *error when it never was.
double firstPageShown(const Bench::Fixture &fixture, qint32 from, qint32 to, QString *error)
{
    // A station of its own, pointed at the fixture, instead of a shared one.
    Station station;
    station.DbConnectionString = fixture.connection;
    const SummaryRequest summary{u"RptAll.rpt"_s, {from, to, {}}, ShamsiFuction::ShamsiText(from),
                                 ShamsiFuction::ShamsiText(to)};

    double shownMs = -1;
    QElapsedTimer clock;
    PageShown *watcher = nullptr;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *viewer = qobject_cast<QDialog *>(top);
            auto *preview = viewer && viewer->isVisible() && top->objectName() == u"FrmTotalReport"_s
                ? top->findChild<PagePreview *>()
                : nullptr;
            if (!preview)
                continue;
            if (!watcher) {
                watcher = new PageShown(preview);
                preview->viewport()->installEventFilter(watcher);
            }
            if (!watcher->shown && preview->pageCount() > 0)
                preview->viewport()->repaint(); // the offscreen platform may not expose it on its own
            if (watcher->shown) {
                shownMs = double(clock.nsecsElapsed()) / 1e6;
                poll.stop();
                viewer->reject();
            }
        }
    });
    QString failure;
    // Takes the text of any message as the reason for a failure and answers Ok, so no box waits;
    // the handler stays in place after this function returns.
    Messages::setHandler([&failure](const Messages::Message &message) {
        failure = message.text;
        return Messages::Answer::Ok;
    });
    clock.start();
    poll.start();
    FrmWaiting::printSummary(nullptr, station, User{}, summary);
    // Stopped here as well for the case where no viewer ever showed a page.
    poll.stop();
    if (shownMs < 0)
        *error = failure.isEmpty() ? u"the viewer closed without showing a page"_s : failure;
    return shownMs;
}

// In a process of its own: the summary of every ticket to PDF; prints its time and peak.
int wholeSummaryChild(const QString &home, qint64 tickets)
{
    QTextStream out(stdout);
    QString error;
    const auto fixture = Bench::build(home, tickets, {}, &error);
    if (!fixture) {
        out << "Cannot open the database: " << error << Qt::endl;
        return 1;
    }
    const qint64 startKiB = Bench::statusKiB(u"self"_s, "VmRSS");
    const auto timing = run(Bench::allTicketsSummary(*fixture), home + u"/whole.pdf"_s, &error);
    if (!timing) {
        out << "Summary failed: " << error << Qt::endl;
        return 1;
    }
    out << kResultTag << ' ' << timing->renderMs << ' ' << timing->pdfMs << ' ' << startKiB << ' '
        << Bench::statusKiB(u"self"_s, "VmHWM") << ' ' << QFileInfo(home + u"/whole.pdf"_s).size() << Qt::endl;
    return 0;
}

// Runs the summary of every ticket in a child, stopped once its memory passes capMiB.
void wholeSummary(const QString &home, qint64 tickets, double capMiB, QTextStream &out)
{
    // Runs this program again with the hidden --whole-child option; runChild stops it once its
    // memory passes capMiB.
    const Bench::ChildRun child =
        Bench::runChild({u"--whole-child"_s, home, u"--tickets"_s, QString::number(tickets)}, capMiB);
    const QLocale english(QLocale::English);
    out << "  summary of every ticket (" << english.toString(tickets) << "), in a process of its own:" << Qt::endl;
    if (!child.started) {
        out << "    cannot start it" << Qt::endl;
        return;
    }
    // A stopped child has no time, and the peak the parent saw before killing it is a lower bound,
    // so both goals print as missed.
    if (child.stopped) {
        out << "    stopped after " << QString::number(child.seconds, 'f', 1) << " s at "
            << QString::number(double(child.seenPeakKiB) / 1024, 'f', 0) << " MiB, past the " << capMiB
            << " MiB cap: time MISSED (unknown), memory goal <= " << kWholeLimitMiB << " MiB MISSED (at least "
            << QString::number(double(child.seenPeakKiB) / 1024 / kWholeLimitMiB, 'f', 1) << "x its limit)"
            << Qt::endl;
        return;
    }
    for (const QByteArray &line : child.output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        // Lines that are not the figures line are echoed, blank ones aside, so the child's own
        // failure messages show up in the report.
        if (fields.value(0) != kResultTag.toLatin1() || fields.size() < 6) {
            if (!line.trimmed().isEmpty())
                out << "    " << line.trimmed() << Qt::endl;
            continue;
        }
        const double renderMs = fields.at(1).toDouble();
        const double pdfMs = fields.at(2).toDouble();
        const double startMiB = fields.at(3).toDouble() / 1024;
        const double peakMiB = fields.at(4).toDouble() / 1024;
        out << "    " << QString::number(renderMs + pdfMs, 'f', 0) << " ms (render " << QString::number(renderMs, 'f', 0)
            << " + PDF " << QString::number(pdfMs, 'f', 0) << "), PDF " << fields.at(5).toLongLong() / 1024
            << " KiB; goal <= " << kWholeLimitMs << " ms: " << verdict(renderMs + pdfMs, kWholeLimitMs) << Qt::endl;
        out << "    peak memory " << QString::number(peakMiB, 'f', 0) << " MiB (" << QString::number(startMiB, 'f', 0)
            << " MiB before the report); goal <= " << kWholeLimitMiB << " MiB: " << verdict(peakMiB, kWholeLimitMiB)
            << Qt::endl;
        return;
    }
    // Reached only when the child ran to its end without printing a figures line.
    out << "    failed (exit " << child.exitCode << ")" << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    // Unlike the main window bench, an empty value counts as unset here too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"tickets"_s, u"Tickets in the database (default 1000000)."_s, u"N"_s, u"1000000"_s});
    parser.addOption({u"range"_s, u"Tickets in the summarised range of days at the end (default 100000)."_s, u"N"_s,
                      u"100000"_s});
    parser.addOption({u"runs"_s, u"Runs of the range summary and of the first page (default 3); the ticket runs 5 "
                                 "times as often."_s,
                      u"N"_s, u"3"_s});
    parser.addOption({u"keep"_s, u"Build the database in DIR/<tickets> and keep it; use it again if there."_s,
                      u"DIR"_s});
    parser.addOption({u"memory-cap"_s, u"Stop the summary of every ticket past this many MiB (default 2000)."_s,
                      u"MIB"_s, u"2000"_s});
    parser.addOption({u"skip-whole"_s, u"Leave out the summary of every ticket."_s});
    parser.addOption({u"every-kind"_s, u"Also time one run of every other summary kind over the range, each kept as "
                                       "<kind>.pdf beside the database."_s});
    QCommandLineOption wholeChild(u"whole-child"_s, u"(internal) The summary of every ticket in HOME."_s, u"HOME"_s);
    wholeChild.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(wholeChild);
    parser.process(app);
    QTextStream out(stdout);
    const qint64 tickets = parser.value(u"tickets"_s).toLongLong();
    const qint64 range = parser.value(u"range"_s).toLongLong();
    // At least one run, whatever was given.
    const int runs = std::max(1, parser.value(u"runs"_s).toInt());
    // Checked before the child branch, so a child is held to the same bounds.
    if (tickets < 100 || range < 1) {
        out << "Give --tickets of at least 100 and a --range of at least 1." << Qt::endl;
        return 2;
    }
    if (parser.isSet(wholeChild))
        return wholeSummaryChild(parser.value(wholeChild), tickets);

    QString error;
    std::optional<QTemporaryDir> temporary;
    const auto home = Bench::prepareHome(parser.value(u"keep"_s), tickets, temporary, &error);
    if (home)
        out << "Database of " << QLocale(QLocale::English).toString(tickets) << " tickets in " << *home << " ..."
            << Qt::endl;
    // Built only when the home was prepared; error holds the message of whichever step failed.
    const auto fixture = home ? Bench::build(*home, tickets, {}, &error) : std::nullopt;
    if (!fixture) {
        out << "Cannot build the database: " << error << Qt::endl;
        return 1;
    }
    out << (fixture->reused ? "  kept from an earlier run, built in " : "  built in ")
        << QString::number(fixture->buildSeconds, 'f', 1) << " s" << Qt::endl;
    AppPaths::provideResources(QCoreApplication::applicationDirPath());
    // The report templates are looked for in Reports beside the executable.
    const QString reports = QCoreApplication::applicationDirPath() + u"/Reports/"_s;
    const QString pdf = *home + u"/summary.pdf"_s;
    const QString ticketPdf = *home + u"/ticket.pdf"_s;

    const auto span = lastDaysHolding(*fixture, range, &error);
    if (!span) {
        out << "Cannot choose the range: " << error << Qt::endl;
        return 1;
    }
    // The first of the last span->first entries of fixture->days, clamped to the first day; with
    // 365 days and a span of 30 it is index 335.
    const qint32 from = fixture->days.at(std::max<qsizetype>(0, fixture->days.size() - span->first));
    const qint32 to = fixture->days.last();
    const ReportRequest summary = summaryOf(*fixture, from, to);

    QVector<double> summaryRender, summaryPdf, summaryTotal, firstPage;
    qint64 pdfBytes = 0;
    // Each run writes the PDF and then goes through the viewer; pdfBytes keeps the size of the
    // last run's file, which each run overwrites.
    for (int i = 0; i < runs; ++i) {
        const auto timing = run(summary, pdf, &error);
        if (!timing) {
            out << "Summary failed: " << error << Qt::endl;
            return 1;
        }
        summaryRender.append(timing->renderMs);
        summaryPdf.append(timing->pdfMs);
        summaryTotal.append(timing->totalMs());
        pdfBytes = QFileInfo(pdf).size();
        const double shown = firstPageShown(*fixture, from, to, &error);
        if (shown < 0) {
            out << "The viewer failed: " << error << Qt::endl;
            return 1;
        }
        firstPage.append(shown);
    }
    // VmHWM so far covers building or opening the fixture, the range runs and the viewers.
    const qint64 rangePeakKiB = Bench::statusKiB(u"self"_s, "VmHWM");

    QRandomGenerator rng(Bench::kSeed);
    QVector<double> ticketTotal;
    // Five times the runs plus one, with the first dropped: runs 3 gives 16 runs and 15 kept. Ids
    // run from 1 to lastId.
    for (int i = 0; i < runs * 5 + 1; ++i) {
        ReportRequest ticket;
        ticket.templateFile = reports + u"RptGhabz.rpt"_s;
        ticket.selection = u" {QrMain.ID} = "_s + QString::number(1 + rng.bounded(int(fixture->lastId)));
        ticket.formulaValues = {{u"harf"_s, u"'سي و هشت هزار و دويست و چهل کيلوگرم '"_s}};
        ticket.connectionText = fixture->connection;
        const auto timing = run(ticket, ticketPdf, &error);
        if (!timing) {
            out << "Ticket failed: " << error << Qt::endl;
            return 1;
        }
        if (i > 0) // the first run loads fonts
            ticketTotal.append(timing->totalMs());
    }

    const QLocale english(QLocale::English);
    out << "Printouts on " << english.toString(fixture->tickets) << " tickets (medians of " << runs << ", ms):"
        << Qt::endl;
    out << "  all-tickets summary of " << ShamsiFuction::ShamsiText(from) << " to " << ShamsiFuction::ShamsiText(to)
        << " (" << span->first << " days, " << english.toString(span->second) << " tickets):" << Qt::endl;
    out << "    render + PDF: " << QString::number(median(summaryTotal), 'f', 0) << " (render "
        << QString::number(median(summaryRender), 'f', 0) << " + PDF " << QString::number(median(summaryPdf), 'f', 0)
        << "), PDF " << pdfBytes / 1024 << " KiB; goal <= " << kRangeLimitMs << ": "
        << verdict(median(summaryTotal), kRangeLimitMs) << Qt::endl;
    out << "    request to first page shown (waiting screen, viewer): " << QString::number(median(firstPage), 'f', 0)
        << "; goal <= " << kFirstPageLimitMs << ": " << verdict(median(firstPage), kFirstPageLimitMs) << Qt::endl;
    out << "    peak memory of this process so far: " << QString::number(double(rangePeakKiB) / 1024, 'f', 0) << " MiB"
        << Qt::endl;
    out << "  one ticket to PDF: " << QString::number(median(ticketTotal), 'f', 1) << "; goal <= " << kTicketLimitMs
        << ": " << verdict(median(ticketTotal), kTicketLimitMs) << Qt::endl;
    // Each other kind is a copy of the range summary with its template swapped, timed once, with
    // no median, and kept as <kind>.pdf.
    if (parser.isSet(u"every-kind"_s)) {
        for (const QString &kind : {u"RptByCustomer"_s, u"RptByGoods"_s, u"RptDaily"_s, u"RptRivivevReport"_s}) {
            ReportRequest other = summary;
            other.templateFile = reports + kind + u".rpt"_s;
            if (kind == u"RptRivivevReport"_s) { // the open tickets: no range of its own
                other.selection.reset();
                other.formulaValues.clear();
            }
            const auto timing = run(other, *home + u'/' + kind + u".pdf"_s, &error);
            if (!timing) {
                out << kind << " failed: " << error << Qt::endl;
                return 1;
            }
            out << "  " << kind << ": " << QString::number(timing->totalMs(), 'f', 0) << " (render "
                << QString::number(timing->renderMs, 'f', 0) << " + PDF " << QString::number(timing->pdfMs, 'f', 0) << ")"
                << Qt::endl;
        }
    }
    // Closed before the child runs the summary of every ticket.
    Store::closeAll();
    if (!parser.isSet(u"skip-whole"_s))
        wholeSummary(*home, tickets, parser.value(u"memory-cap"_s).toDouble(), out);
    return 0;
}
