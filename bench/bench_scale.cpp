// Whether the live weight keeps up with a fast indicator while the screens are busy:
// the simulator sends moving weights at 11,520 characters a second through a
// pseudo-terminal for a minute to the real main window, and a summary of every
// ticket is built on the screens' thread in the middle of it. Prints the characters
// lost and the processor share outside the report. Figures only; nothing here is a test.

#include "fixture.h"

#include "screens/widgets/messages.h"
#include "core/station/station.h"
#include "core/indicator/liveweight.h"
#include "core/indicator/serialsettings.h"
#include "screens/mainwindow/frmmain.h"
#include "core/reports/reportengine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// "ST,GS,+0030000kg" CR LF: 18 characters, so 640 frames a second are 11,520 characters.
constexpr int FrameLength = 18;

// Measures how the live weight reader copes with a fast serial stream while the main window runs
// and a large report blocks its thread. An external simulator is started, the pseudo-terminal it
// names is given to the station as port 1, and a timer writes a new weight to the simulator's
// standard input every 50 ms. The run is cut into stretches by mark. Each mark reads wall time,
// the whole process's processor time, and from /proc the processor time of the thread named
// indicator and of the main thread. Only the stretches before and after the summary are added into
// one Window. At the end the characters the reader counted are set against the characters sent,
// and the shares are printed through percent.
double processSeconds()
{
    // CLOCK_PROCESS_CPUTIME_ID sums the processor time of every thread of the process, so this
    // figure includes both the reader and the screens' thread.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds plus nanoseconds as one double: for example, 2 s and 500,000,000 ns give 2.5.
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor seconds of this process's thread named name, or of the main thread
// when name is empty (Linux), or -1.
double threadSeconds(const QString &name)
{
    // The stat file's time fields are counted in these ticks per second; at 100 ticks a second, a
    // sum of 250 ticks is 2.5 s.
    const long ticks = sysconf(_SC_CLK_TCK);
    const QDir tasks(u"/proc/self/task"_s);
    // On Linux the main thread's task id equals the process id, which is how an empty name picks
    // it out.
    const QString main = QString::number(QCoreApplication::applicationPid());
    // Each thread of the process is a numbered folder under /proc/self/task, and the first one
    // that matches is used.
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + u"/comm"_s));
        // For a named thread, a comm file that cannot be opened, or that holds another name, skips
        // the task; trimming drops the newline at the end of comm.
        if (name.isEmpty() ? tid != main
                           : !comm.open(QIODevice::ReadOnly) || QString::fromLatin1(comm.readAll()).trimmed() != name)
            continue;
        QFile stat(tasks.filePath(tid + u"/stat"_s));
        // A matching task whose stat cannot be read gives -1 at once rather than trying the next
        // task.
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // Fields after the name in parentheses: utime and stime are the 12th and 13th.
        const QByteArray line = stat.readAll();
        // The thread name may itself hold spaces or parentheses, so the split starts two
        // characters after the last ')', skipping it and the space after it.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        // Adds utime and stime and turns the sum from ticks into seconds.
        return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(ticks);
    }
    // No task matched, for example because no thread is named indicator yet.
    return -1;
}

// Totals over the measured stretches: wall seconds and the processor seconds of the whole process,
// of the reader thread and of the screens' thread. add takes each stretch's differences, so
// stretches never passed to it, such as the settling time and the catch-up second, stay out of the
// totals.
struct Window
{
    double wall = 0;
    double process = 0;
    double reader = 0;
    double screens = 0;
    void add(double w, double p, double r, double s)
    {
        wall += w;
        process += p;
        reader += r;
        screens += s;
    }
};

QString percent(double part, double whole)
{
    // Gives part as a share of whole with two decimals, so 0.6 of 40 gives "1.50 %". A zero whole
    // prints "-" instead of dividing by zero.
    return whole > 0 ? QString::number(100.0 * part / whole, 'f', 2) + u" %"_s : u"-"_s;
}

} // namespace

