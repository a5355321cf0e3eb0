// How long the check of a database's evidence takes (every seal and link of the
// weighing log and the audit trail, every ticket against its last logged weighings)
// on half a million tickets weighed twice, and how much memory it holds at its peak.
// Each check runs in a process of its own, as the program's --verify does, so the
// memory the fixture's load used is not counted. Prints figures only.

#include "fixture.h"
#include "report.h"

#include "core/config/apppaths.h"
#include "core/config/settings.h"
#include "core/station/startup.h"
#include "core/store/connection.h"
#include "core/store/seal.h"
#include "core/store/verify.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <optional>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// The goal that the median check's wall time is compared against in the closing line of the
// report.
constexpr double kLimitSeconds = 10.0;
constexpr qint64 kTickets = 500000;
// At most this many findings are printed on stderr by a check, while the result line still carries
// the full count.
constexpr int kFindingsShown = 5;
// Starts the one stdout line the parent parses, so any other output of the child is skipped.
const QString kResultTag = u"result"_s;

// Processor time of this process so far, user and system, in seconds.
double processorSeconds()
{
    // getrusage fills times as whole seconds plus microseconds: 2 s and 500000 µs becomes 2.5.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Figures of one run. The fields keep the order of the result line, because checkApart fills them
// by aggregate initialisation in that order.
struct Check
{
    double seconds = 0;
    double processor = 0; // seconds of processor time: on a busy machine well below the wall time
    qint64 logRows = 0;
    qint64 auditRows = 0;
    qint64 tickets = 0;
    qint64 emptyWeights = 0;
    qint64 findings = 0;
    qint64 startKiB = 0; // resident before the check, the database open
    qint64 peakKiB = 0;  // VmHWM after it

    // Sum of the four counted kinds, used for the rows-per-second rate over everything checked.
    qint64 rows() const { return logRows + auditRows + tickets + emptyWeights; }
};

// Checks the database of the program folder home in this process, as --verify does,
// and prints the figures on one tagged line (findings, if any, on stderr).
int checkHere(const QString &home)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The home is set first, because the database path and key file below are taken from it.
    AppPaths::setHome(home);
    if (!QFileInfo::exists(AppPaths::businessDatabase())) {
        err << "No database at " << AppPaths::businessDatabase() << Qt::endl;
        return 2;
    }
    // The password must be set before the connection is opened.
    Store::setDatabasePassword(Settings::databasePassword.value());
    QString error;
    const Result<QByteArray> loaded = Seal::loadKey(Seal::keyFile());
    if (!loaded) {
        err << loaded.failure().text << Qt::endl;
        return 2;
    }
    const std::optional<QByteArray> key = *loaded;
    QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
    if (!db.isOpen()) {
        err << "Cannot open the database: " << error << Qt::endl;
        return 2;
    }
    Check check;
    // Read after the database is open, so the figure includes what opening it cost.
    check.startKiB = Bench::statusKiB(u"self"_s, "VmRSS");
    const double processorBefore = processorSeconds();
    QElapsedTimer timer;
    timer.start();
    // The progress callback ignores its counts and returns true on each call.
    const Verify::Report report = Verify::run(db, key, [](qint64, qint64) { return true; });
    check.seconds = double(timer.nsecsElapsed()) / 1e9;
    check.processor = processorSeconds() - processorBefore;
    // VmHWM is the highest resident size of the whole process, so it covers the opening as well as
    // the check.
    check.peakKiB = Bench::statusKiB(u"self"_s, "VmHWM");
    // On a failed run no result line is printed, and the exit status 2 tells the parent the run
    // failed.
    if (!report.error.isEmpty()) {
        err << report.summary() << Qt::endl;
        return 2;
    }
    for (int i = 0; i < std::min<qsizetype>(kFindingsShown, report.findings.size()); ++i)
        err << report.findings.at(i).text << Qt::endl;
    // Ten space-separated fields, the tag first. findingCount is printed rather than the number
    // shown, so a database with 40 findings reports 40 although only 5 are listed.
    out << kResultTag << ' ' << check.seconds << ' ' << check.processor << ' ' << report.logRows << ' ' << report.auditRows << ' '
        << report.tickets << ' ' << report.emptyWeights << ' ' << report.findingCount << ' ' << check.startKiB << ' '
        << check.peakKiB << Qt::endl;
    // Exit 0 when clean and 1 when there are findings; 2 is kept for failures above.
    return report.clean() ? 0 : 1;
}

// One check in a child process; nullopt after telling *error why not.
std::optional<Check> checkApart(const QString &home, QString *error)
{
    QProcess child;
    // The child's stderr goes straight to this process's stderr, while its stdout is captured for
    // parsing.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The same executable is run again in --check mode, so its memory peak starts from a fresh
    // process.
    child.start(QCoreApplication::applicationFilePath(), {u"--check"_s, home});
    // There is no time limit on the wait; a crashed child fails the NormalExit test.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        *error = u"The check did not finish: "_s + child.errorString();
        return std::nullopt;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // Only a line with exactly the tag and nine figures is taken.
        if (parts.size() != 10 || parts.first() != kResultTag.toLatin1())
            continue;
        Check check{parts.at(1).toDouble(),   parts.at(2).toDouble(),   parts.at(3).toLongLong(),
                    parts.at(4).toLongLong(), parts.at(5).toLongLong(), parts.at(6).toLongLong(),
                    parts.at(7).toLongLong(), parts.at(8).toLongLong(), parts.at(9).toLongLong()};
        // An exit of 2 counts as failure even if a result line was read; an exit of 1, meaning
        // findings, still returns the figures.
        if (child.exitCode() == 2)
            break;
        return check;
    }
    *error = u"The check failed (exit status %1)"_s.arg(child.exitCode());
    return std::nullopt;
}

