/*
 * Checks the indicator wizard's parts: the hundred-byte capture and the texts made from it, the
 * output file and its copy, port texts turned into a serial configuration, the wizard's test
 * reader, and the profile rows of the indicators database, both as shipped and as schema upgrades
 * leave them. Tests that touch the database build a TestHome, call prepare(), and then open
 * TblIndicators or GetIndicatorData through RecordSet on the indicators connection.
 * IndicatorWizard::ruleOf turns a profile row into a FrameRule. FrameReader::feed or
 * IndicatorWizard::testFeed then cuts frames with that rule, one character at a time, into a
 * buffer the caller keeps between calls.
 */
#include "core/indicator/indicatorwizard.h"
#include "core/store/recordset.h"
#include "core/store/schema.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// Empty on success, so a failure shows its text.
QString failureOf(const Result<void> &result)
{
    // Returning the failure's text instead of a bool lets a QCOMPARE against QString() print why a
    // call failed.
    return result ? QString() : result.failure().text;
}

} // namespace

namespace {


QSqlDatabase indicators()
{
    QString error;
    // This is the connection Startup names for the RecordSets below, so raw queries and records
    // see one database. The error text is filled in but not read here.
    return Store::database(Startup::indicatorsConnection(), &error);
}

// Feeds a stream through the live reader with a profile's rule; the last weight read.
QString lastWeight(const FrameRule &rule, const QByteArray &stream, int *frames)
{
    // buffer lives across the loop as the reader's own state, so a frame may span several calls.
    // weight keeps only the latest frame's text.
    QString buffer, weight;
    *frames = 0;
    for (const char byte : stream) {
        const FrameResult r = FrameReader::feed(buffer, QChar::fromLatin1(byte), rule);
        if (r.kind == FrameResult::Kind::Weight) {
            weight = r.weightText;
            // Only Weight results count; a Failure changes neither the count nor the weight
            // returned.
            ++*frames;
        }
    }
    return weight;
}

} // namespace

// Each private slot runs as one test. A slot ending in _data fills the rows that the slot of the
// same name then runs once each.
class TstIndicatorWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void captureTakesExactlyAHundred();
    void outputFileByteForByte();
    void lineTexts_data();
    void lineTexts();
    void testReader_data();
    void testReader();
    void testReaderCapsItsBuffer();
    void shippedProfilesReadTheirFormats_data();
    void shippedProfilesReadTheirFormats();
    void upgradeKeepsRowsAndRenamesOnlyShippedNames();
    void captureRowAndProfileRow();
    void profileRanges();
    void copyNeverOverwrites();
};

// A Capture takes bytes until it holds 100. add() returns true only for the byte that completes it
// and refuses any byte after. The first two bytes are 0 and 0xFF, the two ends of the byte range,
// so codes() is checked at " - 0 - 255" and chars() at U+00FF.
void TstIndicatorWizard::captureTakesExactlyAHundred()
{
    IndicatorWizard::Capture capture;
    for (int i = 0; i < 99; ++i)
        QVERIFY(!capture.add(char(i == 0 ? 0 : i == 1 ? '\xff' : 'A')));
    QVERIFY(!capture.isComplete());
    QVERIFY(capture.add('\r'));
    QVERIFY(capture.isComplete());
    QVERIFY(!capture.add('Z')); // the 101st is not taken
    QCOMPARE(capture.bytes().size(), 100);
    QVERIFY(capture.bytes().endsWith('\r'));
    // Each byte goes into codes() as " - " and its decimal value, so 100 bytes give exactly 100
    // separators, and the last byte, CR, ends the text in " - 13".
    QVERIFY(capture.codes().startsWith(u" - 0 - 255 - 65 - 65"_s));
    QVERIFY(capture.codes().endsWith(u" - 65 - 13"_s));
    QCOMPARE(capture.codes().count(u" - "_s), 100);
    QCOMPARE(capture.chars().at(1), QChar(0xFF));

    // clear() empties both the bytes and their code text, so a capture can start over.
    capture.clear();
    QVERIFY(capture.bytes().isEmpty());
    QVERIFY(capture.codes().isEmpty());
}