int main(int argc, char **argv)
{
    // With no display the window is drawn offscreen; a platform already chosen in the environment
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"tickets"_s, u"Tickets in the database (default 100000)."_s, u"N"_s, u"100000"_s});
    parser.addOption({u"seconds"_s, u"How long the indicator sends (default 60)."_s, u"S"_s, u"60"_s});
    parser.addOption({u"report-at"_s, u"Second at which the summary is built (default 20)."_s, u"S"_s, u"20"_s});
    parser.addOption({u"keep"_s, u"Build the database in DIR/<tickets> and keep it."_s, u"DIR"_s});
    parser.process(app);
    QTextStream out(stdout);
    const qint64 tickets = parser.value(u"tickets"_s).toLongLong();
    // A floor of 10 seconds keeps seconds - 3 at 7 or above, so the clamp below always has a valid
    // range. For example, --seconds 10 --report-at 20 builds the summary at second 7.
    const int seconds = std::max(10, parser.value(u"seconds"_s).toInt());
    const int reportAt = std::clamp(parser.value(u"report-at"_s).toInt(), 5, seconds - 3);
    constexpr int FramesPerSecond = 640;
    // At the defaults, 640 × 60 = 38,400 frames, which at 18 characters each makes 691,200
    // characters to receive.
    const qint64 frames = qint64(FramesPerSecond) * seconds;

    QString error;
    std::optional<QTemporaryDir> temporary;
    // Without --keep the database lives in a temporary folder held by temporary, which must stay
    // alive until main returns.
    const auto home = Bench::prepareHome(parser.value(u"keep"_s), tickets, temporary, &error);
    const auto fixture = home ? Bench::build(*home, tickets, {}, &error) : std::nullopt;
    if (!fixture) {
        out << "Cannot build the database: " << error << Qt::endl;
        return 1;
    }
    // Every message box is answered at once, No for yes/no questions and Ok otherwise, so no
    // dialog waits on the screens' thread during the run.
    Messages::setHandler([](const Messages::Message &message) {
        return message.buttons == Messages::Buttons::YesNo ? Messages::Answer::No : Messages::Answer::Ok;
    });
    Program::setEndHandler([] {});

    QProcess simulator;
    simulator.setReadChannel(QProcess::StandardOutput);
    // The frame count is fixed in the simulator's arguments, so the number of characters sent is
    // known in advance for the loss count.
    simulator.start(QCoreApplication::applicationDirPath() + u"/indicator_sim"_s,
                    {u"--format"_s, u"stgs"_s, u"--weight"_s, u"30000"_s, u"--weight-input"_s, u"--rate"_s,
                     QString::number(FramesPerSecond), u"--count"_s, QString::number(frames), u"--linger"_s, u"2"_s});
    // Waits for the first whole line, which is the device path. If 3 s pass with no new output the
    // loop ends, and an empty line then means there is no simulator.
    while (!simulator.canReadLine() && simulator.waitForReadyRead(3000)) { }
    const QString device = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    if (device.isEmpty()) {
        out << "No simulator: " << simulator.readAllStandardError() << Qt::endl;
        return 1;
    }

    Station station;
    station.DbConnectionString = fixture->connection;
    // The port's first value names port 1, the same number whose serial setting is pointed at the
    // pseudo-terminal below.
    station.port = {u"1"_s, u"115200"_s, u"n"_s, u"8"_s, u"1"_s};
    station.frame.weightStart = 7;
    station.frame.weightLength = 8;
    station.frame.endCode = 10;
    station.frame.minimumLength = 20;
    User user;
    user.CurrentUserId = 1;
    SerialSettings::portSetting(1).setValue(device);

    // The main window is built on this station, whose port 1 now reads the simulator's device.
    auto main = std::make_unique<FrmMain>(station, user);
    main->resize(1100, 760);
    main->show();
    // Kept so the reader's counters can be read once the run is over; it belongs to station, which
    // outlives its use here.
    LiveWeight *live = &station.liveWeight();

    // A truck rocking the deck: a new weight every 50 ms, never settling.
    int step = 0;
    QTimer weights;
    weights.setInterval(50);
    QObject::connect(&weights, &QTimer::timeout, &weights, [&] {
        // Swings up to 4000 kg around 30,000 in steps of 20. At step 11, sin(11/7) ≈ 1.0 gives
        // 4000 / 20 = 200 steps, which is 34,000 kg.
        const long kg = 30000 + std::lround(4000 * std::sin(++step / 7.0) / 20) * 20;
        // Each weight goes to the simulator's standard input as one decimal line.
        simulator.write(QByteArray::number(qlonglong(kg)) + '\n');
    });
    weights.start();

    Window outside;
    double reportWall = 0, reportProcess = 0;
    QElapsedTimer clock;
    clock.start();
    double lastWall = 0, lastProcess = processSeconds(), lastReader = threadSeconds(u"indicator"_s);
    double lastScreens = threadSeconds({});
    // Reads all four clocks and, when into is given, adds the differences since the previous call
    // to it. The baseline always moves, so mark(nullptr) starts a new stretch without counting
    // what came before.
    const auto mark = [&](Window *into) {
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        const double process = processSeconds();
        const double reader = threadSeconds(u"indicator"_s);
        const double screens = threadSeconds({});
        if (into)
            into->add(wall - lastWall, process - lastProcess, reader - lastReader, screens - lastScreens);
        lastWall = wall;
        lastProcess = process;
        lastReader = reader;
        lastScreens = screens;
    };
    // Waits until the given second since the clock started while running an event loop, so the
    // window, the reader and the weight timer keep working. A second already past returns at once.
    const auto waitUntil = [&](double second) {
        const double left = second - double(clock.nsecsElapsed()) / 1e9;
        if (left <= 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(int(left * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    };

    // Settle in, then measure up to the report.
    waitUntil(3);
    // The first three seconds, while the window settles in, stay out of every figure.
    mark(nullptr);
    waitUntil(reportAt);
    mark(&outside);

    // The summary of every ticket, built where the program builds it: on this thread.
    const ReportRequest summary = Bench::allTicketsSummary(*fixture);
    // The summary runs synchronously here, so the event loop of the screens' thread does not turn
    // for as long as it takes.
    const double before = double(clock.nsecsElapsed()) / 1e9;
    const double processBefore = processSeconds();
    const auto report = ReportEngine::run(summary);
    // A failed run and a failed PDF write both end up as a failure in written, and either stops
    // the bench with exit code 1.
    const Result<void> written = report ? (*report)->writePdf(*home + u"/summary.pdf"_s) : report.failure();
    reportWall = double(clock.nsecsElapsed()) / 1e9 - before;
    reportProcess = processSeconds() - processBefore;
    if (!written) {
        out << "Summary failed: " << written.failure().logText() << Qt::endl;
        return 1;
    }
    // The screens catch up on what the report held back before the next window.
    waitUntil(double(clock.nsecsElapsed()) / 1e9 + 1);
    mark(nullptr);
    waitUntil(seconds);
    mark(&outside);

    weights.stop();
    // Gives the simulator up to 10 s to send its last frames and exit.
    simulator.waitForFinished(10000);
    // Then waits up to 40 times 50 ms, 2 s in all, for the reader to count every character sent,
    // stopping early once it has.
    for (int i = 0; i < 40 && live->counters().characters < quint64(frames * FrameLength); ++i)
        waitUntil(double(clock.nsecsElapsed()) / 1e9 + 0.05);
    const ReaderCounters counters = live->counters();
    const qint64 sent = frames * FrameLength;
    // Characters that never reached the reader's count; the goal is zero.
    const qint64 lost = sent - qint64(counters.characters);

    out << "Live weight at " << FramesPerSecond * FrameLength << " characters/s of moving weights for " << seconds
        << " s, with a summary of " << QLocale(QLocale::English).toString(fixture->tickets) << " tickets built at "
        << reportAt << " s:" << Qt::endl;
    out << "  characters sent " << sent << ", received " << counters.characters << ", lost " << lost
        << "; goal 0: " << (lost == 0 ? "met" : "MISSED") << Qt::endl;
    out << "  frames read " << counters.weightFrames << ", unreadable " << counters.failedFrames << ", reads of the line "
        << counters.reads << " (" << QString::number(double(counters.reads) / seconds, 'f', 0) << "/s)" << Qt::endl;
    out << "  the summary held the screens' thread " << QString::number(reportWall, 'f', 1) << " s ("
        << QString::number(reportProcess, 'f', 1) << " s of processor)" << Qt::endl;
    // The program's processor share, which percent also prints, is checked here against the 2 %
    // goal; it is zero when no stretch was measured.
    const double share = outside.wall > 0 ? 100.0 * outside.process / outside.wall : 0;
    out << "  processor outside the report: program " << percent(outside.process, outside.wall) << " of a core"
        << " (reader thread " << percent(outside.reader, outside.wall) << ", screens' thread "
        << percent(outside.screens, outside.wall) << ") over "
        << QString::number(outside.wall, 'f', 1) << " s; goal 2 %: " << (share <= 2.0 ? "met" : "MISSED") << Qt::endl;
    out << "  database built in " << QString::number(fixture->buildSeconds, 'f', 1) << " s" << Qt::endl;
    return 0;
}
