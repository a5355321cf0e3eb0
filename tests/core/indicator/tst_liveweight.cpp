/*
 * Drives LiveWeight, the reader the main window holds, and checks the reading it publishes: text,
 * kilograms, stable or moving, no connection or unreadable. It feeds LiveWeight with frames from a
 * Simulator on a pseudo-terminal, or with bytes handed straight to feed() after openWithoutPort.
 * Each test builds a Fixture for a fresh program folder, then sets the shared g_rule and g_port
 * through useRule and usePort before opening, with port 1's setting naming the device. Other tests
 * check how SerialSettings turns port texts and numbers into a serial configuration, and the open
 * failures LiveWeight reports, reading the program's log through Log.
 */
#include "core/indicator/liveweight.h"
#include "core/indicator/scalesettings.h"
#include "core/indicator/serialsettings.h"
#include "simulator.h"
#include "testsupport.h"
#include "core/base/logfile.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <ctime>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the simulator's frames are read with, as a new database ships them.
struct Profile
{
    // The name passed to the simulator's --format.
    const char *format;
    FrameRule rule;
};

// Rules are in FrameRule brace order: start, length, end code, minimum length, reverse flag, and
// for the Toledo frame also start code, sign position and sign mask.
const Profile profiles[] = {
    {"plus6", {1, 7, 13, 10, 0}},
    {"stgs", {7, 8, 10, 20, 0}},
    {"toledo-checksum", {5, 6, 13, 19, 0, 2, 3, 2}},
    {"reverse", {2, 8, 61, 11, 21}},
};

FrameRule ruleFor(const char *format)
{
    for (const Profile &p : profiles) {
        if (qstrcmp(p.format, format) == 0)
            return p.rule;
    }
    // An unlisted name gives a default FrameRule, which the test then reads with.
    return {};
}

// What the station under test reads with: its frame rule and its port texts.
FrameRule g_rule;
// Both globals are shared by all tests and keep their values between them, so each test sets them
// before it opens a reader.
SerialSettings::PortTexts g_port;

void useRule(const FrameRule &rule)
{
    g_rule = rule;
}

// Port 1 is the device, 9600 8N1.
void usePort(const QString &device)
{
    g_port = {u"1"_s, u"9600"_s, u"n"_s, u"8"_s, u"1"_s};
    // Port 1's setting now names the device, and SerialSettings resolves port number 1 to it, as
    // deviceNames shows for a configured port.
    SerialSettings::portSetting(1).setValue(device);
}

