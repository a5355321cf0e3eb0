/*
 * Drives the indicator test wizard through its three tabs: capturing raw serial bytes to
 * Output.txt and a log table, reading weights live with a chosen profile, and adding, exporting
 * and importing indicator profiles. Each test slot gets a fresh TestHome from init(), a
 * MessageRecorder that collects every message box instead of showing it, and a shell handler that
 * records opened URLs; cleanup() undoes all three. Serial tests start a Simulator on a
 * pseudo-terminal and write its device path into the port setting before the wizard is built, so
 * choosing port "1" or "2" reaches it. Results are read back through widgets found by object name,
 * the capture file in the data folder, and the indicator library queried with the helpers below.
 */
#include "core/texts/widgets.h"
#include "screens/admin/frmtestindicator.h"
#include "screens/widgets/shell.h"
#include "core/indicator/serialsettings.h"
#include "core/indicator/stationsettings.h"
#include "core/config/identity.h"
#include "core/config/settings.h"
#include "core/indicator/liveweight.h"
#include "core/indicator/liveweight.h"
#include "core/station/station.h"
#include "screensupport.h"
#include "simulator.h"
#include "core/store/databasefile.h"
#include "core/store/journal.h"
#include "testsupport.h"
#include "core/texts/admin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

// First line of the message shown when a serial port cannot be opened; connectErrors() compares it
// with section 0 of the shown text and checks the device name in the rest separately.
const QString serialPortMessage = u"خطايي در پورت سريال رخ داده است پورت سريال سيستم را بررسي کنيد "_s;
// Status text that both the capture label and the test label show whenever their port is closed.
const QString notConnected = Texts::Admin::NotConnected.str();

// The simulator on its own pseudo-terminal, stopped when the test ends.

#define START_SIMULATOR(sim, ...)                                                                  \
    Simulator sim(QStringList{__VA_ARGS__});                                                       \
    if (sim.device().isEmpty() && sim.error().contains(u"pseudo-terminal"_s))                     \
        QSKIP(qPrintable(sim.error()));                                                            \
    QVERIFY2(!sim.device().isEmpty(), qPrintable(sim.error()));


// Runs a statement on the indicator library of the current program folder.
void execIndicators(const QString &sql)
{
    // Store::database reports through this string, but only the query's own lastError is used in
    // the failure text.
    QString error;
    QSqlQuery query(Store::database(Startup::indicatorsConnection(), &error));
    // A failure prints the driver error followed by the statement, so a bad insert shows which SQL
    // was refused; QVERIFY here ends only this helper, not the calling test slot.
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text() + u' ' + sql));
}

// Runs a query on the indicator library and returns column 0 of every row as text, in row order.
QStringList column(const QString &sql)
{
    QString error;
    QSqlQuery query(Store::database(Startup::indicatorsConnection(), &error));
    QStringList values;
    // A failed query yields the single entry "<failed>" rather than an empty list, so checks like
    // isEmpty() or a comparison with an expected column cannot pass by accident.
    if (!query.exec(sql))
        return {u"<failed>"_s};
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

// Output.txt as the capture of `bytes` with these line settings must be.
QByteArray expectedOutput(const QByteArray &bytes, const QByteArray &line)
{
    // Builds the decimal code line: the bytes "+0" give " - 43 - 48".
    QByteArray codes;
    for (const char byte : bytes)
        codes += " - " + QByteArray::number(uchar(byte));
    // Layout of the expected file: the designer line with the maker address set in init(), two
    // blank lines, the code line, the raw bytes, the port settings line, then a blank line.
    return "Designed By https://maker.example/fa\r\n\r\n\r\n" + codes + "\r\n" + bytes
        + "\r\nComPort-BaudRate-Parity-Databit-StopBit: " + line + "\r\n\r\n";
}

// Selects the entry with exactly this text; a missing entry gives row -1, which clears the
// selection, and the false return lets QVERIFY(pick(...)) fail at the right place.
bool pick(QComboBox *list, const QString &text)
{
    const int row = list->findText(text);
    list->setCurrentIndex(row);
    return row >= 0;
}

} // namespace

// Test class for the wizard; each private slot is one test, and Qt Test calls init() before and
// cleanup() after each of them.
class TstFrmTestIndicator : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Holds every message box the code under test raises, with its ids, text, icon, buttons and
    // default answer, and supplies the answers given to them.
    std::unique_ptr<MessageRecorder> m_messages;
    // The shell handler in place before init(), put back in cleanup() so the recording lambda,
    // which captures this, does not outlive the test.
    std::function<bool(const QUrl &)> m_previousShell;
    // URLs the wizard asked the shell to open during the current test.
    QList<QUrl> m_opened;

    // Where a completed capture is written; tests read it, make it unwritable or delete it.
    QString outputPath() const { return AppPaths::dataFolder() + u"/Output.txt"_s; }