// outputFile lays out the maker line and three CRLFs, the code text, CRLF, the raw bytes, CRLF,
// the port line, and a closing blank line, as the expected array spells out.
void TstIndicatorWizard::outputFileByteForByte()
{
    IndicatorWizard::Capture capture;
    // The length 11 is passed so the NUL and the 0xFE after CRLF stay in the array instead of
    // ending it at the NUL.
    const QByteArray frame("+001250\r\n\x00\xfe", 11);
    // 100 bytes are nine whole frames of 11 and one more byte: index 99 % 11 is 0, so the capture
    // ends with a lone '+'.
    for (int i = 0; i < 100; ++i)
        capture.add(frame.at(i % frame.size()));
    const IndicatorWizard::LineTexts line{u"1"_s, u"9600"_s, u"N"_s, u"8"_s, u"1"_s};
    const QByteArray file = IndicatorWizard::outputFile(u"https://maker.example"_s, capture.codes(), capture.bytes(), line);

    // The expected codes are built without Capture. The uchar cast makes 0xFE read as 254 rather
    // than -2.
    QByteArray codes;
    for (int i = 0; i < 100; ++i)
        codes += " - " + QByteArray::number(uchar(frame.at(i % frame.size())));
    const QByteArray expected = "Designed By https://maker.example\r\n\r\n\r\n" + codes + "\r\n"
        + capture.bytes() + "\r\nComPort-BaudRate-Parity-Databit-StopBit: 1 - 9600 - N - 8 - 1\r\n\r\n";
    QCOMPARE(file, expected);
    // Trace of the first frame: '+' is 43, then the six digits, CR 13, LF 10, NUL 0, 0xFE 254,
    // then the next frame's '+' 43.
    QVERIFY(codes.startsWith(" - 43 - 48 - 48 - 49 - 50 - 53 - 48 - 13 - 10 - 0 - 254 - 43"));
    QCOMPARE(line.joined(), u"1 - 9600 - N - 8 - 1"_s);
    // visibleText names control bytes in angle brackets (STX, CR, LF, NUL, DEL) and writes 0x9F as
    // its hex code. It shows 0xA0 and 0xFF as the Latin-1 characters of those codes. The explicit
    // length keeps the NUL.
    QCOMPARE(IndicatorWizard::visibleText(QByteArray("\x02+01\r\n\x00\x7f\x9f\xa0\xff", 11)),
             u"<STX>+01<CR><LF><NUL><DEL><9F>\u00a0\u00ff"_s);

    // Written anew in place of an earlier file.
    TestHome home;
    const QString path = home.path() + u"/Output.txt"_s;
    // A longer file stands at the path first. The exact comparison shows writeWhole leaves none of
    // the old 5000 bytes behind.
    writeFile(path, QByteArray(5000, 'x'));
    QCOMPARE(failureOf(IndicatorWizard::writeWhole(path, expected)), QString());
    QCOMPARE(readFile(path), expected);
    // With no such folder, the write fails as an Io failure and still carries text to show.
    const auto nowhere = IndicatorWizard::writeWhole(home.path() + u"/no-folder/Output.txt"_s, expected);
    QVERIFY(!nowhere);
    QCOMPARE(nowhere.failure().kind, Failure::Kind::Io);
    QVERIFY(!nowhere.failure().text.isEmpty());
}