QString mib(qint64 kib)
{
    // Converts KiB to MiB with one decimal: 1536 gives "1.5 MiB".
    return QString::number(double(kib) / 1024.0, 'f', 1) + u" MiB"_s;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Times the check of the weighing log, the audit trail and every ticket."_s);
    parser.addHelpOption();
    parser.addOption({u"tickets"_s, u"Tickets, each weighed twice (default %1)."_s.arg(kTickets), u"N"_s,
                      QString::number(kTickets)});
    parser.addOption({u"runs"_s, u"Checks of the database, each in a fresh process (default 3)."_s, u"N"_s, u"3"_s});
    parser.addOption({u"keep"_s, u"Build the database under DIR/<tickets> and keep it."_s, u"DIR"_s});
    parser.addOption({u"check"_s, u"Check the program folder HOME once in this process and print its figures."_s,
                      u"HOME"_s});
    parser.process(app);

    // Child mode: one check, and the rest of main is skipped.
    if (parser.isSet(u"check"_s))
        return checkHere(parser.value(u"check"_s));

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool ticketsOk = false;
    bool runsOk = false;
    const qint64 tickets = parser.value(u"tickets"_s).toLongLong(&ticketsOk);
    const int runs = parser.value(u"runs"_s).toInt(&runsOk);
    // The rules are a number of tickets of at least 100 and at least one run; anything unparsable
    // fails the same test.
    if (!ticketsOk || tickets < 100 || !runsOk || runs < 1) {
        err << "Give --tickets of at least 100 and --runs of at least 1." << Qt::endl;
        return 2;
    }

    const QLocale english(QLocale::English);
    QString error;
    // Handed to prepareHome and alive until main returns, so any directory it holds lasts through
    // every run.
    std::optional<QTemporaryDir> temporary;
    const auto home = Bench::prepareHome(parser.value(u"keep"_s), tickets, temporary, &error);
    if (home)
        out << "Building " << english.toString(tickets) << " tickets, each weighed twice, in " << *home << " ..."
            << Qt::endl;
    Bench::Load everyTicketWeighedTwice;
    everyTicketWeighedTwice.openPercent = 0;
    // When prepareHome failed, build is skipped and the error it set is printed below.
    const auto fixture = home ? Bench::build(*home, tickets, everyTicketWeighedTwice, &error) : std::nullopt;
    if (!fixture) {
        err << error << Qt::endl;
        return 1;
    }
    out << "  built in " << QString::number(fixture->buildSeconds, 'f', 1) << " s, database file "
        << mib(QFileInfo(fixture->file).size() / 1024) << Qt::endl
        << Qt::endl;

    QVector<Check> checks;
    for (int run = 1; run <= runs; ++run) {
        const auto check = checkApart(*home, &error);
        if (!check) {
            err << error << Qt::endl;
            return 1;
        }
        out << "check " << run << ": " << QString::number(check->seconds, 'f', 2) << " s ("
            << QString::number(check->processor, 'f', 2) << " s of processor time), "
            << english.toString(qint64(double(check->logRows) / check->seconds)) << " log rows/s, "
            << english.toString(qint64(double(check->rows()) / check->seconds)) << " rows/s in all; peak memory "
            << mib(check->peakKiB) << " (" << mib(check->startKiB) << " before the check); "
            << check->findings << " findings" << Qt::endl;
        checks.append(*check);
    }
    // Sorted by wall time so the middle entry is the median: with 3 runs index 1, with 4 runs
    // index 2, the slower of the middle pair.
    std::sort(checks.begin(), checks.end(), [](const Check &a, const Check &b) { return a.seconds < b.seconds; });
    const Check &median = checks.at(checks.size() / 2);
    // The peak reported is the highest of all runs, not the median run's.
    const qint64 peak = std::max_element(checks.begin(), checks.end(), [](const Check &a, const Check &b) {
                            return a.peakKiB < b.peakKiB;
                        })->peakKiB;

    out << Qt::endl
        << "Checked: " << english.toString(median.logRows) << " weighing log rows, "
        << english.toString(median.auditRows) << " audit rows, " << english.toString(median.tickets) << " tickets, "
        << english.toString(median.emptyWeights) << " empty weights" << Qt::endl
        << "Median check: " << QString::number(median.seconds, 'f', 2) << " s, "
        << QString::number(median.processor, 'f', 2) << " s of processor time ("
        << english.toString(qint64(double(median.logRows) / median.seconds)) << " log rows/s); peak memory "
        << mib(peak) << Qt::endl
        << "Goal: the check of " << english.toString(median.logRows) << " log rows in under " << kLimitSeconds
        << " s" << (median.seconds < kLimitSeconds ? u"   met"_s : u"   MISSED"_s) << Qt::endl;
    // Findings are reported but do not change the exit status of the benchmark.
    if (median.findings != 0)
        out << "The fixture is not clean: " << median.findings << " findings" << Qt::endl;
    return 0;
}
