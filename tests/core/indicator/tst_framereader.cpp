#include "core/indicator/framereader.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// This is needed so FrameRule can be a QTest column in startAndSignBit_data.
Q_DECLARE_METATYPE(FrameRule)

namespace {

// This marker stands in the outcome list for a Skipped result, which has no weight text of its
// own.
const QString Skipped = u"<skipped>"_s;

// Feeds stream one character at a time; lists every frame's outcome.
QStringList feedAll(QString &buffer, const QString &stream, const FrameRule &rule)
{
    QStringList outcomes;
    for (const QChar c : stream) {
        const FrameResult r = FrameReader::feed(buffer, c, rule);
        // A None result, meaning the frame is still open, adds nothing to the list.
        if (r.kind == FrameResult::Kind::Skipped)
            outcomes << Skipped;
        else if (r.kind != FrameResult::Kind::None)
            outcomes << r.weightText;
        // When the plain printing of the value differs from the weight text, an extra entry is
        // added, so any row where the two disagree fails its comparison.
        if (r.kind == FrameResult::Kind::Weight && FrameReader::plainNumber(r.value) != r.weightText)
            outcomes << u"<value %1>"_s.arg(r.value);
    }
    return outcomes;
}

} // namespace

class TestFrameReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frames_data();
    void frames();
    void startAndSignBit_data();
    void startAndSignBit();
    void cap_data();
    void cap();
    void rawFrame();
    void fieldValueMatchesAFullParse();
};