// Rows with parityValue -1 must be refused; their other value columns are not read.
void TstIndicatorWizard::lineTexts_data()
{
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("parityValue"); // -1: refused
    QTest::addColumn<int>("dataBitsValue");
    QTest::addColumn<int>("stopBitsValue");

    QTest::newRow("N 8 1") << u"N"_s << u"8"_s << u"1"_s << int(QSerialPort::NoParity) << 8 << int(QSerialPort::OneStop);
    QTest::newRow("Even 7 2") << u"Even"_s << u"7"_s << u"2"_s << int(QSerialPort::EvenParity) << 7
                              << int(QSerialPort::TwoStop);
    QTest::newRow("Odd 6 1.5") << u"Odd"_s << u"6"_s << u"1.5"_s << int(QSerialPort::OddParity) << 6
                               << int(QSerialPort::OneAndHalfStop);
    QTest::newRow("N 5 1") << u"N"_s << u"5"_s << u"1"_s << int(QSerialPort::NoParity) << 5 << int(QSerialPort::OneStop);
    // Nine data bits and Mark parity are both outside what toConfig accepts.
    QTest::newRow("data bits 9") << u"N"_s << u"9"_s << u"1"_s << -1 << 0 << 0;
    QTest::newRow("parity Mark") << u"Mark"_s << u"8"_s << u"1"_s << -1 << 0 << 0;
}

void TstIndicatorWizard::lineTexts()
{
    QFETCH(QString, parity);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(int, parityValue);
    QFETCH(int, dataBitsValue);
    QFETCH(int, stopBitsValue);

    TestHome home;
    // 912600 is not a standard rate; the check below shows it passes through as the number given.
    const auto config = IndicatorWizard::toConfig({u"1"_s, u"912600"_s, parity, dataBits, stopBits});
    // ok() must be false exactly for the refused rows, and those must fail as Refused, not as some
    // other kind.
    QCOMPARE(config.ok(), parityValue >= 0);
    if (parityValue < 0) {
        QCOMPARE(config.failure().kind, Failure::Kind::Refused);
        return;
    }
    QCOMPARE(config->baudRate, 912600);
    QCOMPARE(int(config->parity), parityValue);
    QCOMPARE(int(config->dataBits), dataBitsValue);
    QCOMPARE(int(config->stopBits), stopBitsValue);

    // anyEmpty is true when any of the five texts is empty; here only the stop bits are left out.
    QVERIFY(IndicatorWizard::LineTexts({u"1"_s, u"9600"_s, parity, dataBits, QString()}).anyEmpty());
    QVERIFY(!IndicatorWizard::LineTexts({u"1"_s, u"9600"_s, parity, dataBits, stopBits}).anyEmpty());
}

// The columns fill a FrameRule. sign is its end code (13, CR), start is the 1-based first
// character of the weight, count is its length, and countByte is the minimum frame size. The rows
// show a frame is read at countByte − 2 characters or more, end included: 10 of 12 pass and 9
// fail, 3 of 5 pass and 2 fail.
void TstIndicatorWizard::testReader_data()
{
    QTest::addColumn<int>("sign");
    QTest::addColumn<int>("countByte");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("shown"); // empty: the display keeps its value

    // "+", blank, 012340, blank, "kg", CR: twelve characters.
    QTest::newRow("worked example") << 13 << 12 << 3 << 6 << QByteArray("+ 012340 kg\r") << u"12340"_s;
    QTest::newRow("ten characters, end included") << 13 << 12 << 3 << 6 << QByteArray("+ 012340 \r") << u"12340"_s;
    QTest::newRow("nine characters, end included") << 13 << 12 << 3 << 6 << QByteArray("+ 012340\r") << QString();
    // With start 1 and length 2, "42" is the whole weight. The CR makes the frame three
    // characters, the least that countByte 5 lets through.
    QTest::newRow("hand-added, three characters") << 13 << 5 << 1 << 2 << QByteArray("42\r") << u"42"_s;
    QTest::newRow("hand-added, two characters") << 13 << 5 << 1 << 2 << QByteArray("4\r") << QString();
    // 0 is not a position, so the frame gives the failure text instead of a weight.
    QTest::newRow("start 0 fails") << 13 << 5 << 0 << 2 << QByteArray("42\r") << u"خطا"_s;
}