double processSeconds()
{
    // CPU time of the whole process, every thread included, so a reader looping on a dead line
    // shows even while the test thread sleeps.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

// A fresh program folder and the reader as the main window holds it.
class Fixture
{
public:
    // home is declared before live, so it is built first and destroyed last, outliving the reader.
    TestHome home;
    LiveWeight live;
};

// The program's log in a folder of its own, read back as text.
class Log
{
public:
    // The result of install is dropped. The destructor uninstalls before m_dir, a member, is
    // removed.
    Log() { (void)LogFile::install(m_dir.filePath(u"weighbridge.log"_s)); }
    ~Log() { LogFile::uninstall(); }
    QString text() const
    {
        QFile file(LogFile::path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
};

// The reader's thread opens files as an account that is not the superuser, so that a
// device's mode refuses it even when the tests run as root. A thread takes the
// file-system identity of the thread that starts it.
class ReaderAsAnotherAccount
{
public:
    ReaderAsAnotherAccount()
    {
        // setfsuid changes only this thread's file-system identity, and only when running as root;
        // the destructor puts back 0.
        if (geteuid() == 0)
            setfsuid(65534);
    }
    ~ReaderAsAnotherAccount()
    {
        if (geteuid() == 0)
            setfsuid(0);
    }
};

// Skips when the simulator could not get a pseudo-terminal and fails on any other start error.
// QSKIP and QVERIFY2 return from the calling function, so this belongs only in a void test slot.
#define START_SIMULATOR(sim, ...)                                                                  \
    Simulator sim(QStringList{__VA_ARGS__});                                                       \
    if (sim.device().isEmpty() && sim.error().contains(u"pseudo-terminal"_s))                     \
        QSKIP(qPrintable(sim.error()));                                                            \
    QVERIFY2(!sim.device().isEmpty(), qPrintable(sim.error()));

class TestLiveWeight : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void movingAndSettled();
    void piledUpFramesAllCount();
    void silenceAndReturn();
    void unreadable_data();
    void unreadable();
    void hangUpAndReopen();
    void displayIsThrottled();
    void splitAndHighBytes();
    void portTexts_data();
    void portTexts();
    void deviceNames_data();
    void deviceNames();
    void openErrors_data();
    void openErrors();
    void openFailureReasons_data();
    void openFailureReasons();
};

void TestLiveWeight::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plus6") << u"plus6"_s << 1250 << u"1250"_s;
    QTest::newRow("stgs") << u"stgs"_s << 38240 << u"38240"_s;
    QTest::newRow("stgs, negative") << u"stgs"_s << -20 << u"-20"_s;
    QTest::newRow("toledo with checksum, negative") << u"toledo-checksum"_s << -1250 << u"-1250"_s;
    QTest::newRow("reverse") << u"reverse"_s << 1250 << u"1250"_s;
}

// A steady weight from each format settles: the reading is stable, its frame kept.
void TestLiveWeight::formats()
{
    QFETCH(QString, format);
    QFETCH(int, weight);
    QFETCH(QString, shown);

    // At 50 frames a second, three frames take about 60 ms, well inside the 3000 ms wait.
    START_SIMULATOR(sim, u"--format"_s, format, u"--weight"_s, QString::number(weight), u"--rate"_s, u"50"_s);
    Fixture f;
    useRule(ruleFor(format.toLatin1().constData()));
    usePort(sim.device());
    // "00000" is what the reading shows before any weight arrives.
    QCOMPARE(f.live.reading().text, u"00000"_s);
    QVERIFY(f.live.open(g_port, g_rule).ok());

    QTRY_COMPARE_WITH_TIMEOUT(f.live.reading().state, ScaleState::Stable, 3000);
    const WeightReading reading = f.live.reading();
    QCOMPARE(reading.text, shown);
    QCOMPARE(reading.kg, double(weight));
    // The raw frame that gave the weight is kept with the reading.
    QVERIFY(!reading.frame.isEmpty());
    // receivedAt must be a recent wall-clock time, within five seconds of now.
    QVERIFY(qAbs(reading.receivedAt.msecsTo(QDateTime::currentDateTime())) < 5000);
}

// Stable needs three frames of the window within the band; one frame outside it
// makes the weight move until it leaves the window.
void TestLiveWeight::movingAndSettled()
{
    Fixture f;
    // Trace with a 400 ms window and a 20 kg band.
    ScaleSettings::stableMs.setValue(400);
    ScaleSettings::stableBand.setValue(20.0);
    useRule(ruleFor("plus6"));
    // openWithoutPort starts reading with no device; feed() then hands bytes to the reader as if
    // they came from a port.
    f.live.openWithoutPort(g_rule);

    // 10000 and 10020 are within 20 kg of each other, but there are only two frames.
    f.live.feed("+010000\r+010020\r");
    QTRY_COMPARE(f.live.reading().text, u"10020"_s);
    QCOMPARE(f.live.reading().state, ScaleState::Moving); // two frames are not enough
    f.live.feed("+010010\r");
    // 10000, 10020 and 10010 are three frames with a spread of 20, so the weight is stable.
    QTRY_COMPARE(f.live.reading().state, ScaleState::Stable);
    f.live.feed("+010050\r");
    // 10050 widens the spread to 50 and the weight moves; kg follows the newest frame.
    QTRY_COMPARE(f.live.reading().state, ScaleState::Moving);
    QCOMPARE(f.live.reading().kg, 10050.0);

    // Frames within the band for longer than the window: settled again.
    QElapsedTimer clock;
    clock.start();
    // Feeding 10060 for 600 ms, longer than the 400 ms window, pushes 10000 to 10020 out. What
    // stays is 10050 and the 10060s, a spread of 10.
    while (clock.elapsed() < 600) {
        f.live.feed("+010060\r");
        QTest::qWait(50);
    }
    QTRY_COMPARE(f.live.reading().state, ScaleState::Stable);
    QCOMPARE(f.live.reading().text, u"10060"_s);
}

// Frames that queued up while nobody read arrive in one read and are each cut.
void TestLiveWeight::piledUpFramesAllCount()
{
    // Five frames at 200 a second, so several can reach the reader in a single read.
    START_SIMULATOR(sim, u"--weight"_s, u"1250"_s, u"--rate"_s, u"200"_s, u"--count"_s, u"5"_s, u"--linger"_s, u"5"_s);
    Fixture f;
    useRule(ruleFor("plus6"));
    usePort(sim.device());
    QVERIFY(f.live.open(g_port, g_rule).ok());
    QTRY_COMPARE_WITH_TIMEOUT(f.live.counters().weightFrames, uint64_t(5), 3000);
    // Each plus6 frame, "+001250\r", is 8 characters: 5 × 8 is 40, none dropped or counted twice.
    QCOMPARE(f.live.counters().characters, uint64_t(5 * 8));
    QCOMPARE(f.live.reading().state, ScaleState::Stable);
}

// No character for a second is no connection; the next frame brings the weight back.
void TestLiveWeight::silenceAndReturn()
{
    // At 20 frames a second, 30 frames take about 1.5 s. The 2.5 s pause is longer than the one
    // second that counts as no connection.
    START_SIMULATOR(sim, u"--weight"_s, u"1250"_s, u"--rate"_s, u"20"_s, u"--pause-after"_s, u"30"_s,
                    u"--pause-seconds"_s, u"2.5"_s);
    Fixture f;
    useRule(ruleFor("plus6"));
    usePort(sim.device());

    QElapsedTimer clock;
    clock.start();
    qint64 lastWeight = -1;
    qint64 silentAt = -1;
    // context is declared after everything the lambda captures, so it is destroyed first and the
    // connection ends before they do.
    QObject context;
    // Connected before open, so no reading published at open is missed. Only a NoConnection that
    // follows a weight is timed.
    QObject::connect(&f.live, &LiveWeight::readingChanged, &context, [&](const WeightReading &r) {
        if (r.hasWeight())
            lastWeight = clock.elapsed();
        else if (r.state == ScaleState::NoConnection && silentAt < 0 && lastWeight >= 0)
            silentAt = clock.elapsed();
    });
    QVERIFY(f.live.open(g_port, g_rule).ok());

    QTRY_COMPARE_WITH_TIMEOUT(f.live.reading().text, u"1250"_s, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(silentAt >= 0, 4000);
    // During the silence, the display falls back to "00000".
    QCOMPARE(f.live.reading().text, u"00000"_s);
    QVERIFY(silentAt > lastWeight);
    // The frames after the pause bring 1250 back.
    QTRY_COMPARE_WITH_TIMEOUT(f.live.reading().text, u"1250"_s, 3000);
}

// Characters that a profile cannot cut show as unreadable, never as an empty scale.
void TestLiveWeight::unreadable_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    // Each row breaks the shipped rule. plus6 ends on CR, so end 10 never comes. Start 1 on stgs
    // puts the weight field on "ST,GS". Start 0 is no position at all.
    QTest::newRow("end character never sent") << u"plus6"_s << 2 << 10;
    QTest::newRow("field on the letters") << u"stgs"_s << 1 << 10;
    QTest::newRow("start 0") << u"plus6"_s << 0 << 13;
}

void TestLiveWeight::unreadable()
{
    QFETCH(QString, format);
    QFETCH(int, start);
    QFETCH(int, end);

    START_SIMULATOR(sim, u"--format"_s, format, u"--weight"_s, u"1250"_s, u"--rate"_s, u"50"_s);
    Fixture f;
    FrameRule rule = ruleFor(format.toLatin1().constData());
    rule.weightStart = uint8_t(start);
    rule.endCode = uint8_t(end);
    useRule(rule);
    usePort(sim.device());
    // The spy records every published reading from the open on, so the loop below sees each one.
    QSignalSpy spy(&f.live, &LiveWeight::readingChanged);
    QVERIFY(f.live.open(g_port, g_rule).ok());

    QTRY_COMPARE_WITH_TIMEOUT(f.live.reading().state, ScaleState::Unreadable, 3000);
    QCOMPARE(f.live.reading().text, u"\u062E\u0637\u0627"_s);
    QVERIFY(f.live.counters().characters > 0);
    // No published reading had a weight: unreadable bytes never show as a number.
    for (const QList<QVariant> &signal : std::as_const(spy))
        QVERIFY(!signal.at(0).value<WeightReading>().hasWeight());
}

// A line that hangs up shows no connection, costs no processor while it is gone,
// and is read again once a device is back at the same path.
void TestLiveWeight::hangUpAndReopen()
{
    // log is declared before f, so the reader is destroyed before the log is uninstalled.
    Log log;
    Fixture f;
    const QString link = f.home.path() + u"/indicator"_s;
    // A unique_ptr, so reset() can end the simulator in the middle of the test.
    auto sim = std::make_unique<Simulator>(QStringList{u"--weight"_s, u"1250"_s, u"--rate"_s, u"50"_s, u"--link"_s, link});
    if (sim->device().isEmpty() && sim->error().contains(u"pseudo-terminal"_s))
        QSKIP(qPrintable(sim->error()));
    useRule(ruleFor("plus6"));
    usePort(link);
    QVERIFY(f.live.open(g_port, g_rule).ok());
    QTRY_COMPARE_WITH_TIMEOUT(f.live.reading().state, ScaleState::Stable, 3000);

    // Ending the simulator hangs up the line the reader has open.
    sim.reset();
    QTRY_COMPARE_WITH_TIMEOUT(f.live.reading().state, ScaleState::NoConnection, 3000);
    // Over two seconds with no device, no reads happen, at most one open is tried, and less than
    // half a CPU second is spent.
    const ReaderCounters before = f.live.counters();
    const double cpuBefore = processSeconds();
    QTest::qWait(2000);
    const ReaderCounters after = f.live.counters();
    QCOMPARE(after.reads, before.reads);
    QVERIFY2(after.openAttempts - before.openAttempts <= 1, "the port is tried again every few seconds, no more");
    QVERIFY2(processSeconds() - cpuBefore < 0.5, "the reader spins on a dead line");
    QCOMPARE(f.live.reading().text, u"00000"_s);
    // The administrator reads which port went, why, and that the retries fail: once each.
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(u"Scale port %1 cannot be opened"_s.arg(link)), 3000);
    const QString lost = log.text();
    // Lost is logged once, with the system's reason text rather than a generic one.
    QCOMPARE(lost.count(u"Scale port %1 lost: the line hung up"_s.arg(link)), 1);
    QVERIFY2(!lost.contains(u"No error"_s) && !lost.contains(u"Unknown error"_s), qPrintable(lost));
    QVERIFY2(lost.contains(u"No such file or directory"_s), qPrintable(lost));

    // A new simulator at the same link path; the reader must find it on its own.
    Simulator back(QStringList{u"--weight"_s, u"2480"_s, u"--rate"_s, u"50"_s, u"--link"_s, link});
    QVERIFY2(!back.device().isEmpty(), qPrintable(back.error()));
    // ReopenMs is the reader's retry period. One period plus three seconds covers a retry that had
    // just missed.
    QTRY_COMPARE_WITH_TIMEOUT(f.live.reading().text, u"2480"_s, ScaleReader::ReopenMs + 3000);
    const QString reopened = log.text();
    // Still one "cannot be opened" line after all the retries, and one "reopened".
    QCOMPARE(reopened.count(u"Scale port %1 cannot be opened"_s.arg(link)), 1);
    QCOMPARE(reopened.count(u"Scale port %1 reopened"_s.arg(link)), 1);
}

