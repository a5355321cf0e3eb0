// How long the printouts take: the all-tickets summary over a large range and one
// ticket, each rendered and written to PDF. Prints figures only.

#include "fixture.h"
#include "reports/reportengine.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Timing
{
    double renderMs = 0;
    double pdfMs = 0;
    double totalMs() const { return renderMs + pdfMs; }
};

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

std::optional<Timing> run(const ReportRequest &request, const QString &pdf, QString *error)
{
    Timing timing;
    QElapsedTimer clock;
    clock.start();
    const auto report = ReportEngine::render(request, error);
    if (!report)
        return std::nullopt;
    timing.renderMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    if (!report->writePdf(pdf, error))
        return std::nullopt;
    timing.pdfMs = double(clock.nsecsElapsed()) / 1e6;
    return timing;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"tickets"_s, u"Tickets in the database (default 100000)."_s, u"N"_s, u"100000"_s});
    parser.addOption({u"runs"_s, u"Runs of the summary (default 3); the ticket runs 5 times as often."_s, u"N"_s,
                      u"3"_s});
    parser.addOption({u"keep"_s, u"Build the database in DIR/<tickets> and keep it."_s, u"DIR"_s});
    parser.addOption({u"every-kind"_s, u"Also time one run of every other summary kind over every day, each kept as "
                                       "<kind>.pdf beside the database."_s});
    parser.process(app);
    QTextStream out(stdout);
    const qint64 tickets = parser.value(u"tickets"_s).toLongLong();
    const int runs = std::max(1, parser.value(u"runs"_s).toInt());

    QString error;
    std::optional<QTemporaryDir> temporary;
    const auto home = Bench::prepareHome(parser.value(u"keep"_s), tickets, temporary, &error);
    const auto fixture = home ? Bench::build(*home, tickets, {}, &error) : std::nullopt;
    if (!fixture) {
        out << "Cannot build the database: " << error << Qt::endl;
        return 1;
    }
    const QString reports = QCoreApplication::applicationDirPath() + u"/Reports/"_s;
    const QString pdf = *home + u"/summary.pdf"_s;
    const QString ticketPdf = *home + u"/ticket.pdf"_s;

    const ReportRequest summary = Bench::allTicketsSummary(*fixture);

    QVector<double> summaryRender, summaryPdf, summaryTotal;
    qint64 pdfBytes = 0;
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
    }

    QRandomGenerator rng(Bench::kSeed);
    QVector<double> ticketTotal;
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

    out << "Printouts on " << QLocale(QLocale::English).toString(fixture->tickets) << " tickets (medians, ms):" << Qt::endl;
    out << "  all-tickets summary over every day: " << QString::number(median(summaryTotal), 'f', 0) << " (render "
        << QString::number(median(summaryRender), 'f', 0) << " + PDF " << QString::number(median(summaryPdf), 'f', 0)
        << "), PDF " << pdfBytes / 1024 << " KiB; goal 3000: " << (median(summaryTotal) <= 3000 ? "met" : "MISSED")
        << Qt::endl;
    out << "  one ticket to PDF: " << QString::number(median(ticketTotal), 'f', 1)
        << "; goal 200: " << (median(ticketTotal) <= 200 ? "met" : "MISSED") << Qt::endl;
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
    out << "  database built in " << QString::number(fixture->buildSeconds, 'f', 1) << " s" << Qt::endl;
    return 0;
}