void TstIndicatorWizard::testReader()
{
    QFETCH(int, sign);
    QFETCH(int, countByte);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QByteArray, frame);
    QFETCH(QString, shown);

    // Brace order is start, length, end code, minimum length, reverse flag.
    const FrameRule rule{uint8_t(start), uint8_t(count), uint8_t(sign), uint8_t(countByte), 0};
    QString buffer;
    QString display;
    for (const char byte : frame) {
        const FrameResult r = IndicatorWizard::testFeed(buffer, QChar::fromLatin1(byte), rule);
        // A None result leaves display untouched, which is why a frame too short to read ends with
        // display still empty.
        if (r.kind == FrameResult::Kind::Weight || r.kind == FrameResult::Kind::Failure)
            display = r.weightText;
    }
    QCOMPARE(display, shown);
    // Every end character empties the buffer, whatever became of the frame.
    QCOMPARE(buffer, QString());
}

// Only digits are fed and the end code is 13, so no frame ever ends and the buffer would grow
// without a cap. It stops at MaxBufferLength. After 3 × MaxBufferLength characters, the last one
// fed, '0' + (3 × MaxBufferLength − 1) % 10, must be the buffer's last.
void TstIndicatorWizard::testReaderCapsItsBuffer()
{
    const FrameRule rule{2, 6, 13, 5, 0};
    QString buffer;
    for (int i = 0; i < 3 * FrameReader::MaxBufferLength; ++i)
        QCOMPARE(IndicatorWizard::testFeed(buffer, QChar(u'0' + i % 10), rule).kind, FrameResult::Kind::None);
    QCOMPARE(buffer.size(), FrameReader::MaxBufferLength);
    // The newest characters are kept.
    QCOMPARE(buffer.back(), QChar(char16_t(u'0' + (3 * FrameReader::MaxBufferLength - 1) % 10)));
}

// id is the TblIndicators row of the profile in a new database. frame is one whole frame, which
// the test repeats.
void TstIndicatorWizard::shippedProfilesReadTheirFormats_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("weight");

    QTest::newRow("+ and six digits") << 1 << QByteArray("+001250\r") << u"1250"_s;
    QTest::newRow("+ and six digits, negative") << 1 << QByteArray("-000020\r") << u"-20"_s;
    // ST,GS frames end in CR LF, and profile 2 stores 10, LF, as its end code, as the upgrade
    // test's row 2 shows.
    QTest::newRow("ST,GS") << 2 << QByteArray("ST,GS,+0038240kg\r\n") << u"38240"_s;
    QTest::newRow("ST,GS negative") << 2 << QByteArray("US,NT,-0000020kg\r\n") << u"-20"_s;
    QTest::newRow("ST,GS decimals") << 2 << QByteArray("ST,NT,+0012.34kg\r\n") << u"12.34"_s;
    QTest::newRow("ST,GS, CR alone") << 9 << QByteArray("ST,GS,-0038240kg\r") << u"-38240"_s;
    // STX, status words A, B (bit 1: below zero), C, weight, tare, CR, checksum.
    QTest::newRow("Toledo") << 3 << QByteArray("\x02\x31\x30\x20" "038240" "000000\r") << u"38240"_s;
    QTest::newRow("Toledo negative") << 3 << QByteArray("\x02\x31\x32\x20" "000020" "000000\r") << u"-20"_s;
    // Profile 3 must also read the frame with a checksum byte after CR. Over three repeats, that
    // byte lands before the next frame's STX and must not shift the weight.
    QTest::newRow("Toledo with checksum") << 3 << QByteArray("\x02\x31\x30\x20" "038240" "000000\r\x1f")
                                          << u"38240"_s;
    QTest::newRow("Toledo negative with checksum") << 3 << QByteArray("\x02\x31\x32\x20" "000020" "000000\r\x2c")
                                                   << u"-20"_s;
    // Profile 8's frame stops after the weight, with no tare. Its status word B is the negative
    // one from the row above.
    QTest::newRow("Toledo short") << 8 << QByteArray("\x02\x31\x32\x20" "038240\r") << u"-38240"_s;
    QTest::newRow("sign and seven digits") << 4 << QByteArray("+0001250\r\n") << u"1250"_s;
    QTest::newRow("sign and seven digits, negative") << 4 << QByteArray("-0000020\r\n") << u"-20"_s;
    // XK3190-A26 format 1 as its manual shows 3.000 and -1.00: "=" then the display
    // lowest first and the sign; the next frame's "=" ends each.
    QTest::newRow("= reversed") << 5 << QByteArray("000.3000=") << u"3"_s;
    // Read back to front, "000.3000" is "0003.000", so 3. "00.1000-" is "-0001.00", so -1.
    // "04283000" is "00038240", so 38240.
    QTest::newRow("= reversed, negative") << 5 << QByteArray("00.1000-=") << u"-1"_s;
    QTest::newRow("= reversed, whole kilograms") << 5 << QByteArray("04283000=") << u"38240"_s;
    // Format 2: "=", sign, the display highest first.
    QTest::newRow("= sign and digits") << 10 << QByteArray("0003.000=") << u"3"_s;
    // Format 2 is read in order: "-0001.00" is -1.
    QTest::newRow("= sign and digits, negative") << 10 << QByteArray("-0001.00=") << u"-1"_s;
    // STX, sign, six digits, decimal places, XOR check, ETX: the XK3190-A1 frame of
    // 33 kg as published.
    QTest::newRow("STX ... ETX") << 6 << QByteArray("\x02+0000330" "1B\x03") << u"33"_s;
    QTest::newRow("STX ... ETX negative") << 6 << QByteArray("\x02-0000200" "1F\x03") << u"-20"_s;
    // The XK3190-A12E frame of 4.139 kg as published.
    QTest::newRow("WG") << 7 << QByteArray("WG004.139kg3D\r\n") << u"4.139"_s;
    // With a blank before "kg" and no decimal point, the weight is whole kilograms.
    QTest::newRow("WG, whole kilograms") << 7 << QByteArray("WG038240 kg31\r\n") << u"38240"_s;
}