// However fast the weight changes, the screens hear of it about 30 times a second.
void TestLiveWeight::displayIsThrottled()
{
    Fixture f;
    useRule(ruleFor("plus6"));
    f.live.openWithoutPort(g_rule);
    QSignalSpy spy(&f.live, &LiveWeight::readingChanged);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; clock.elapsed() < 1000; ++i) {
        // Weights run from 10000 to 10980 in steps of 20 (i % 50 × 20). arg(n, 6, 10, '0') pads to
        // six digits, so "+010000\r" has the plus6 shape.
        f.live.feed(u"+%1\r"_s.arg(10000 + 20 * (i % 50), 6, 10, QChar(u'0')).toLatin1());
        QTest::qWait(1);
    }
    const qint64 elapsed = clock.elapsed();
    // Over a hundred frames were cut, many more than the signals the check below allows.
    QTRY_VERIFY(f.live.counters().weightFrames > 100);
    // At most one signal per PublishMs, plus 3 for the edges of the run. At least 5 shows
    // publishing did not stop.
    QVERIFY2(spy.count() <= elapsed / ScaleReader::PublishMs + 3, qPrintable(QString::number(spy.count())));
    QVERIFY(spy.count() >= 5);
}

void TestLiveWeight::splitAndHighBytes()
{
    Fixture f;
    useRule(ruleFor("plus6"));
    f.live.openWithoutPort(g_rule);
    // A frame split across two feeds: "+00" waits in the buffer until "1250\r" ends it. The
    // trailing "+0" never ends, so exactly one frame.
    f.live.feed("+00");
    f.live.feed("1250\r+0");
    QTRY_COMPARE(f.live.reading().text, u"1250"_s);
    QCOMPARE(f.live.counters().weightFrames, uint64_t(1));

    // endCode is a uint8_t, so this is 255. The '\xFF' byte is a negative char where char is
    // signed, so the reader must match it as code 255.
    g_rule.endCode = 0xFF;
    f.live.openWithoutPort(g_rule);
    f.live.feed("+000480\xFF");
    QTRY_COMPARE(f.live.reading().text, u"480"_s);
}