// The first five columns are the first five FrameRule fields in order. Positions count from 1:
// with start 2 and length 6, "+001250\r" yields "001250", so 1250.
void TestFrameReader::frames_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("reverse");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QString>("bufferAfter");

    const QString fail = FrameReader::failureText();
    // The failure text is pinned to a fixed string here, so every row that expects `fail` also
    // checks its wording.
    QCOMPARE(fail, u"\u062E\u0637\u0627"_s);

    // The weight field and how it is written.
    QTest::newRow("plus and six digits") << 2 << 6 << 13 << 0 << 0 << u"+001250\r"_s << QStringList{u"1250"_s} << QString();
    QTest::newRow("blanks inside the field") << 2 << 8 << 13 << 0 << 0 << u"+  12 340\r"_s << QStringList{u"12340"_s} << QString();
    QTest::newRow("negative") << 2 << 6 << 13 << 0 << 0 << u"x-00020\r"_s << QStringList{u"-20"_s} << QString();
    QTest::newRow("all zeros") << 2 << 6 << 13 << 0 << 0 << u"+000000\r"_s << QStringList{u"0"_s} << QString();
    // Minus zero is reported as "0", without a sign.
    QTest::newRow("minus zero") << 2 << 6 << 13 << 0 << 0 << u"x-00000\r"_s << QStringList{u"0"_s} << QString();
    QTest::newRow("fraction") << 2 << 6 << 13 << 0 << 0 << u"+012.50\r"_s << QStringList{u"12.5"_s} << QString();
    // Anything but a number in the field means the profile cuts the wrong characters.
    QTest::newRow("exponent") << 2 << 6 << 13 << 0 << 0 << u"+1e+21\r"_s << QStringList{fail} << QString();
    // Unlike NumericValue, a field accepts no exponent, letters, unit, second sign or second
    // point: each of these rows fails.
    QTest::newRow("letters only") << 2 << 6 << 13 << 0 << 0 << u"+ERROR!\r"_s << QStringList{fail} << QString();
    QTest::newRow("unit inside the field") << 1 << 8 << 13 << 0 << 0 << u"+1250kg\r"_s << QStringList{fail} << QString();
    QTest::newRow("second sign") << 1 << 8 << 13 << 0 << 0 << u"+-1250\r"_s << QStringList{fail} << QString();
    QTest::newRow("sign alone") << 1 << 8 << 13 << 0 << 0 << u"-\r"_s << QStringList{fail} << QString();
    QTest::newRow("two points") << 1 << 8 << 13 << 0 << 0 << u"1.2.5\r"_s << QStringList{fail} << QString();

    // Where the field lies.
    QTest::newRow("length 0") << 2 << 0 << 13 << 0 << 0 << u"+001250\r+000480\r"_s << QStringList{fail, fail} << QString();
    // With length 0, or a start past the frame, every frame fails; the frames are still taken off
    // the buffer.
    QTest::newRow("start beyond the frame") << 20 << 6 << 13 << 0 << 0 << u"+001250\r"_s << QStringList{fail} << QString();
    // When the frame ends before the field does, only what is there is read: "+12\r" gives 12.
    QTest::newRow("field cut short by the frame") << 2 << 6 << 13 << 0 << 0 << u"+12\r"_s << QStringList{u"12"_s} << QString();
    QTest::newRow("end character alone") << 2 << 6 << 13 << 0 << 0 << u"\r"_s << QStringList{fail} << QString();
    QTest::newRow("back to back") << 2 << 6 << 13 << 0 << 0 << u"+001250\r+000480\r"_s
                                  << QStringList{u"1250"_s, u"480"_s} << QString();
    // Characters after the last end code stay in the buffer for the next feed.
    QTest::newRow("frame not yet ended") << 2 << 6 << 13 << 0 << 0 << u"+001250\r+0004"_s
                                         << QStringList{u"1250"_s} << u"+0004"_s;
    // End codes 0 and 255 are the two ends of the uint8_t range, and both work as terminators.
    QTest::newRow("end code 0") << 2 << 6 << 0 << 0 << 0 << u"+001250\0"_s << QStringList{u"1250"_s} << QString();
    QTest::newRow("end code 255") << 2 << 6 << 255 << 0 << 0 << u"+001250\u00FF"_s << QStringList{u"1250"_s} << QString();

    // Start 0 cannot be cut: the frame stays and the next one joins it.
    QTest::newRow("start 0") << 0 << 6 << 13 << 0 << 0 << u"+001250\r"_s << QStringList{fail} << u"+001250\r"_s;
    // Nothing is removed with start 0, so each new frame is appended and fails together with the
    // old ones.
    QTest::newRow("start 0, two frames") << 0 << 6 << 13 << 0 << 0 << u"+001250\r+000480\r"_s
                                         << QStringList{fail, fail} << u"+001250\r+000480\r"_s;
    QTest::newRow("start 0, reversed") << 0 << 7 << 61 << 0 << 21 << u"0521000="_s << QStringList{fail} << u"0521000="_s;

    // Minimum length: fewer than minimum - 2 characters, end included, are dropped.
    QTest::newRow("minimum, 7 characters") << 2 << 6 << 13 << 10 << 0 << u"+01250\r"_s << QStringList{Skipped} << QString();
    // With minimum 10, frames shorter than 10 − 2 = 8 characters are skipped. "+01250\r" has 7 and
    // is skipped, while "+001250\r" has 8 and is read.
    QTest::newRow("minimum, 8 characters") << 2 << 6 << 13 << 10 << 0 << u"+001250\r"_s << QStringList{u"1250"_s} << QString();
    QTest::newRow("minimum, dropped then read") << 2 << 6 << 13 << 10 << 0 << u"+1250\r+001250\r"_s
                                                << QStringList{Skipped, u"1250"_s} << QString();
    // Minimum 1 makes no frame short enough to skip, so the lone end code is read and fails.
    QTest::newRow("minimum 1, end alone") << 2 << 6 << 13 << 1 << 0 << u"\r"_s << QStringList{fail} << QString();
    // The minimum check comes before the start-0 rule, so a short frame is skipped and taken off
    // the buffer even with start 0.
    QTest::newRow("minimum before start 0") << 0 << 6 << 13 << 10 << 0 << u"+1250\r"_s << QStringList{Skipped} << QString();

    // Reversal: the next frame's "=" ends this one.
    QTest::newRow("reversed frames") << 2 << 7 << 61 << 10 << 21 << u"=0521000=0521000="_s
                                     << QStringList{Skipped, u"1250"_s, u"1250"_s} << QString();
    // With reverse 21 each frame is read backwards: "0521000=" becomes "=0001250", and start 2
    // length 7 gives 1250. In "reversed frames" the first lone "=" has 1 character and is skipped.
    // Here "02-=" becomes "=-20", which gives -20.
    QTest::newRow("reversed, negative") << 2 << 7 << 61 << 0 << 21 << u"02-="_s << QStringList{u"-20"_s} << QString();
    // Any other reverse value leaves frames as they came. The lone "=" fails, and "0521000="
    // yields the field "521000=", which fails too.
    QTest::newRow("flag other than 21") << 2 << 7 << 61 << 0 << 1 << u"=0521000="_s
                                        << QStringList{fail, fail} << QString();
}