// Every profile a new library ships reads its indicator's stream, frame after frame.
void TstIndicatorWizard::shippedProfilesReadTheirFormats()
{
    QFETCH(int, id);
    QFETCH(QByteArray, frame);
    QFETCH(QString, weight);

    TestHome home;
    QVERIFY(home.prepare());
    RecordSet profile;
    QVERIFY(profile.open(Startup::indicatorsConnection(), SqlText("select * from TblIndicators  where ID = ", id)));
    QVERIFY(profile.hasCurrent());
    const auto rule = IndicatorWizard::ruleOf(profile);
    QVERIFY(rule);
    int frames = 0;
    // A whole frame three times must give three weights, the last equal to weight.
    QCOMPARE(lastWeight(*rule, frame.repeated(3), &frames), weight);
    QCOMPARE(frames, 3);

    // Read from the middle of a frame, as when a port opens on a running indicator.
    const QByteArray midway = frame.mid(frame.size() / 2) + frame.repeated(2);
    // For "+001250\r", 8 characters, midway starts at "250\r". That tail may or may not give a
    // weight, hence at least two frames rather than exactly three.
    QCOMPARE(lastWeight(*rule, midway, &frames), weight);
    QVERIFY(frames >= 2);
}

// Builds a version-2 database and makes the changes a user could: renames a shipped row, adds a
// row of their own, stores a capture. It then steps to version 3, changes a value, and migrates to
// the latest. The rows then show what the upgrade kept: row 3 keeps the user's name, and row 4
// keeps the user's CountByte 11.
void TstIndicatorWizard::upgradeKeepsRowsAndRenamesOnlyShippedNames()
{
    TestHome home;
    QVERIFY(QDir().mkpath(AppPaths::dataFolder()));
    writeFile(AppPaths::indicatorsDatabase(), {}); // an empty database, as a first start makes
    QSqlDatabase db = indicators();
    // Migrating to an explicit version 2 first puts the user's edits on the rows as that version
    // left them, before steps 3 and 4 run.
    QVERIFY(Schema::migrate(db, Schema::Kind::Indicators, 2).ok());
    QSqlQuery query(db);
    QVERIFY(query.exec(u"UPDATE TblIndicators SET FarsiIndicator = 'تولدو انبار' WHERE ID = 3"_s));
    // Inserted without an ID, this row takes the next one, 6, so every row that later steps add
    // lands after it.
    QVERIFY(query.exec(u"INSERT INTO TblIndicators (FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse) "
                       "VALUES ('نمايشگر کارگاه', 4, 5, 13, 5, 0)"_s));
    QVERIFY(query.exec(u"INSERT INTO GetIndicatorData (DataFrameByte) VALUES (' - 43')"_s));
    QVERIFY(Schema::migrate(db, Schema::Kind::Indicators, 3).ok());
    // A value changed, the name kept: still the user's row.
    QVERIFY(query.exec(u"UPDATE TblIndicators SET CountByte = 11 WHERE ID = 4"_s));

    QVERIFY(Schema::migrate(db, Schema::Kind::Indicators).ok());
    // The latest version is 4, reached from 3 by the migrate call above.
    QCOMPARE(Schema::storedVersion(db, Schema::Kind::Indicators), 4);
    QVERIFY(query.exec(u"SELECT ID, FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse, StartCode, "
                       "SignByte, SignMask FROM TblIndicators ORDER BY ID"_s));
    QStringList rows;
    while (query.next()) {
        QStringList values;
        // Columns 2 to 9 are the eight numbers, StartWeight through SignMask, joined with commas.
        for (int i = 2; i < 10; ++i)
            values.append(query.value(i).toString());
        rows.append(u"%1 %2 %3"_s.arg(query.value(0).toInt()).arg(query.value(1).toString(), values.join(u',')));
    }
    // Eleven rows, the user's and the shipped ones, none dropped or doubled by the upgrade.
    QCOMPARE(rows.size(), 11);
    QCOMPARE(rows.at(0), u"1 نمايشگر عمومي (+ و شش رقم) 1,7,13,10,0,0,0,0"_s);
    QVERIFY2(rows.at(1).startsWith(u"2 قالب عمومي ST,GS"_s) && rows.at(1).endsWith(u" 7,8,10,20,0,0,0,0"_s),
             qPrintable(rows.at(1)));
    QCOMPARE(rows.at(2), u"3 تولدو انبار 5,6,13,19,0,0,0,0"_s);
    QCOMPARE(rows.at(3), u"4 نمايشگر با علامت و هفت رقم (پايان LF) 2,7,10,11,0,0,0,0"_s);
    QVERIFY2(rows.at(4).startsWith(u"5 XK3190-A26"_s) && rows.at(4).endsWith(u" 2,8,61,11,21,0,0,0"_s),
             qPrintable(rows.at(4)));
    QCOMPARE(rows.at(5), u"6 نمايشگر کارگاه 4,5,13,5,0,0,0,0"_s);
    QVERIFY2(rows.at(6).startsWith(u"7 XK3190-A9+"_s) && rows.at(6).endsWith(u" 2,7,3,14,0,0,0,0"_s),
             qPrintable(rows.at(6)));
    // The formats added, after every earlier row.
    QVERIFY2(rows.at(7).startsWith(u"8 XK3190-A12"_s), qPrintable(rows.at(7)));
    QVERIFY2(rows.at(8).startsWith(u"9 تولدو"_s) && rows.at(8).endsWith(u" 5,6,13,13,0,2,3,2"_s), qPrintable(rows.at(8)));
    QVERIFY(query.exec(u"SELECT count(*) FROM GetIndicatorData"_s) && query.next());
    // The capture row survives every step.
    QCOMPARE(query.value(0).toInt(), 1);
}

