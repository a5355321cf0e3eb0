/*
 * Drives LiveWeight, the serial weight reader, in two ways: against a simulator process that
 * writes indicator frames to a pseudo-terminal, and by feeding it bytes directly with no port.
 * Each test first writes the frame rule and the port texts into the shared session() state and
 * then calls open() or feed(). The Fixture holds the port, the watchdog timer and the reader,
 * wired together as the main window holds them. The checks cover the weight text signalled for
 * each frame, the fall back to "00000" when frames stop or fail, the frame buffer kept between
 * reads and its cap, and how the port texts become QSerialPort settings or error text.
 */
#include "indicator/liveweight.h"
#include "indicator/serialsettings.h"
#include "simulator.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// Registers FrameRule as a metatype so it can serve as a QTest data column in
// shippedProfiles_data.
Q_DECLARE_METATYPE(FrameRule)

namespace {

// The simulator on its own pseudo-terminal, stopped when the test ends.

// What the simulator's frames are read with, as a new database ships them.
struct Profile
{
    // The name passed to the simulator's --format option, and also the row name of the data.
    const char *format;
    // The ID of the matching row in TblIndicators of a newly prepared database.
    int id;
    // The rule that reads this format; shippedProfiles checks it against the database row.
    FrameRule rule;
};

// The fields are in the same order that shippedProfiles builds from StartWeight, CountNum, Sign,
// CountByte and Reverse: weight start, weight length, end code, minimum length and reverse flag.
// For example, plus6 ends its frames with code 13 (CR).
const Profile profiles[] = {
    {"plus6", 1, {2, 6, 13, 10, 0}},
    {"stgs", 2, {7, 8, 10, 20, 0}},
    {"stx", 3, {5, 6, 13, 19, 0}},
    {"reverse", 5, {2, 7, 61, 10, 21}},
};

// Returns the rule of the profile whose format equals the given name. An unknown name gives a
// value-initialised FrameRule.
FrameRule ruleFor(const char *format)
{
    for (const Profile &p : profiles) {
        if (qstrcmp(p.format, format) == 0)
            return p.rule;
    }
    return {};
}

// Copies the rule into the session fields that the reader parses with, so it must run before
// open() or feed().
void useRule(const FrameRule &rule)
{
    SessionState &s = session();
    s.WeightStart = rule.weightStart;
    s.WeightLength = rule.weightLength;
    s.FrameEndCode = rule.endCode;
    s.MinimumFrameLength = rule.minimumLength;
    s.ReverseFlag = rule.reverseFlag;
}

// Port 1 is the device, 9600 8N1.
void usePort(const QString &device)
{
    SessionState &s = session();
    s.PortNumberText = u"1"_s;
    s.BaudRateText = u"9600"_s;
    s.ParityText = u"n"_s;
    s.DataBitsText = u"8"_s;
    s.StopBitsText = u"1"_s;
    // The texts above name port 1. Storing the simulator's device path in the setting for port 1
    // makes SerialSettings::deviceName("1") resolve to that device instead of the default serial
    // device.
    SerialSettings::portSetting(1).setValue(device);
}

// Turns the rule into text, so that a failed QCOMPARE prints every field by name instead of only
// saying two structs differ.
QString ruleText(const FrameRule &r)
{
    return u"start %1, length %2, end %3, minimum %4, reverse %5"_s.arg(r.weightStart)
        .arg(r.weightLength).arg(r.endCode).arg(r.minimumLength).arg(r.reverseFlag);
}

} // namespace

// The port, the timer and the reader as the main window holds them, in a fresh
// program folder.
class Fixture
{
public:
    // Members are built in declaration order, so the port and the timer exist before live takes
    // their addresses. They are destroyed after it, and home is built first, so the program folder
    // is ready before the rest.
    Fixture() : live(&port, &timer) { }
    TestHome home;
    QSerialPort port;
    QTimer timer;
    LiveWeight live;
};

// Written as a macro because QSKIP and QVERIFY2 return from the test function that calls them. A
// platform with no pseudo-terminal skips the test, and any other start failure fails it with the
// simulator's message.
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
    void shippedProfiles_data();
    void shippedProfiles();
    void backToBack();
    void watchdog();
    void failure();
    void cappedBuffer();
    void watchdogCounts_data();
    void watchdogCounts();
    void splitAndHighBytes();
    void portTexts_data();
    void portTexts();
    void deviceNames_data();
    void deviceNames();
    void openErrors_data();
    void openErrors();
};