private Q_SLOTS:
    // Runs before every test slot, so no test sees another's library, settings, messages or files.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        // A fixed maker address makes the header line of Output.txt predictable for
        // expectedOutput().
        Identity::makerAddress.setValue(u"https://maker.example/fa"_s);
        m_messages = std::make_unique<MessageRecorder>();
        m_opened.clear();
        // setHandler returns the handler it replaces, which is saved for cleanup(); the lambda
        // only records the URL.
        m_previousShell = Shell::setHandler([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }

    // Puts the shell handler back first, then drops the recorder and the home in reverse order of
    // creation.
    void cleanup()
    {
        Shell::setHandler(m_previousShell);
        m_messages.reset();
        m_home.reset();
    }

    // Checks the freshly opened wizard: tab titles, right-to-left layout, the five line-setting
    // lists on both serial tabs, button states and labels, the profile list, and the help button.
    void opensWithItsStartingValues()
    {
        FrmTestIndicator wizard(m_home->station(), User());
        auto *tabs = child<QTabWidget>(wizard, "SSTab1");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), Texts::Admin::CaptureTab.str());
        QCOMPARE(tabs->tabText(1), Texts::Admin::TestTab.str());
        QCOMPARE(tabs->tabText(2), Texts::Admin::AddTab.str());
        QCOMPARE(wizard.layoutDirection(), Qt::RightToLeft);

        const QStringList bauds{u"110"_s,   u"300"_s,   u"1200"_s,   u"2400"_s,   u"4800"_s,   u"9600"_s,
                                u"14400"_s, u"19200"_s, u"28800"_s,  u"38400"_s,  u"57600"_s,  u"76800"_s,
                                u"115200"_s, u"230400"_s, u"460800"_s, u"912600"_s};
        // One entry per line setting in box order: port, baud rate, parity, data bits, stop bits,
        // each with its full list and the entry selected at start.
        const struct
        {
            QStringList entries;
            QString start;
        } roles[] = {{{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}, u"1"_s},
                     {bauds, u"9600"_s},
                     {{u"N"_s, u"Even"_s, u"Odd"_s}, u"N"_s},
                     {{u"8"_s, u"7"_s, u"6"_s, u"5"_s}, u"8"_s},
                     {{u"1"_s, u"1.5"_s, u"2"_s}, u"1"_s}};
        const char *captureBoxes[] = {"Combo21", "Combo22", "Combo23", "Combo24", "Combo25"};
        const char *testBoxes[] = {"Combo1", "Combo2", "Combo3", "Combo4", "Combo5"};
        // Capture boxes Combo21 to Combo25 and test boxes Combo1 to Combo5 must offer the same
        // lists and start on the same entries.
        for (int i = 0; i < 5; ++i) {
            for (QComboBox *box : {child<QComboBox>(wizard, captureBoxes[i]), child<QComboBox>(wizard, testBoxes[i])}) {
                QStringList entries;
                for (int row = 0; row < box->count(); ++row)
                    entries.append(box->itemText(row));
                QCOMPARE(entries, roles[i].entries);
                QCOMPARE(box->currentText(), roles[i].start);
            }
        }

        QCOMPARE(child<QPushButton>(wizard, "Command11")->text(), Texts::Admin::Connect.str());
        QCOMPARE(child<QPushButton>(wizard, "Command22")->text(), Texts::Admin::Disconnect.str());
        QVERIFY(child<QPushButton>(wizard, "Command11")->isEnabled());
        // Disconnect and the test tab's stop button stay disabled until a port has been opened.
        QVERIFY(!child<QPushButton>(wizard, "Command22")->isEnabled());
        QVERIFY(!child<QPushButton>(wizard, "Command2")->isEnabled());
        QCOMPARE(child<QLabel>(wizard, "Label16")->text(), notConnected);
        QVERIFY(child<QLabel>(wizard, "Label17")->isHidden());
        QCOMPARE(child<QLabel>(wizard, "Lbl_WeightFrame")->text(), u"Weight Frame"_s);
        QCOMPARE(child<QLabel>(wizard, "Lbl_ByteFrame")->text(), u"Byte Frame"_s);
        QCOMPARE(child<QPushButton>(wizard, "Command4")->text(), Texts::Admin::MakeTextFile.str());
        QCOMPARE(child<QPushButton>(wizard, "Command5")->text(), Texts::Admin::MakeAccessFile.str());
        QCOMPARE(child<QPushButton>(wizard, "Command3")->text(), u"-----"_s);

        // The profiles by name, none chosen.
        auto *profiles = child<QComboBox>(wizard, "Combo6");
        QCOMPARE(profiles->currentText(), QString());
        QStringList names;
        for (int row = 0; row < profiles->count(); ++row)
            names.append(profiles->itemText(row));
        // The profile list holds every FarsiIndicator name of the library, sorted by name, and
        // nothing is selected at start.
        QCOMPARE(names, column(u"SELECT FarsiIndicator FROM TblIndicators ORDER BY FarsiIndicator"_s));
        QVERIFY(names.size() >= 6);
        // Choosing the name stored under ID 3 must make testProfileId() return 3, so the wizard
        // maps a shown name back to its row.
        QVERIFY(pick(profiles, column(u"SELECT FarsiIndicator FROM TblIndicators WHERE ID = 3"_s).value(0)));
        QCOMPARE(wizard.testProfileId(), 3);

        // The help button goes through the shell handler, giving exactly one URL: a local file
        // ending in Help/AddIndicator.htm.
        child<QPushButton>(wizard, "Command7")->click();
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_opened.at(0).toLocalFile().endsWith(u"/Help/AddIndicator.htm"_s));
        QVERIFY(m_messages->shown.isEmpty());
    }

    // The main window's live weight and the wizard share one serial line: the wizard takes it
    // while open and gives it back when it goes.
    void takesTheMainWindowsPort()
    {
        START_SIMULATOR(sim, u"--weight"_s, u"1250"_s, u"--rate"_s, u"50"_s);
        Station &station = m_home->station();
        // Port 1 at 9600, no parity, 8 data bits, 1 stop bit; the frame reads six characters from
        // position 2 and ends at byte 13 (CR).
        station.port = {u"1"_s, u"9600"_s, u"n"_s, u"8"_s, u"1"_s};
        station.frame.weightStart = 2;
        station.frame.weightLength = 6;
        station.frame.endCode = 13;
        SerialSettings::portSetting(1).setValue(sim.device());
        QVERIFY(station.openScale().ok());
        LiveWeight &live = station.liveWeight();
        // The live weight must be reading the simulator before the wizard opens, otherwise the
        // later NoConnection state would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(live.reading().text, u"1250"_s, 3000);
        {
            // The line is the wizard's while it is open, and the live weight's again after.
            FrmTestIndicator wizard(station, User());
            QCOMPARE(live.reading().state, ScaleState::NoConnection);
            // Waiting 300 ms and checking again shows the live weight does not take the port back
            // while the wizard is still open.
            QTest::qWait(300);
            QCOMPARE(live.reading().state, ScaleState::NoConnection);
            wizard.reject();
        }
        // The wizard is destroyed at the end of the block; the live weight must return to Stable
        // with the same weight within three seconds.
        QTRY_COMPARE_WITH_TIMEOUT(live.reading().state, ScaleState::Stable, 3000);
        QTRY_COMPARE(live.reading().text, u"1250"_s);
    }

    // The hundredth character ends the capture: the file byte for byte and a row
    // in the log; a second capture replaces the file and adds a row.
    void captureWritesTheFileAndTheLog()
    {
        // 25 bytes: a plain frame, a NUL, high bytes, CR LF.
        const QByteArray first("+001250\r\n\x00\xff\x80\x7f" "ST,GS,+380\r\n", 25);
        // One frame is 25 bytes: "+001250\r\n" is 9, the four bytes 00 ff 80 7f are 4,
        // "ST,GS,+380\r\n" is 12; four frames give the 100 bytes that end a capture. Escapes are
        // doubled so the simulator receives them as text.
        START_SIMULATOR(sim, u"--frame"_s, u"+001250\\r\\n\\x00\\xff\\x80\\x7fST,GS,+380\\r\\n"_s, u"--rate"_s, u"40"_s);
        const QByteArray second("=0521000", 8);
        // An 8-byte frame: 100 bytes are twelve whole frames (96) plus the first four bytes of a
        // thirteenth, hence repeated(13).left(100) below.
        START_SIMULATOR(sim2, u"--frame"_s, u"=0521000"_s, u"--rate"_s, u"60"_s);
        SerialSettings::portSetting(1).setValue(sim.device());
        SerialSettings::portSetting(2).setValue(sim2.device());

        FrmTestIndicator wizard(m_home->station(), User());
        auto *connectButton = child<QPushButton>(wizard, "Command11");
        auto *disconnectButton = child<QPushButton>(wizard, "Command22");
        auto *done = child<QLabel>(wizard, "Label17");
        // MSComm2 is the capture tab's port object; the test tab uses MSComm1.
        auto *port = child<QSerialPort>(wizard, "MSComm2");
        connectButton->click();
        QVERIFY(m_messages->shown.isEmpty());
        QVERIFY(port->isOpen());
        QVERIFY(!connectButton->isEnabled());
        QVERIFY(disconnectButton->isEnabled());

        // Label17 appears when a capture is done; isVisibleTo is used because the wizard itself is
        // never shown here.
        QTRY_VERIFY_WITH_TIMEOUT(done->isVisibleTo(&wizard), 5000);
        QCOMPARE(done->text(), Texts::Admin::CaptureDone.str());
        QCOMPARE(wizard.capture().bytes(), first.repeated(4));
        // The port line takes the shown settings joined by " - ", here "1 - 9600 - N - 8 - 1".
        QCOMPARE(readFile(outputPath()), expectedOutput(first.repeated(4), "1 - 9600 - N - 8 - 1"));
        // A completed capture closes the port and puts Connect, Disconnect and the status label
        // back to their not-connected states.
        QVERIFY(!port->isOpen());
        QVERIFY(connectButton->isEnabled());
        QVERIFY(!disconnectButton->isEnabled());
        QCOMPARE(child<QLabel>(wizard, "Label16")->text(), notConnected);
        QCOMPARE(child<QPlainTextEdit>(wizard, "Text2")->toPlainText(), wizard.capture().codes());
        // The character view names control bytes in angle brackets (CR, LF, NUL, DEL), shows 0xff
        // as its Latin-1 character and 0x80 as its hex code.
        QVERIFY(child<QPlainTextEdit>(wizard, "Text1")->toPlainText().startsWith(u"+001250<CR><LF><NUL>\u00ff<80><DEL>ST,GS"_s));
        // Each completed capture adds one log row holding the port line, the code line and the
        // received characters.
        QCOMPARE(column(u"SELECT PortSeting FROM GetIndicatorData"_s), QStringList{u"1 - 9600 - N - 8 - 1"_s});
        QCOMPARE(column(u"SELECT DataFrameByte FROM GetIndicatorData"_s), QStringList{wizard.capture().codes()});
        // The characters as received, NUL and high bytes included; a server's text
        // holds no NUL, so there it is shown by its symbol.
        QString received = QString::fromLatin1(first.repeated(4));
        // On a server backend the NUL byte is stored as U+2400, the visible NUL symbol, so the
        // expected text is changed the same way.
        if (onServer())
            received.replace(QChar(0), QChar(0x2400));
        QCOMPARE(column(u"SELECT DataFrameChar FROM GetIndicatorData"_s), QStringList{received});
        // Adodc1 is the wizard's view of the log table; it must already hold the new row.
        QCOMPARE(wizard.Adodc1.recordCount(), 1);

        // Port 2, at a rate no matter to a pseudo-terminal.
        QVERIFY(pick(child<QComboBox>(wizard, "Combo21"), u"2"_s));
        QVERIFY(pick(child<QComboBox>(wizard, "Combo22"), u"4800"_s));
        connectButton->click();
        // Connecting again hides the done label at once, before any byte arrives.
        QVERIFY(done->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(done->isVisibleTo(&wizard), 5000);
        // Output.txt is replaced, not appended to: it holds only the second capture, with the new
        // port line.
        QCOMPARE(readFile(outputPath()), expectedOutput(second.repeated(13).left(100), "2 - 4800 - N - 8 - 1"));
        // The log keeps both captures, ordered by id.
        QCOMPARE(column(u"SELECT PortSeting FROM GetIndicatorData ORDER BY id"_s),
                 (QStringList{u"1 - 9600 - N - 8 - 1"_s, u"2 - 4800 - N - 8 - 1"_s}));
        QCOMPARE(wizard.Adodc1.recordCount(), 2);
        QVERIFY(m_messages->shown.isEmpty());
    }

    // Ninety-nine characters are no capture; disconnecting keeps them until the
    // next connect, and writes nothing.
    void shortCaptureWritesNothing()
    {
        // Three frames of 33 bytes each give 99 bytes, one short of the 100 that complete a
        // capture.
        START_SIMULATOR(sim, u"--frame"_s, u"+0012500000000000000000000000000\\r"_s, u"--count"_s, u"3"_s,
                        u"--linger"_s, u"30"_s);
        SerialSettings::portSetting(1).setValue(sim.device());
        FrmTestIndicator wizard(m_home->station(), User());
        child<QPushButton>(wizard, "Command11")->click();
        QTRY_COMPARE_WITH_TIMEOUT(wizard.capture().bytes().size(), 99, 3000);
        QCOMPARE(child<QLabel>(wizard, "Label16")->text(), Texts::Admin::DeviceConnected.str());
        // The wait shows no further bytes come and the capture is not completed: no done label and
        // no Output.txt.
        QTest::qWait(200);
        QCOMPARE(wizard.capture().bytes().size(), 99);
        QVERIFY(child<QLabel>(wizard, "Label17")->isHidden());
        QVERIFY(!QFile::exists(outputPath()));

        // Disconnecting closes the port and keeps the 99 bytes in the buffer, but writes no log
        // row.
        child<QPushButton>(wizard, "Command22")->click();
        QVERIFY(!child<QSerialPort>(wizard, "MSComm2")->isOpen());
        QCOMPARE(child<QLabel>(wizard, "Label16")->text(), notConnected);
        QCOMPARE(wizard.capture().bytes().size(), 99);
        QVERIFY(column(u"SELECT id FROM GetIndicatorData"_s).isEmpty());

        // Only a new connect clears the buffer and the character view.
        child<QPushButton>(wizard, "Command11")->click();
        QCOMPARE(wizard.capture().bytes().size(), 0);
        QCOMPARE(child<QPlainTextEdit>(wizard, "Text1")->toPlainText(), QString());
    }

    // The file cannot be written: the live view says so, and nothing claims success.
    void captureFailureShowsInTheLiveView()
    {
        START_SIMULATOR(sim, u"--frame"_s, u"+001250\\r"_s, u"--rate"_s, u"50"_s);
        SerialSettings::portSetting(1).setValue(sim.device());
        // A folder at Output.txt's path makes writing the file fail.
        QVERIFY(QDir().mkpath(outputPath())); // a folder where the file would go
        FrmTestIndicator wizard(m_home->station(), User());
        child<QPushButton>(wizard, "Command11")->click();
        // The capture still reaches 100 bytes; what differs is the outcome.
        QTRY_COMPARE_WITH_TIMEOUT(wizard.capture().bytes().size(), 100, 5000);
        // The character view is replaced by the error text instead of the bytes.
        QCOMPARE(child<QPlainTextEdit>(wizard, "Text1")->toPlainText(), u"خطا"_s);
        // On failure the done label stays hidden, the port is closed and the log gets no row.
        QVERIFY(child<QLabel>(wizard, "Label17")->isHidden());
        QVERIFY(!child<QSerialPort>(wizard, "MSComm2")->isOpen());
        QVERIFY(column(u"SELECT id FROM GetIndicatorData"_s).isEmpty());
    }

    // Connect errors: an incomplete line, a port device that does not exist, and a test started
    // with no profile chosen.
    void connectErrors()
    {
        FrmTestIndicator wizard(m_home->station(), User());
        // Clearing the data-bits box leaves the line incomplete, which Connect refuses with a
        // critical LineIncomplete error.
        child<QComboBox>(wizard, "Combo24")->setCurrentIndex(-1);
        child<QPushButton>(wizard, "Command11")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Error.id));
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::LineIncomplete.id));
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Critical);

        // A port that is not there.
        SerialSettings::portSetting(1).setValue(m_home->path() + u"/no-such-port"_s);
        child<QComboBox>(wizard, "Combo24")->setCurrentIndex(0);
        child<QPushButton>(wizard, "Command11")->click();
        QCOMPARE(m_messages->shown.size(), 2);
        QCOMPARE(m_messages->shown.at(1).text.section(u'\n', 0, 0), serialPortMessage);
        // The second line of the message names the device that was tried.
        QVERIFY(m_messages->shown.at(1).text.section(u'\n', 1).contains(u"no-such-port"_s)); // names the device it tried
        QCOMPARE(m_messages->shown.at(1).icon, Messages::Icon::Critical);
        // A failed open leaves Connect enabled for another try.
        QVERIFY(child<QPushButton>(wizard, "Command11")->isEnabled());

        // The test tab needs a profile.
        child<QPushButton>(wizard, "Command1")->click();
        QCOMPARE(m_messages->shown.size(), 3);
        QCOMPARE(QByteArray(m_messages->shown.at(2).titleId), QByteArray(Texts::Admin::Error.id));
        QCOMPARE(QByteArray(m_messages->shown.at(2).textId), QByteArray(Texts::Admin::ProfileIncomplete.id));
        QVERIFY(child<QPushButton>(wizard, "Command1")->isEnabled());
    }

    // "+", blank, 012340, blank, "kg", CR with end 13, frame figure 12, start 3,
    // six characters: the display shows 12340.
    void testTabReadsTheWorkedExample()
    {
        // Columns are StartWeight, CountNum, Sign (the end code), CountByte, Reverse. Row 41 has
        // end code 300, which no byte can match; row 42 starts at 9 and takes three characters.
        execIndicators(u"INSERT INTO TblIndicators (ID, FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse) "
                       "VALUES (40, 'آزمايش کيلوگرم', 3, 6, 13, 12, 0), (41, 'خارج از محدوده', 3, 6, 300, 12, 0), "
                       "(42, 'روي واحد', 9, 3, 13, 12, 0)"_s);
        // In "+ 012340 kg\r", counting from 1, the characters 3 to 8 are "012340", 9 to 11 are "
        // kg", and CR is the twelfth byte, matching CountByte 12.
        START_SIMULATOR(sim, u"--frame"_s, u"+ 012340 kg\\r"_s, u"--rate"_s, u"50"_s);
        SerialSettings::portSetting(1).setValue(sim.device());
        FrmTestIndicator wizard(m_home->station(), User());
        auto *tabs = child<QTabWidget>(wizard, "SSTab1");
        tabs->setCurrentIndex(1);
        auto *profiles = child<QComboBox>(wizard, "Combo6");
        auto *display = child<QPushButton>(wizard, "Command3");
        auto *port = child<QSerialPort>(wizard, "MSComm1");

        // A profile a frame reader cannot hold is refused before the port opens.
        QVERIFY(pick(profiles, u"خارج از محدوده"_s));
        QCOMPARE(wizard.testProfileId(), 41);
        // The out-of-range profile is refused with ProfileIncomplete and the port never opens.
        child<QPushButton>(wizard, "Command1")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::ProfileIncomplete.id));
        QVERIFY(!port->isOpen());

        QVERIFY(pick(profiles, u"آزمايش کيلوگرم"_s));
        QCOMPARE(wizard.testProfileId(), 40);
        child<QPushButton>(wizard, "Command1")->click();
        // Still one message: the valid profile starts without raising another.
        QCOMPARE(m_messages->shown.size(), 1);
        QVERIFY(port->isOpen());
        // The display keeps its placeholder until the first full frame has been read.
        QCOMPARE(display->text(), u"-----"_s);
        QVERIFY(!child<QPushButton>(wizard, "Command1")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(display->text(), u"12340"_s, 3000);
        QCOMPARE(child<QLabel>(wizard, "Label9")->text(), Texts::Admin::IndicatorConnected.str());
        // The test buffer stays shorter than one 12-byte frame, so bytes of read frames do not
        // pile up.
        QVERIFY(wizard.testBuffer().size() < 12);
        auto *state = child<QLabel>(wizard, "Lbl_TestState");
        QTRY_COMPARE(state->text(), Texts::Widgets::ScaleStable.str());

        // Changing tab ends the test.
        tabs->setCurrentIndex(2);
        QVERIFY(!port->isOpen());
        QVERIFY(child<QPushButton>(wizard, "Command1")->isEnabled());
        QVERIFY(!child<QPushButton>(wizard, "Command2")->isEnabled());
        QCOMPARE(child<QLabel>(wizard, "Label9")->text(), notConnected);
        // The display keeps the last weight read, while the state label turns to no connection.
        QCOMPARE(display->text(), u"12340"_s);
        QCOMPARE(state->text(), Texts::Widgets::ScaleNoConnection.str());

        // A profile that cuts the unit instead of the digits says so.
        tabs->setCurrentIndex(1);
        // Profile 42 reads " kg", which holds no digits, so the state becomes unreadable instead
        // of showing a weight.
        QVERIFY(pick(profiles, u"روي واحد"_s));
        child<QPushButton>(wizard, "Command1")->click();
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), Texts::Widgets::ScaleUnreadable.str(), 3000);
        // Stops that reading before the close test below starts a new one.
        child<QPushButton>(wizard, "Command2")->click();

        // Closing the wizard lets go of the line.
        tabs->setCurrentIndex(1);
        child<QPushButton>(wizard, "Command1")->click();
        QVERIFY(port->isOpen());
        // Closing the window must release the test port just as changing tab does.
        wizard.show();
        wizard.close();
        QVERIFY(!port->isOpen());
    }

    // The profiles a new library ships, tested on the frames of their indicators,
    // reversal included.
    // The tested profile and line settings become the station's own; another station
    // and the shared settings keep theirs.
    void useProfileWritesTheStationsRow()
    {
        // A profile that also sets reverse 21, start code 2, sign byte 4 and sign mask 128, so
        // every profile field can be checked in the station's row.
        execIndicators(u"INSERT INTO TblIndicators (ID, FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse, "
                       "StartCode, SignByte, SignMask) VALUES (40, 'آزمايش ايستگاه', 3, 6, 13, 12, 21, 2, 4, 128)"_s);
        // The station name "north" decides which station row the wizard writes.
        const Setting<QString> station("Station/Name", QString());
        station.setValue(u"north"_s);
        const QString business = Startup::businessConnection();
        FrmTestIndicator wizard(m_home->station(), User());
        child<QTabWidget>(wizard, "SSTab1")->setCurrentIndex(1);
        auto *use = child<QPushButton>(wizard, "Btn_UseProfile");

        // With no profile chosen the button shows an error and north keeps no row of its own.
        use->click(); // no profile chosen yet
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Error.id));
        QVERIFY(!StationSettings::load(business, u"north"_s)->own);

        QVERIFY(pick(child<QComboBox>(wizard, "Combo6"), u"آزمايش ايستگاه"_s));
        // Port 3, 4800, even parity and 7 data bits; stop bits are left at 1.
        QVERIFY(pick(child<QComboBox>(wizard, "Combo1"), u"3"_s));
        QVERIFY(pick(child<QComboBox>(wizard, "Combo2"), u"4800"_s));
        QVERIFY(pick(child<QComboBox>(wizard, "Combo3"), u"Even"_s));
        QVERIFY(pick(child<QComboBox>(wizard, "Combo4"), u"7"_s));
        use->click();
        QCOMPARE(m_messages->shown.size(), 2);
        QCOMPARE(QByteArray(m_messages->shown.at(1).titleId), QByteArray(Texts::Admin::Notice.id));
        QVERIFY(m_messages->shown.at(1).text.contains(u"north"_s));

        const auto north = StationSettings::load(business, u"north"_s);
        QVERIFY2(north && north->own, qPrintable(north ? QString() : north.failure().text));
        const StationSettings::Values &v = north->values;
        // Parity is stored by its first letter, so "Even" becomes "E".
        QCOMPARE(QStringList({v.port, v.baudRate, v.parity, v.dataBits, v.stopBits, v.indicatorName}),
                 QStringList({u"3"_s, u"4800"_s, u"E"_s, u"7"_s, u"1"_s, u"آزمايش ايستگاه"_s}));
        // Every profile field is copied into the station's row: id 40, start 3, count 6, end 13,
        // frame 12, reverse 21, start code 2, sign byte 4, mask 128.
        QCOMPARE(QVariantList({v.indicatorId, v.startWeight, v.countNum, v.endCode, v.countByte, v.reverse,
                               v.startCode, v.signByte, v.signMask}),
                 QVariantList({40, 3, 6, 13, 12, 21, 2, 4, 128}));
        // Another station keeps no row of its own and still reads the shared values, port 1 at
        // 9600.
        const auto south = StationSettings::load(business, u"south"_s);
        QVERIFY(south && !south->own);
        QCOMPARE(south->values.port, u"1"_s);
        QCOMPARE(south->values.baudRate, u"9600"_s);
    }

    void testTabReadsShippedProfiles_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("weight");
        // Columns: the simulator's frame format, the ID of the shipped profile for it, and the
        // weight sent, which must appear as is, sign included.
        QTest::newRow("plus6") << u"plus6"_s << 1 << u"-1250"_s;
        QTest::newRow("stgs") << u"stgs"_s << 2 << u"38240"_s;
        QTest::newRow("toledo") << u"toledo"_s << 3 << u"1250"_s;
        QTest::newRow("toledo, checksum, negative") << u"toledo-checksum"_s << 3 << u"-1250"_s;
        QTest::newRow("reverse") << u"reverse"_s << 5 << u"1250"_s;
        QTest::newRow("stx-etx") << u"stx-etx"_s << 6 << u"-20"_s;
        QTest::newRow("wg") << u"wg"_s << 7 << u"14620"_s;
    }

    void testTabReadsShippedProfiles()
    {
        QFETCH(QString, format);
        QFETCH(int, id);
        QFETCH(QString, weight);
        // The simulator sends the given weight in the given format every 50 ms on its own
        // pseudo-terminal.
        START_SIMULATOR(sim, u"--format"_s, format, u"--weight"_s, weight, u"--rate"_s, u"50"_s);
        SerialSettings::portSetting(1).setValue(sim.device());
        FrmTestIndicator wizard(m_home->station(), User());
        child<QTabWidget>(wizard, "SSTab1")->setCurrentIndex(1);
        QVERIFY(pick(child<QComboBox>(wizard, "Combo6"),
                     column(u"SELECT FarsiIndicator FROM TblIndicators WHERE ID = %1"_s.arg(id)).value(0)));
        child<QPushButton>(wizard, "Command1")->click();
        // The display must show exactly the sent weight within three seconds, with no message
        // raised.
        QTRY_COMPARE_WITH_TIMEOUT(child<QPushButton>(wizard, "Command3")->text(), weight, 3000);
        QVERIFY(m_messages->shown.isEmpty());
    }

    // Cases for the add-by-hand form; an empty message column means the profile must be added.
    void addingByHand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sw");
        QTest::addColumn<QString>("cn");
        QTest::addColumn<QString>("sgn");
        QTest::addColumn<QString>("message"); // empty: added

        const QString fillAll = u"تمامي باکس ها را کامل کنيد"_s;
        // An empty end code or an empty name each give the fill-all-boxes message; an end code of
        // 300 gives the range message for SW, CN and Sgn.
        QTest::newRow("empty Sgn") << u"نمايشگر تازه"_s << u"2"_s << u"6"_s << QString() << fillAll;
        QTest::newRow("empty name") << QString() << u"2"_s << u"6"_s << u"13"_s << fillAll;
        QTest::newRow("Sgn 300") << u"نمايشگر تازه"_s << u"2"_s << u"6"_s << u"300"_s
                                 << u"مقادير SW ، CN و Sgn بايد عددي از 0 تا 255 باشند"_s;
        QTest::newRow("added") << u"نمايشگر تازه"_s << u"2"_s << u"6"_s << u"13"_s << QString();
    }

    void addingByHand()
    {
        QFETCH(QString, name);
        QFETCH(QString, sw);
        QFETCH(QString, cn);
        QFETCH(QString, sgn);
        QFETCH(QString, message);

        const QStringList before = column(u"SELECT ID FROM TblIndicators"_s);
        FrmTestIndicator wizard(m_home->station(), User());
        QSignalSpy added(&wizard, &FrmTestIndicator::profileAdded);
        wizard.show();
        child<QTabWidget>(wizard, "SSTab1")->setCurrentIndex(2);
        child<QLineEdit>(wizard, "Txt_indicator")->setText(name);
        // Typed, so the digit filter sees every key.
        QTest::keyClicks(child<QLineEdit>(wizard, "Txt_sw"), sw + u"x"_s);
        QTest::keyClicks(child<QLineEdit>(wizard, "Txt_cn"), cn);
        QTest::keyClicks(child<QLineEdit>(wizard, "Txt_sgn"), sgn);
        QCOMPARE(child<QLineEdit>(wizard, "Txt_sw")->text(), sw);
        // Reverse is ticked in every case; an added row stores it as 21.
        child<QCheckBox>(wizard, "Chk_Reverse")->setChecked(true);
        child<QPushButton>(wizard, "Btn_Save")->click();

        // Every outcome, refusal or success, is a single Notice with the information icon.
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Notice.id));
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Information);
        // On refusal the library is unchanged, no profileAdded is emitted and the wizard stays
        // open.
        if (!message.isEmpty()) {
            QCOMPARE(m_messages->shown.at(0).text, message);
            QCOMPARE(column(u"SELECT ID FROM TblIndicators"_s), before);
            QCOMPARE(added.count(), 0);
            QVERIFY(wizard.isVisible());
            return;
        }
        // On success the signal fires once, the wizard closes, and the newest row holds the typed
        // values.
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::ProfileAdded.id));
        QCOMPARE(added.count(), 1);
        QVERIFY(!wizard.isVisible());
        QCOMPARE(column(u"SELECT FarsiIndicator || ',' || StartWeight || ',' || CountNum || ',' || Sign || ',' || CountByte "
                        "|| ',' || Reverse FROM TblIndicators ORDER BY ID DESC LIMIT 1"_s),
                 QStringList{u"نمايشگر تازه,2,6,13,5,21"_s});
        // Adodc3, the wizard's profile table, already counts the new row.
        QCOMPARE(wizard.Adodc3.recordCount(), before.size() + 1);
    }

    // Exports of the capture (text) and of the library (database) refuse a target that exists and
    // need a capture to export.
    void exportsNeverOverwrite()
    {
        const QByteArray capture("Designed By x\r\n\r\n\r\n - 43\r\n+\r\nComPort: 1\r\n\r\n");
        writeFile(outputPath(), capture);
        const QString text = m_home->path() + u"/sent.TxtBID"_s;
        const QString database = m_home->path() + u"/sent.MdbBID"_s;
        FrmTestIndicator wizard(m_home->station(), User());
        QString chosen;
        QStringList filters;
        // Replaces the save dialog: records each filter passed and returns the chosen path, where
        // an empty path means cancelled.
        wizard.chooseSaveFile = [&](QWidget *, const QString &filter, const QString &) {
            filters.append(filter);
            return chosen;
        };

        // Cancelled.
        child<QPushButton>(wizard, "Command4")->click();
        QVERIFY(m_messages->shown.isEmpty());

        chosen = text;
        child<QPushButton>(wizard, "Command4")->click();
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(readFile(text), capture);
        chosen = database;
        child<QPushButton>(wizard, "Command5")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // The database export is a valid indicators library.
        QVERIFY(DatabaseFile::check(database, Schema::Kind::Indicators).ok());
        {
            // The library only: no ticket or user leaves with it, on a server neither.
            QString error;
            // The exported file holds the indicator table and neither the user table nor the main
            // table.
            const QStringList tables = Store::database(Store::connectionText(database), &error).tables();
            QVERIFY2(tables.contains(u"TblIndicators"_s, Qt::CaseInsensitive), qPrintable(tables.join(u' ')));
            QVERIFY2(!tables.contains(u"tblkarbar"_s, Qt::CaseInsensitive) && !tables.contains(u"tblMain"_s, Qt::CaseInsensitive),
                     qPrintable(tables.join(u' ')));
            Store::closeAll();
        }
        // The filters are recorded per click: index 0 from the cancelled text export, 1 from the
        // second text export, 2 from the database export.
        QCOMPARE(filters.at(0), u"Rivivev Indicator Data.TxtBID (*.TxtBID)"_s);
        QCOMPARE(filters.at(2), u"Rivivev Indicator Data.MdbBID (*.MdbBID)"_s);

        // The same names again: warned, and the files stay as they were.
        writeFile(outputPath(), "another capture");
        const QByteArray exported = readFile(database);
        execIndicators(u"DELETE FROM TblIndicators"_s);
        for (const QString &target : {text, database}) {
            chosen = target;
            child<QPushButton>(wizard, target == text ? "Command4" : "Command5")->click();
        }
        // Each of the two exports to an existing name gives one critical SameName warning and
        // leaves its file as it was.
        QCOMPARE(m_messages->shown.size(), 2);
        for (const Messages::Message &shown : std::as_const(m_messages->shown)) {
            QCOMPARE(QByteArray(shown.titleId), QByteArray(Texts::Admin::Warning.id));
            QCOMPARE(QByteArray(shown.textId), QByteArray(Texts::Admin::SameName.id));
            QCOMPARE(shown.icon, Messages::Icon::Critical);
        }
        QCOMPARE(readFile(text), capture);
        QCOMPARE(readFile(database), exported);

        // No capture yet is no "same name" case.
        QVERIFY(QFile::remove(outputPath()));
        chosen = m_home->path() + u"/other.TxtBID"_s;
        child<QPushButton>(wizard, "Command4")->click();
        QCOMPARE(m_messages->shown.size(), 3);
        QCOMPARE(QByteArray(m_messages->shown.at(2).titleId), QByteArray(Texts::Admin::Error.id));
        QVERIFY(!QFile::exists(chosen));
    }

    // Two files that are no indicator library: 4 KiB of text, and a backup of the main database.
    void importRefusesWhatIsNoIndicatorLibrary_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << u"text"_s;
        QTest::newRow("main database") << u"business"_s;
    }

    void importRefusesWhatIsNoIndicatorLibrary()
    {
        QFETCH(QString, kind);
        QString file = m_home->path() + u"/notes.MDB"_s;
        if (kind == "text"_L1)
            writeFile(file, QByteArray(4096, 'x'));
        else
            QVERIFY(DatabaseFile::backup(Startup::businessConnection(), file).ok());
        const QStringList before = column(u"SELECT FarsiIndicator FROM TblIndicators ORDER BY ID"_s);
        // The data folder's file list before import; it must be unchanged after, so no copy of the
        // library is made for a refused file.
        const QStringList kept = QDir(AppPaths::dataFolder()).entryList(QDir::Files);

        FrmTestIndicator wizard(m_home->station(), User());
        QSignalSpy added(&wizard, &FrmTestIndicator::profileAdded);
        wizard.show();
        // Replaces the open dialog so the wizard gets the prepared file.
        wizard.chooseOpenFile = [&](QWidget *, const QString &) { return file; };
        child<QPushButton>(wizard, "Btn_AddFileIndicator")->click();

        // Two messages: the yes/no caution with No as default, then, once past it, a critical
        // error for the file.
        QCOMPARE(m_messages->shown.size(), 2);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Caution.id));
        QCOMPARE(m_messages->shown.at(0).text,
                 u"باز کردن پشتيبان باعث حذف اطلاعات قبلي خواهد شد . آيا اطلاعات جايگزين گردد؟"_s);
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Exclamation);
        QCOMPARE(m_messages->shown.at(0).buttons, Messages::Buttons::YesNo);
        QCOMPARE(m_messages->shown.at(0).defaultAnswer, Messages::Answer::No);
        QCOMPARE(QByteArray(m_messages->shown.at(1).titleId), QByteArray(Texts::Admin::Error.id));
        QCOMPARE(m_messages->shown.at(1).icon, Messages::Icon::Critical);
        QCOMPARE(added.count(), 0);
        // The wizard closes even though nothing was imported, and profileAdded is not emitted.
        QVERIFY(!wizard.isVisible());
        QCOMPARE(column(u"SELECT FarsiIndicator FROM TblIndicators ORDER BY ID"_s), before);
        QCOMPARE(QDir(AppPaths::dataFolder()).entryList(QDir::Files), kept);
    }

    void importReplacesTheLibraryKeepingTheOld()
    {
        // A library from elsewhere: one profile of its own.
        const QString file = m_home->path() + u"/maker.MdbBID"_s;
        // Starts from a copy of the current library, then makes it hold only profile 9, so an
        // import is easy to tell apart.
        QVERIFY(DatabaseFile::backupIndicators(Startup::indicatorsConnection(), file).ok());
        {
            QString error;
            QSqlQuery query(Store::database(Store::connectionText(file), &error));
            QVERIFY(query.exec(u"DELETE FROM TblIndicators"_s));
            QVERIFY(query.exec(u"INSERT INTO TblIndicators (ID, FarsiIndicator, StartWeight, CountNum, Sign, CountByte) "
                               "VALUES (9, 'نمايشگر کارخانه', 2, 6, 13, 10)"_s));
        }
        // Closes every connection, including the one on the new file, before the wizard opens it.
        Store::closeAll();
        const QStringList before = column(u"SELECT FarsiIndicator FROM TblIndicators ORDER BY ID"_s);

        // Answered No: nothing changes, and the wizard closes all the same.
        {
            FrmTestIndicator wizard(m_home->station(), User());
            wizard.show();
            wizard.chooseOpenFile = [&](QWidget *, const QString &) { return file; };
            // The recorder answers No to the caution: one message, the wizard closes, and the
            // library keeps its rows.
            m_messages->answers = {Messages::Answer::No};
            child<QPushButton>(wizard, "Btn_AddFileIndicator")->click();
            QCOMPARE(m_messages->shown.size(), 1);
            QVERIFY(!wizard.isVisible());
            QCOMPARE(column(u"SELECT FarsiIndicator FROM TblIndicators ORDER BY ID"_s), before);
        }

        FrmTestIndicator wizard(m_home->station(), User());
        QSignalSpy added(&wizard, &FrmTestIndicator::profileAdded);
        wizard.show();
        QString filter;
        // Records the filter the wizard offers and returns the prepared file.
        wizard.chooseOpenFile = [&](QWidget *, const QString &f) {
            filter = f;
            return file;
        };
        child<QPushButton>(wizard, "Btn_AddFileIndicator")->click();
        // The open dialog accepts both .MDB and .MdbBID files.
        QVERIFY(filter.contains(u"*.MDB"_s));
        QVERIFY(filter.contains(u"*.MdbBID"_s));
        // Three messages in all: the caution from the No run, then this run's caution and its
        // closing notice.
        QCOMPARE(m_messages->shown.size(), 3);
        QCOMPARE(QByteArray(m_messages->shown.at(2).titleId), QByteArray(Texts::Admin::Notice.id));
        QCOMPARE(added.count(), 1);
        QVERIFY(!wizard.isVisible());
        // The library now holds only the imported profile.
        QCOMPARE(column(u"SELECT FarsiIndicator FROM TblIndicators ORDER BY ID"_s), QStringList{u"نمايشگر کارخانه"_s});
        // A profile added later takes a key of its own.
        QVERIFY(IndicatorWizard::addHandProfile(wizard.Adodc3, {u"نمايشگر بعدي"_s, u"2"_s, u"6"_s, u"13"_s}).ok());
        const QStringList ids = column(u"SELECT ID FROM TblIndicators ORDER BY ID"_s);
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids.at(0), u"9"_s);
        QVERIFY(ids.at(1).toInt() > 9);
        // Adodc3 must be refreshed to count the row added directly through addHandProfile.
        QVERIFY(wizard.Adodc3.refresh());
        QCOMPARE(wizard.Adodc3.recordCount(), 2);
        // Adodc2 reads its FarsiIndicator from the imported library.
        QCOMPARE(wizard.Adodc2.text(u"FarsiIndicator"), u"نمايشگر کارخانه"_s);

        // The old library is kept beside it, whole.
        const QStringList copies =
            QDir(AppPaths::dataFolder()).entryList({u"Indicators-*.mdb"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString keptPath = AppPaths::dataFolder() + u'/' + copies.at(0);
        QVERIFY(m_messages->shown.at(2).text.contains(keptPath));
        QVERIFY(DatabaseFile::check(keptPath, Schema::Kind::Indicators).ok());
        QString error;
        QSqlQuery old(Store::database(Store::connectionText(keptPath), &error));
        QVERIFY(old.exec(u"SELECT count(*) FROM TblIndicators"_s) && old.next());
        // The kept copy holds every profile the library had before the import.
        QCOMPARE(old.value(0).toInt(), before.size());
    }
};

// Creates the application object, runs every private slot in order with init() and cleanup()
// around each, and returns the failure count.
QTEST_MAIN(TstFrmTestIndicator)
#include "tst_frmtestindicator.moc"