// addCapture writes the capture, its line texts and a given moment into GetIndicatorData.
// addHandProfile adds a profile row, which ruleOf then reads back.
void TstIndicatorWizard::captureRowAndProfileRow()
{
    TestHome home;
    QVERIFY(home.prepare());
    IndicatorWizard::Capture capture;
    // Every tenth byte is NUL, ten in all, to test how each text column stores it.
    for (int i = 0; i < 100; ++i)
        capture.add(i % 10 == 9 ? '\0' : char('0' + i % 10));
    RecordSet captures;
    QVERIFY(captures.open(Startup::indicatorsConnection(), SqlText("select * from GetIndicatorData  ")));
    const IndicatorWizard::LineTexts line{u"2"_s, u"4800"_s, u"Even"_s, u"7"_s, u"2"_s};
    // A fixed moment, not the clock, so the date and time columns can be compared as text.
    const QDateTime at(QDate(2024, 3, 24), QTime(7, 5, 9));
    QCOMPARE(failureOf(IndicatorWizard::addCapture(captures, capture, line, at)), QString());
    QCOMPARE(captures.recordCount(), 1);
    QCOMPARE(captures.text(u"DataFrameByte"), capture.codes());
    // A server's text holds no NUL: there it is shown by its symbol, the codes keep the byte.
    QString chars = capture.chars();
    if (onServer())
        chars.replace(QChar(0), QChar(0x2400));
    QCOMPARE(captures.text(u"DataFrameChar"), chars);
    // Still 100 characters: the server symbol replaces each NUL one for one.
    QCOMPARE(captures.text(u"DataFrameChar").size(), 100);
    // PortSeting holds the line texts joined as LineTexts::joined() gives them.
    QCOMPARE(captures.text(u"PortSeting"), u"2 - 4800 - Even - 7 - 2"_s);
    QCOMPARE(captures.text(u"date"), u"1403/01/05"_s);
    QCOMPARE(captures.text(u"time"), u"07:05:09"_s);

    RecordSet profiles;
    QVERIFY(profiles.open(Startup::indicatorsConnection(), SqlText("select * from TblIndicators   order  by id")));
    const int before = profiles.recordCount();
    // The texts are the name, the start "007" (read as 7), the length 6, the end code 61, and true
    // for reversed reading.
    QCOMPARE(failureOf(IndicatorWizard::addHandProfile(profiles, {u"نمايشگر تازه"_s, u"007"_s, u"6"_s, u"61"_s, true})),
             QString());
    QCOMPARE(profiles.recordCount(), before + 1);
    QVERIFY(profiles.moveLast());
    QCOMPARE(profiles.text(u"FarsiIndicator"), u"نمايشگر تازه"_s);
    const auto rule = IndicatorWizard::ruleOf(profiles);
    QVERIFY(rule);
    QCOMPARE(int(rule->weightStart), 7);
    QCOMPARE(int(rule->weightLength), 6);
    QCOMPARE(int(rule->endCode), 61);
    // minimumLength 5 and reverseFlag 21 are set by addHandProfile, not typed. 21 is the same flag
    // the shipped reversed profile 5 stores in the upgrade test.
    QCOMPARE(int(rule->minimumLength), 5);
    QCOMPARE(int(rule->reverseFlag), 21);
}