// The weight shown is the number without leading zeros, and a negative stgs weight keeps its minus
// sign.
void TestLiveWeight::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plus6") << u"plus6"_s << 1250 << u"1250"_s;
    QTest::newRow("stgs") << u"stgs"_s << 38240 << u"38240"_s;
    QTest::newRow("stgs, negative") << u"stgs"_s << -20 << u"-20"_s;
    QTest::newRow("stx") << u"stx"_s << 1250 << u"1250"_s;
    QTest::newRow("reverse") << u"reverse"_s << 1250 << u"1250"_s;
}

void TestLiveWeight::formats()
{
    QFETCH(QString, format);
    QFETCH(int, weight);
    QFETCH(QString, shown);

    START_SIMULATOR(sim, u"--format"_s, format, u"--weight"_s, QString::number(weight), u"--rate"_s, u"50"_s);
    Fixture f;
    useRule(ruleFor(format.toLatin1().constData()));
    usePort(sim.device());
    QSignalSpy spy(&f.live, &LiveWeight::weightTextChanged);
    // Before any frame arrives, the weight text reads "00000".
    QCOMPARE(f.live.weightText(), u"00000"_s);
    // open() returns an empty string on success and error text otherwise.
    QCOMPARE(f.live.open(), QString());

    // Every signal seen so far must carry the same text, so no partial frame and no fallback was
    // ever emitted between frames.
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 3, 3000);
    for (const QList<QVariant> &signal : std::as_const(spy))
        QCOMPARE(signal.at(0).toString(), shown);
    QCOMPARE(f.live.weightText(), shown);
}

void TestLiveWeight::shippedProfiles_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<FrameRule>("reads");

    for (const Profile &p : profiles)
        QTest::newRow(p.format) << p.id << p.rule;
}

// The profiles a new database ships must read the frames these indicators send.
void TestLiveWeight::shippedProfiles()
{
    QFETCH(int, id);
    QFETCH(FrameRule, reads);

    // prepare() builds a new database, whose indicator rows are the profiles shipped to customers.
    TestHome home;
    QVERIFY(home.prepare());
    QString error;
    QSqlQuery query(Store::database(Startup::indicatorsConnection(), &error));
    QVERIFY2(query.exec(u"SELECT StartWeight, CountNum, Sign, CountByte, Reverse FROM TblIndicators WHERE ID = %1"_s.arg(id)),
             qPrintable(error));
    QVERIFY(query.next());
    const FrameRule shipped{uint8_t(query.value(0).toInt()), uint8_t(query.value(1).toInt()), uint8_t(query.value(2).toInt()),
                            uint8_t(query.value(3).toInt()), uint8_t(query.value(4).toInt())};
    // The profile read from the database must equal the rule the formats test used against the
    // simulator for that format.
    QCOMPARE(ruleText(shipped), ruleText(reads));
}

void TestLiveWeight::backToBack()
{
    START_SIMULATOR(sim, u"--weight"_s, u"1250"_s, u"--rate"_s, u"200"_s, u"--count"_s, u"5"_s, u"--linger"_s, u"5"_s);
    Fixture f;
    useRule(ruleFor("plus6"));
    usePort(sim.device());
    QSignalSpy spy(&f.live, &LiveWeight::weightTextChanged);
    QCOMPARE(f.live.open(), QString());

    // Without the event loop the frames pile up and arrive in one read.
    QThread::msleep(300);
    QVERIFY(f.port.waitForReadyRead(1000));
    QCOMPARE(spy.count(), 5);
    for (const QList<QVariant> &signal : std::as_const(spy))
        QCOMPARE(signal.at(0).toString(), u"1250"_s);
    QCOMPARE(session().FrameBuffer, QString());
}