void TestFrameReader::frames()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, end);
    QFETCH(int, minimum);
    QFETCH(int, reverse);
    QFETCH(QString, stream);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, bufferAfter);

    // Only five FrameRule fields are given here; the rest take their defaults.
    const FrameRule rule{uint8_t(start), uint8_t(length), uint8_t(end), uint8_t(minimum), uint8_t(reverse)};
    QString buffer;
    QCOMPARE(feedAll(buffer, stream, rule), outcomes);
    QCOMPARE(buffer, bufferAfter);
}

void TestFrameReader::startAndSignBit_data()
{
    QTest::addColumn<FrameRule>("rule");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QString>("bufferAfter");

    // In this rule, after the first five fields, come the start code (STX = 2), the position of
    // the sign byte (2, right after STX) and the mask of its sign bit (0x02).
    const QString fail = FrameReader::failureText();
    // STX, a status byte whose bit 1 is the sign, four digits, CR.
    const FrameRule status{3, 4, 13, 0, 0, 2, 2, 0x02};

    QTest::newRow("sign bit clear") << status << u"\x02" "\x20" "0380\r"_s << QStringList{u"380"_s} << QString();
    QTest::newRow("sign bit set") << status << u"\x02" "\x22" "0380\r"_s << QStringList{u"-380"_s} << QString();
    // 0x3D has bit 1 clear (0x3D & 0x02 is 0), so the other set bits do not make the weight
    // negative.
    QTest::newRow("other bits set") << status << u"\x02" "\x3D" "0380\r"_s << QStringList{u"380"_s} << QString();
    // A set sign bit on zero still prints "0", as minus zero does.
    QTest::newRow("zero with the sign bit") << status << u"\x02" "\x22" "0000\r"_s << QStringList{u"0"_s} << QString();
    // The sign bit does not flip a sign already in the field: it stays -380.
    QTest::newRow("sign in the field and the bit") << status << u"\x02" "\x22" "-380\r"_s << QStringList{u"-380"_s}
                                                   << QString();
    // A sign byte at position 9 lies outside a five-character frame, so the whole frame fails.
    QTest::newRow("sign byte beyond the frame") << FrameRule{1, 4, 13, 0, 0, 0, 9, 0x02} << u"0380\r"_s
                                                << QStringList{fail} << QString();

    // What comes before the start character is dropped: a checksum byte after CR,
    // a frame the port opened into.
    QTest::newRow("byte before the start") << status << u"\x02" "\x20" "0380\r" "Z" "\x02" "\x22" "0040\r"_s
                                           << QStringList{u"380"_s, u"-40"_s} << QString();
    // The extra start code is dropped with everything before the real frame, so the field still
    // lines up and gives 40.
    QTest::newRow("checksum equal to the start") << status << u"\x02" "\x20" "0380\r" "\x02" "\x02" "\x20" "0040\r"_s
                                                 << QStringList{u"380"_s, u"40"_s} << QString();
    // The stray CR ends a one-character frame, which is below the minimum of 9 − 2 = 7 and so is
    // skipped.
    QTest::newRow("checksum equal to the end, too short")
        << FrameRule{3, 4, 13, 9, 0, 2, 2, 0x02} << u"\x02" "\x20" "0380\r" "\r" "\x02" "\x20" "0040\r"_s
        << QStringList{u"380"_s, Skipped, u"40"_s} << QString();
    // A frame without the start code fails rather than being read from its first character.
    QTest::newRow("no start character") << status << u"\x20" "0380\r"_s << QStringList{fail} << QString();
    // The "xx" before the next start code is discarded; the buffer keeps only the open frame from
    // its start code on.
    QTest::newRow("start not yet ended") << status << u"\x02" "\x20" "0380\rxx" "\x02" "\x20" "03"_s
                                         << QStringList{u"380"_s} << u"\x02" "\x20" "03"_s;
    // When start and end codes are the same, the first "=" ends an empty frame that fails, and
    // then "0521000=" reads 1250.
    QTest::newRow("start code equal to end code") << FrameRule{2, 7, 61, 0, 21, 61, 0, 0} << u"=0521000="_s
                                                  << QStringList{fail, u"1250"_s} << QString();
}