void TstIndicatorWizard::profileRanges()
{
    using IndicatorWizard::NewProfile;
    // Each number must fit in a byte: 0 and 255 pass, 256 and 999 fail. anyEmpty catches a missing
    // end code or name.
    QVERIFY(NewProfile({u"a"_s, u"0"_s, u"255"_s, u"13"_s, false}).inRange());
    QVERIFY(!NewProfile({u"a"_s, u"256"_s, u"6"_s, u"13"_s, false}).inRange());
    QVERIFY(!NewProfile({u"a"_s, u"2"_s, u"6"_s, u"999"_s, false}).inRange());
    QVERIFY(NewProfile({u"a"_s, u"2"_s, u"6"_s, QString(), false}).anyEmpty());
    QVERIFY(NewProfile({QString(), u"2"_s, u"6"_s, u"13"_s, false}).anyEmpty());

    // A profile whose values a frame reader cannot hold is not tested.
    TestHome home;
    QVERIFY(home.prepare());
    QSqlQuery query(indicators());
    // Sign 300 does not fit in a byte and Reverse is NULL, so ruleOf refuses the row until Sign is
    // set back.
    QVERIFY(query.exec(u"INSERT INTO TblIndicators (ID, FarsiIndicator, StartWeight, CountNum, Sign, CountByte, Reverse) "
                       "VALUES (50, 'x', 2, 6, 300, 5, NULL)"_s));
    RecordSet profile;
    QVERIFY(profile.open(Startup::indicatorsConnection(), SqlText("select * from TblIndicators  where ID = ", 50)));
    QVERIFY(!IndicatorWizard::ruleOf(profile));
    QVERIFY(query.exec(u"UPDATE TblIndicators SET Sign = 13 WHERE ID = 50"_s));
    // refresh() lets the RecordSet see the UPDATE made through the other query.
    QVERIFY(profile.refresh());
    QVERIFY(IndicatorWizard::ruleOf(profile));
    // Once Sign fits, the NULL Reverse reads as flag 0.
    QCOMPARE(int(IndicatorWizard::ruleOf(profile)->reverseFlag), 0);
    // 256 is one past a byte, so ruleOf refuses the row again.
    QVERIFY(query.exec(u"UPDATE TblIndicators SET SignMask = 256 WHERE ID = 50"_s));
    QVERIFY(profile.refresh());
    QVERIFY(!IndicatorWizard::ruleOf(profile));
    QVERIFY(query.exec(u"UPDATE TblIndicators SET StartCode = NULL, SignByte = 3, SignMask = 2 WHERE ID = 50"_s));
    QVERIFY(profile.refresh());
    const auto rule = IndicatorWizard::ruleOf(profile);
    QVERIFY(rule);
    // A NULL StartCode reads as 0; the sign position and mask come through as stored.
    QCOMPARE(std::tuple(int(rule->startCode), int(rule->signPosition), int(rule->signMask)), std::tuple(0, 3, 2));
}