void TestLiveWeight::portTexts_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("parityValue");
    QTest::addColumn<int>("dataBitsValue");
    QTest::addColumn<int>("stopBitsValue");
    QTest::addColumn<QString>("error"); // a word of the error, or empty

    // ok rows give the expected values and an empty error. bad rows give zeros and a word that the
    // refusal text must contain.
    const auto ok = [](const char *name, const char *baud, const char *par, const char *data, const char *stop, int rate,
                       QSerialPort::Parity p, QSerialPort::DataBits d, QSerialPort::StopBits s) {
        QTest::newRow(name) << QString::fromLatin1(baud) << QString::fromLatin1(par) << QString::fromLatin1(data)
                            << QString::fromLatin1(stop) << rate << int(p) << int(d) << int(s) << QString();
    };
    const auto bad = [](const char *name, const char *baud, const char *par, const char *data, const char *stop,
                        const char *word) {
        QTest::newRow(name) << QString::fromLatin1(baud) << QString::fromLatin1(par) << QString::fromLatin1(data)
                            << QString::fromLatin1(stop) << 0 << 0 << 0 << 0 << QString::fromLatin1(word);
    };

    ok("9600 n 8 1", "9600", "n", "8", "1", 9600, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop);
    ok("110 N 7 2", "110", "N", "7", "2", 110, QSerialPort::NoParity, QSerialPort::Data7, QSerialPort::TwoStop);
    ok("115200 E", "115200", "E", "8", "1", 115200, QSerialPort::EvenParity, QSerialPort::Data8, QSerialPort::OneStop);
    ok("even, lower case", "4800", "e", "7", "1", 4800, QSerialPort::EvenParity, QSerialPort::Data7, QSerialPort::OneStop);
    ok("odd", "19200", "O", "7", "1.5", 19200, QSerialPort::OddParity, QSerialPort::Data7, QSerialPort::OneAndHalfStop);
    ok("odd, lower case", "2400", "o", "8", "1", 2400, QSerialPort::OddParity, QSerialPort::Data8, QSerialPort::OneStop);
    // Parity letters n, e and o pass in either case, 1.5 stop bits passes but "1,5" does not, and
    // a positive baud such as 912600 passes as given.
    ok("custom 912600", "912600", "n", "8", "1", 912600, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop);
    bad("baud letters", "fast", "n", "8", "1", "baud");
    bad("baud empty", "", "n", "8", "1", "baud");
    bad("baud 0", "0", "n", "8", "1", "baud");
    bad("baud negative", "-9600", "n", "8", "1", "baud");
    bad("parity mark", "9600", "m", "8", "1", "parity");
    bad("parity empty", "9600", "", "8", "1", "parity");
    bad("parity word", "9600", "none", "8", "1", "parity");
    bad("data bits 9", "9600", "n", "9", "1", "data bits");
    bad("stop bits 3", "9600", "n", "8", "3", "stop bits");
    bad("stop bits 1,5", "9600", "n", "8", "1,5", "stop bits");
}