void TestLiveWeight::watchdog()
{
    // At 20 frames a second, a pause after 30 frames gives 1.5 s of frames, which is longer than
    // one watchdog tick. The frames then stop for 2.5 s, long enough for a fallback.
    START_SIMULATOR(sim, u"--weight"_s, u"1250"_s, u"--rate"_s, u"20"_s, u"--pause-after"_s, u"30"_s,
                    u"--pause-seconds"_s, u"2.5"_s);
    Fixture f;
    // The fixture's timer is the watchdog, already running every 1000 ms before open().
    QCOMPARE(f.timer.interval(), 1000);
    QVERIFY(f.timer.isActive());
    useRule(ruleFor("plus6"));
    usePort(sim.device());

    QElapsedTimer clock;
    clock.start();
    qint64 lastFrame = -1;
    qint64 idleAt = -1;
    QObject context;
    // The context object is destroyed before f, which ends this connection first. lastFrame keeps
    // moving with each frame, while idleAt records only the first fallback.
    QObject::connect(&f.live, &LiveWeight::weightTextChanged, &context, [&](const QString &text) {
        if (text == u"1250")
            lastFrame = clock.elapsed();
        else if (text == u"00000" && idleAt < 0)
            idleAt = clock.elapsed();
    });
    QCOMPARE(f.live.open(), QString());

    // 1.5 s of frames span a watchdog tick without falling back.
    QTRY_COMPARE_WITH_TIMEOUT(f.live.weightText(), u"1250"_s, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(f.live.weightText(), u"00000"_s, 4000);
    // A tick that comes after frames keeps the weight, and the next tick with no frame since then
    // falls back. So the fallback lands between one and two intervals after the last frame; here,
    // 1000 to 2000 ms, with a 50 ms margin on the lower bound and 150 ms on the upper bound.
    QVERIFY2(idleAt - lastFrame >= 950 && idleAt - lastFrame <= 2150,
             qPrintable(u"fell back %1 ms after the last frame"_s.arg(idleAt - lastFrame)));
    // When the simulator resumes after its 2.5 s pause, the weight comes back.
    QTRY_COMPARE_WITH_TIMEOUT(f.live.weightText(), u"1250"_s, 3000);
}

void TestLiveWeight::failure()
{
    START_SIMULATOR(sim, u"--weight"_s, u"1250"_s, u"--rate"_s, u"50"_s);
    Fixture f;
    FrameRule rule = ruleFor("plus6");
    // A weight start of 0 makes every frame fail. The text then shows the reader's error string,
    // and the failed frames stay in the buffer instead of being consumed.
    rule.weightStart = 0;
    useRule(rule);
    usePort(sim.device());
    QCOMPARE(f.live.open(), QString());

    QTRY_COMPARE_WITH_TIMEOUT(f.live.weightText(), u"\u062E\u0637\u0627"_s, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(session().FrameBuffer.startsWith(u"+001250\r+001250\r"_s), 3000);
}

void TestLiveWeight::cappedBuffer()
{
    START_SIMULATOR(sim, u"--weight"_s, u"1250"_s, u"--rate"_s, u"1000"_s);
    Fixture f;
    FrameRule rule = ruleFor("plus6");
    // With an end code that never arrives, no frame completes. So the buffer grows only up to
    // FrameReader::MaxBufferLength, holding exactly MaxBufferLength / 8 whole eight-byte frames,
    // and no signal fires.
    rule.endCode = 10; // never sent in this format
    useRule(rule);
    usePort(sim.device());
    QSignalSpy spy(&f.live, &LiveWeight::weightTextChanged);
    QCOMPARE(f.live.open(), QString());

    QTRY_COMPARE_WITH_TIMEOUT(session().FrameBuffer, u"+001250\r"_s.repeated(FrameReader::MaxBufferLength / 8), 4000);
    QCOMPARE(spy.count(), 0);
}

// A frame read keeps the weight through watchdog ticks; skipped or failed frames
// do not. The ticks are sped up; the real second is timed in watchdog().
void TestLiveWeight::watchdogCounts_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("fallsBack");

    // The first row is a frame that reads. The second, "+1250\r", is too short for the rule and is
    // skipped. The third fails because its start is 0.
    QTest::newRow("read") << QByteArray("+001250\r") << 2 << false;
    QTest::newRow("skipped, too short") << QByteArray("+1250\r") << 2 << true;
    QTest::newRow("failed, start 0") << QByteArray("+001250\r") << 0 << true;
}

void TestLiveWeight::watchdogCounts()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, start);
    QFETCH(bool, fallsBack);

    Fixture f;
    useRule(ruleFor("plus6"));
    // A good frame read with the profile's own start sets the weight to 1250 before the start
    // under test takes effect.
    f.live.feed("+001250\r");
    QCOMPARE(f.live.weightText(), u"1250"_s);
    session().WeightStart = uint8_t(start);
    // The tick is shortened to 50 ms, so 400 ms of frames, fed every 10 ms, spans about eight
    // ticks.
    f.timer.setInterval(50);
    QSignalSpy spy(&f.live, &LiveWeight::weightTextChanged);

    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, &f.live, [&] { f.live.feed(frame); });
    sender.start(10);
    QTest::qWait(400);
    // The spy stores each signal's arguments as a QVariantList, so this asks whether any signal
    // carried "00000".
    QCOMPARE(spy.contains(QVariantList{u"00000"_s}), fallsBack);
}