// Start character and sign bit: both 0 in every frame of frames().
void TestFrameReader::startAndSignBit()
{
    QFETCH(FrameRule, rule);
    QFETCH(QString, stream);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, bufferAfter);

    QString buffer;
    QCOMPARE(feedAll(buffer, stream, rule), outcomes);
    QCOMPARE(buffer, bufferAfter);
}

// Both streams are 10000 characters long: 10000 letters that never reach an end code, and 1250 × 8
// characters of frames that start 0 cannot cut.
void TestFrameReader::cap_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("stream");

    QString letters;
    for (int i = 0; i < 10000; ++i)
        letters += QChar(u'a' + i % 26);
    QTest::newRow("end character never comes") << 2 << letters;
    QTest::newRow("every frame fails") << 0 << u"+001250\r"_s.repeated(1250);
}

void TestFrameReader::cap()
{
    QFETCH(int, start);
    QFETCH(QString, stream);

    const FrameRule rule{uint8_t(start), 6, 13, 0, 0};
    QString buffer;
    feedAll(buffer, stream, rule);
    // The buffer is cut to MaxBufferLength by keeping its newest characters, so it must equal the
    // tail of the stream.
    QCOMPARE(buffer.size(), FrameReader::MaxBufferLength);
    QCOMPARE(buffer, stream.right(FrameReader::MaxBufferLength));
}

// The frame is kept as it came off the line, whatever the profile did to cut it.
void TestFrameReader::rawFrame()
{
    // One buffer serves both frames; the first is used up when it ends, so the second starts from
    // an empty buffer.
    QString buffer;
    const FrameRule reversed{2, 7, 61, 0, 21};
    FrameResult r;
    for (const QChar c : u"0521000="_s)
        r = FrameReader::feed(buffer, c, reversed);
    QCOMPARE(r.kind, FrameResult::Kind::Weight);
    QCOMPARE(r.value, 1250.0);
    QCOMPARE(r.frame, QByteArray("0521000="));

    const FrameRule plus6{2, 6, 13, 0, 0};
    for (const QChar c : u"\u00FFabc\r"_s)
        r = FrameReader::feed(buffer, c, plus6);
    QCOMPARE(r.kind, FrameResult::Kind::Failure);
    // The frame bytes are stored one byte per character, so U+00FF comes back as the single byte
    // 0xFF.
    QCOMPARE(r.frame, QByteArray("\xFF" "abc\r"));
}

// The quick reading of a field gives the very double a full parse gives, long
// fields and fractions included.
void TestFrameReader::fieldValueMatchesAFullParse()
{
    // The fixed seed makes the 20000 random fields the same on every run.
    QRandomGenerator random(1403);
    QStringList fields{u"+.5"_s, u"-0"_s, u"0000000000000000000012"_s, u"123456789012345"_s, u"1234567890123456"_s,
                       u"99999999999999999999"_s, u"0.1"_s, u"0.3"_s, u"1234.56789"_s, u"-  38 240"_s,
                       u"0.0000000000000000000000001"_s, u"12345678901234.5"_s};
    for (int i = 0; i < 20000; ++i) {
        QString field = random.bounded(4) == 0 ? u"-"_s : QString();
        const int length = 1 + random.bounded(19);
        // The point goes before digit number `point`; since `point` can reach length + 2, some
        // fields get no point at all.
        const int point = random.bounded(length + 3);
        for (int d = 0; d < length; ++d) {
            if (d == point)
                field += u'.';
            field += QChar(u'0' + random.bounded(10));
        }
        fields << field;
    }
    for (const QString &field : std::as_const(fields)) {
        // The reference parse gets the text without blanks, while fieldValue gets the field
        // exactly as written.
        QString plain = field;
        plain.remove(u' ');
        bool ok = false;
        double expected = plain.toDouble(&ok);
        QVERIFY(ok);
        // Minus zero is turned into plus zero because the reader reports "-0" without a sign, and
        // the sign bit is compared below.
        if (expected == 0.0)
            expected = 0.0;
        const std::optional<double> value = FrameReader::fieldValue(field);
        // The values must be exactly equal, with no tolerance, and the signbit check tells 0 from
        // -0, which == alone treats as equal.
        QVERIFY2(value && *value == expected && std::signbit(*value) == std::signbit(expected),
                 qPrintable(field + u" read as "_s + QString::number(value.value_or(-1), 'g', 17)));
    }
}

QTEST_APPLESS_MAIN(TestFrameReader)
#include "tst_framereader.moc"