void TestLiveWeight::portTexts()
{
    QFETCH(QString, baud);
    QFETCH(QString, parity);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(int, baudRate);
    QFETCH(int, parityValue);
    QFETCH(int, dataBitsValue);
    QFETCH(int, stopBitsValue);
    QFETCH(QString, error);

    TestHome home;
    const auto config = SerialSettings::toConfig({u"1"_s, baud, parity, dataBits, stopBits});
    if (!error.isEmpty()) {
        QVERIFY(!config);
        QCOMPARE(config.failure().kind, Failure::Kind::Refused);
        QVERIFY2(config.failure().text.contains(error), qPrintable(config.failure().text));
        return;
    }
    // The ternary calls failure() only when the config failed.
    QVERIFY2(config, config ? "" : qPrintable(config.failure().text));
    QCOMPARE(config->baudRate, baudRate);
    QCOMPARE(int(config->parity), parityValue);
    QCOMPARE(int(config->dataBits), dataBitsValue);
    QCOMPARE(int(config->stopBits), stopBitsValue);
}

void TestLiveWeight::deviceNames_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("configured"); // Serial/Port<number>
    QTest::addColumn<QString>("device");     // empty: not a port number

#ifdef Q_OS_WIN
    // Port 1 is COM1 or /dev/ttyS0: port numbers count from 1 while ttyS names count from 0, so
    // port 25 is ttyS24.
    const QString first = u"COM1"_s, last = u"COM25"_s;