void TestLiveWeight::splitAndHighBytes()
{
    Fixture f;
    FrameRule rule = ruleFor("plus6");
    useRule(rule);
    QSignalSpy spy(&f.live, &LiveWeight::weightTextChanged);
    f.live.feed("+00");
    // The first feed holds an incomplete frame and emits nothing. The second completes exactly one
    // frame, and its trailing "+0" waits in the buffer for the next bytes.
    f.live.feed("1250\r+0");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(f.live.weightText(), u"1250"_s);
    QCOMPARE(session().FrameBuffer, u"+0"_s);

    session().FrameBuffer.clear();
    // An end code above 127 must still match the raw byte, so byte 0xFF ends the frame, and
    // "+000480" reads as 480.
    session().FrameEndCode = 0xFF;
    f.live.feed("+000480\xFF");
    QCOMPARE(f.live.weightText(), u"480"_s);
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

    // Rows made by ok expect an empty error and these port values. Rows made by bad use zeros for
    // the values and name a word that the error text must contain.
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
    // Any positive baud number is accepted, not only the standard rates.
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
    // Stop bits accept "1.5" with a point; the same value written with a comma is an error.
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
    SerialSettings::PortConfig config;
    // toConfig returns error text, or an empty string when it has filled config.
    const QString result = SerialSettings::toConfig({u"1"_s, baud, parity, dataBits, stopBits}, &config);
    if (!error.isEmpty()) {
        QVERIFY2(result.contains(error), qPrintable(result));
        return;
    }
    QCOMPARE(result, QString());
    QCOMPARE(config.baudRate, baudRate);
    QCOMPARE(int(config.parity), parityValue);
    QCOMPARE(int(config.dataBits), dataBitsValue);
    QCOMPARE(int(config.stopBits), stopBitsValue);
}

void TestLiveWeight::deviceNames_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("configured"); // Serial/Port<number>
    QTest::addColumn<QString>("device");     // empty: not a port number

#ifdef Q_OS_WIN
    // The default device for port n is COMn on Windows and /dev/ttyS(n-1) elsewhere, so port 25
    // gives COM25 or /dev/ttyS24.
    const QString first = u"COM1"_s, last = u"COM25"_s;
#else
    const QString first = u"/dev/ttyS0"_s, last = u"/dev/ttyS24"_s;
#endif
    QTest::newRow("1, default") << u"1"_s << QString() << first;
    QTest::newRow("25, default") << u"25"_s << QString() << last;
    QTest::newRow("1, configured") << u"1"_s << u"/dev/ttyUSB0"_s << u"/dev/ttyUSB0"_s;
    // "0", an empty text and "COM1" are not port numbers, so deviceName gives no value, and
    // toConfig must then report an error.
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
    if (!configured.isEmpty())
        SerialSettings::portSetting(number.toInt()).setValue(configured);
    QCOMPARE(SerialSettings::deviceName(number).value_or(QString()), device);

    SerialSettings::PortConfig config;
    const QString error = SerialSettings::toConfig({number, u"9600"_s, u"n"_s, u"8"_s, u"1"_s}, &config);
    // toConfig fails exactly when the number has no device.
    QCOMPARE(error.isEmpty(), !device.isEmpty());
}

// Every failure to open comes back as text with the port closed.
void TestLiveWeight::openErrors_data()
{
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<bool>("missingDevice");

    QTest::newRow("missing device") << u"1"_s << u"n"_s << true;
    QTest::newRow("unknown parity") << u"1"_s << u"x"_s << false;
    QTest::newRow("unknown stop bits") << u"4"_s << u"n"_s << false;
#ifdef Q_OS_LINUX
    // On Linux, open() is expected to refuse 1.5 stop bits even though toConfig accepts the text.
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
    // These overwrite the valid texts that usePort wrote.
    session().StopBitsText = stopBits;
    session().ParityText = parity;

    const QString error = f.live.open();
    QVERIFY(!error.isEmpty());
    // After a failure the port is left closed, so a later open() of the same port can start over.
    QVERIFY(!f.port.isOpen());

    // The same port opens once the texts are right.
    if (!missingDevice) {
        session().StopBitsText = u"1"_s;
        session().ParityText = u"n"_s;
        QCOMPARE(f.live.open(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(f.live.weightText(), u"1250"_s, 3000);
    }
}

QTEST_GUILESS_MAIN(TestLiveWeight)
#include "tst_liveweight.moc"