// copyToNew copies the bytes unchanged, NUL and 0xFF included, and leaves an existing target
// untouched.
void TstIndicatorWizard::copyNeverOverwrites()
{
    TestHome home;
    const QString source = home.path() + u"/Output.txt"_s;
    const QString target = home.path() + u"/sent.TxtBID"_s;
    writeFile(source, QByteArray("frame\r\n\x00\xff", 9));

    QCOMPARE(failureOf(IndicatorWizard::copyToNew(source, target)), QString());
    QCOMPARE(readFile(target), QByteArray("frame\r\n\x00\xff", 9));

    // A target already there is told apart from a copy that failed.
    writeFile(source, "newer");
    // The source now differs, so an unchanged target shows nothing was copied.
    const auto again = IndicatorWizard::copyToNew(source, target);
    QVERIFY(!again);
    QCOMPARE(again.failure().kind, Failure::Kind::Duplicate);
    QCOMPARE(readFile(target), QByteArray("frame\r\n\x00\xff", 9));
    // The target check comes first: even with the source missing too, the result is Duplicate.
    const auto bothFail = IndicatorWizard::copyToNew(home.path() + u"/missing.txt"_s, target);
    QVERIFY(!bothFail);
    QCOMPARE(bothFail.failure().kind, Failure::Kind::Duplicate);

    const QString nowhere = home.path() + u"/none.TxtBID"_s;
    // With neither file present, the failure is Io and no empty target is left behind.
    const auto missing = IndicatorWizard::copyToNew(home.path() + u"/missing.txt"_s, nowhere);
    QVERIFY(!missing);
    QCOMPARE(missing.failure().kind, Failure::Kind::Io);
    QVERIFY(!QFile::exists(nowhere));
}

QTEST_GUILESS_MAIN(TstIndicatorWizard)
#include "tst_indicatorwizard.moc"