#else
    const QString first = u"/dev/ttyS0"_s, last = u"/dev/ttyS24"_s;
#endif
    QTest::newRow("1, default") << u"1"_s << QString() << first;
    QTest::newRow("25, default") << u"25"_s << QString() << last;
    QTest::newRow("1, configured") << u"1"_s << u"/dev/ttyUSB0"_s << u"/dev/ttyUSB0"_s;
    // 0, empty and "COM1" are not port numbers and give no device.
    QTest::newRow("0") << u"0"_s << QString() << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("COM1") << u"COM1"_s << QString() << QString();
}

void TestLiveWeight::deviceNames()
{
    QFETCH(QString, number);
    QFETCH(QString, configured);
    QFETCH(QString, device);

    TestHome home;
    // The configured path is stored under the port number, as usePort does for port 1.
    if (!configured.isEmpty())
        SerialSettings::portSetting(number.toInt()).setValue(configured);
    // deviceName gives no value for a text that is not a port number; value_or turns that into the
    // empty expected text.
    QCOMPARE(SerialSettings::deviceName(number).value_or(QString()), device);

    // toConfig succeeds exactly when the number names a device, and it carries that name as
    // portName.
    const auto config = SerialSettings::toConfig({number, u"9600"_s, u"n"_s, u"8"_s, u"1"_s});
    QCOMPARE(config.ok(), !device.isEmpty());
    if (config)
        QCOMPARE(config->portName, device);
}

// Every failure to open comes back as text with the port closed.
void TestLiveWeight::openErrors_data()
{
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<bool>("missingDevice");

    // In the first row the device path is missing. In the others the device exists and only one
    // text is wrong.
    QTest::newRow("missing device") << u"1"_s << u"n"_s << true;
    QTest::newRow("unknown parity") << u"1"_s << u"x"_s << false;
    QTest::newRow("unknown stop bits") << u"4"_s << u"n"_s << false;
#ifdef Q_OS_LINUX
    // toConfig accepts 1.5 stop bits (see portTexts), so on Linux this failure comes from opening
    // the port.
    QTest::newRow("1.5 stop bits on Linux") << u"1.5"_s << u"n"_s << false;
#endif
}

void TestLiveWeight::openErrors()
{
    QFETCH(QString, stopBits);
    QFETCH(QString, parity);
    QFETCH(bool, missingDevice);

    START_SIMULATOR(sim, u"--weight"_s, u"1250"_s);
    Fixture f;
    useRule(ruleFor("plus6"));
    usePort(missingDevice ? f.home.path() + u"/no-such-tty"_s : sim.device());
    g_port.stopBits = stopBits;
    g_port.parity = parity;

    const auto opened = f.live.open(g_port, g_rule);
    QVERIFY(!opened);
    QVERIFY(!opened.failure().text.isEmpty());
    // A failed open leaves the state at NoConnection.
    QCOMPARE(f.live.reading().state, ScaleState::NoConnection);

    // The same port opens once the texts are right.
    if (!missingDevice) {
        g_port.stopBits = u"1"_s;
        g_port.parity = u"n"_s;
        // Same LiveWeight with corrected texts: the failed open leaves nothing in the way of the
        // next one.
        QVERIFY(f.live.open(g_port, g_rule).ok());
        QTRY_COMPARE_WITH_TIMEOUT(f.live.reading().text, u"1250"_s, 3000);
    }
}

// A port that does not open says why, on screen and in the log; one this account may
// not open also says how to let it.
void TestLiveWeight::openFailureReasons_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("hint");

    QTest::newRow("missing") << false << u"No such file or directory"_s << u"cannot be opened"_s << false;
    // Only a refusal by the device's mode brings the adduser hint, and the log words differ:
    // "cannot be opened" against "refused".
    QTest::newRow("refused by its mode") << true << u"Permission denied"_s << u"refused"_s << true;
}

void TestLiveWeight::openFailureReasons()
{
    QFETCH(bool, exists);
    QFETCH(QString, reason);
    QFETCH(QString, logged);
    QFETCH(bool, hint);

    START_SIMULATOR(sim, u"--weight"_s, u"1250"_s);
    Log log;
    TestHome home;
    // An optional, so the reader can be built inside the scope below while living past it.
    std::optional<LiveWeight> live;
    {
        // live is built while this thread's file-system identity is switched, so a thread it
        // starts then takes that identity and the device's mode applies to it.
        ReaderAsAnotherAccount other;
        live.emplace();
    }
    // Where any account may look: only the device itself is missing.
    const QString device = exists ? sim.device() : u"/dev/ttyWB%1"_s.arg(QCoreApplication::applicationPid());
    if (exists)
        QVERIFY(::chmod(QFile::encodeName(device).constData(), 0) == 0);
    useRule(ruleFor("plus6"));
    usePort(device);

    const auto opened = live->open(g_port, g_rule);
    QVERIFY(!opened);
    // A refused port fails as Refused and carries the hint; a missing one fails as plain Io.
    QCOMPARE(opened.failure().kind, hint ? Failure::Kind::Refused : Failure::Kind::Io);
    const QString &error = opened.failure().text;
    // The text starts with the device path, ": ", and the system's reason.
    QVERIFY2(error.startsWith(device + u": "_s + reason), qPrintable(error));
    QCOMPARE(error.contains(u"sudo adduser "_s) && error.contains(u" dialout"_s), hint);
    QCOMPARE(error.contains(ScaleReader::refusedText()), hint);
    QVERIFY(!error.contains(u"No error"_s));
    QCOMPARE(live->reading().state, ScaleState::NoConnection);

    // Tried again every few seconds, told once.
    QTest::qWait(ScaleReader::ReopenMs + 500);
    QVERIFY(live->counters().openAttempts >= 2);
    const QString text = log.text();
    // The log line repeats the device: "Scale port <device> <logged>: <device>: <reason>", written
    // once. Only one "Scale port" line in the whole log shows the retries logged nothing more.
    QCOMPARE(text.count(u"Scale port %1 %2: %1: %3"_s.arg(device, logged, reason)), 1);
    QCOMPARE(text.count(u"Scale port "_s), 1);
}

QTEST_GUILESS_MAIN(TestLiveWeight)
#include "tst_liveweight.moc"
