/*
 * Checks NumberFilter's key filter, its text-to-double reader and its whole-number conversion.
 * Each `_data` slot builds a table, and the slot of the same name fetches one row at a time and
 * compares the result. The tables pin the edge behaviour: which keys pass, where reading stops,
 * how halves round and where values are capped.
 */
#include "core/base/numberfilter.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace NumberFilter;

class TestNumberFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void digitsOnly_data();
    void digitsOnly();
    void numericValue_data();
    void numericValue();
    void wholeNumber_data();
    void wholeNumber();
};

// Keys are stored as int and narrowed to int16_t in digitsOnly(). A result of 0 means the key is
// rejected. The control codes for backspace, tab, enter and ctrl+Z come back unchanged, while
// escape is rejected like any other non-digit.
void TestNumberFilter::digitsOnly_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");

    QTest::newRow("digit 7") << int('7') << int('7');
    QTest::newRow("digit 0") << int('0') << int('0');
    QTest::newRow("digit 9") << int('9') << int('9');
    QTest::newRow("backspace") << 8 << 8;
    QTest::newRow("tab") << 9 << 9;
    QTest::newRow("enter") << 13 << 13;
    QTest::newRow("ctrl+Z") << 26 << 26;
    QTest::newRow("escape") << 27 << 0;
    QTest::newRow("a") << int('a') << 0;
    QTest::newRow("A") << int('A') << 0;
    QTest::newRow("point") << int('.') << 0;
    QTest::newRow("minus") << int('-') << 0;
    QTest::newRow("blank") << int(' ') << 0;
    QTest::newRow("slash") << int('/') << 0;
    QTest::newRow("colon") << int(':') << 0;
    // Digits of Persian and Arabic keyboard layouts are the digits they stand for.
    QTest::newRow("Persian digit 5") << 0x06F5 << int('5');
    // Persian and Arabic-Indic digits are mapped to the ASCII digit of the same value, not passed
    // through.
    QTest::newRow("Persian digit 0") << 0x06F0 << int('0');
    QTest::newRow("Persian digit 9") << 0x06F9 << int('9');
    QTest::newRow("Arabic-Indic digit 0") << 0x0660 << int('0');
    QTest::newRow("Arabic-Indic digit 9") << 0x0669 << int('9');
    // These boundary rows sit one code point outside each digit range, so an off-by-one in either
    // range check fails here.
    QTest::newRow("before the Persian digits") << 0x06EF << 0;
    QTest::newRow("after the Persian digits") << 0x06FA << 0;
    QTest::newRow("before the Arabic-Indic digits") << 0x065F << 0;
    QTest::newRow("Arabic percent sign") << 0x066A << 0;
    // Its upper-case form is U+A77D, past the int16_t range.
    QTest::newRow("U+1D79") << 0x1D79 << 0;
}

void TestNumberFilter::digitsOnly()
{
    QFETCH(int, key);
    QFETCH(int, result);
    // Every key in the table fits in int16_t (0x06F9 is 1785), so the cast keeps each value
    // exactly.
    QCOMPARE(int(DigitsOnly(int16_t(key))), result);
}

// Reading stops at the first character that cannot continue a number and returns what was read so
// far. Blanks, tabs, CR and LF are skipped anywhere, even after the sign. Text with no readable
// number gives 0.
void TestNumberFilter::numericValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("letters") << u"abc"_s << 0.0;
    QTest::newRow("leading zeros") << u"0042"_s << 42.0;
    QTest::newRow("blanks inside") << u"  12 340"_s << 12340.0;
    QTest::newRow("negative with zeros") << u"-00020"_s << -20.0;
    QTest::newRow("all zeros") << u"000000"_s << 0.0;
    QTest::newRow("plus sign") << u"+1250"_s << 1250.0;
    QTest::newRow("unit after number") << u"12.5kg"_s << 12.5;
    QTest::newRow("second point stops") << u"1.2.3"_s << 1.2;
    QTest::newRow("exponent") << u"1e3"_s << 1000.0;
    // D works as an exponent letter like E: "25D2" is 25 × 10² = 2500.
    QTest::newRow("upper-case D exponent") << u"25D2"_s << 2500.0;
    QTest::newRow("negative exponent") << u"5e-1"_s << 0.5;
    // An exponent letter with no digits after it is ignored, so "1e" and "1e+x" both stay at 1.
    QTest::newRow("exponent without digits") << u"1e"_s << 1.0;
    QTest::newRow("exponent sign without digits") << u"1e+x"_s << 1.0;
    QTest::newRow("letters stop reading") << u"12abc34"_s << 12.0;
    QTest::newRow("tab and line feed") << u"\t\n7"_s << 7.0;
    // CR and LF are skipped like blanks, so the digits on both sides join: "1\r\n2" reads 12.
    QTest::newRow("carriage return") << u"1\r\n2"_s << 12.0;
    QTest::newRow("blank after sign") << u"- 5"_s << -5.0;
    // A second sign ends reading before any digit is seen, so the value is 0, not 5 or -5.
    QTest::newRow("second sign stops") << u"--5"_s << 0.0;
    QTest::newRow("point alone") << u"."_s << 0.0;
    QTest::newRow("sign alone") << u"-"_s << 0.0;
    QTest::newRow("leading point") << u".5"_s << 0.5;
    QTest::newRow("trailing point") << u"7."_s << 7.0;
    // Only '.' is a decimal point: at the comma, "1,5" stops with 1.
    QTest::newRow("comma is not a point") << u"1,5"_s << 1.0;
    QTest::newRow("date text") << u"1403/01/05"_s << 1403.0;
    // Unlike DigitsOnly, the text reader accepts only ASCII digits, so Persian digits give 0.
    QTest::newRow("Persian digits") << u"۱۲"_s << 0.0;
}

void TestNumberFilter::numericValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(NumericValue(text), value);
}

void TestNumberFilter::wholeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("dropped");
    QTest::addColumn<qint64>("rounded");
    QTest::newRow("digits") << u"0042"_s << qint64(42) << qint64(42);
    QTest::newRow("eleven-digit mobile") << u"09121234567"_s << qint64(9121234567) << qint64(9121234567);
    QTest::newRow("fraction below a half") << u"41.4"_s << qint64(41) << qint64(41);
    QTest::newRow("a half") << u"41.5"_s << qint64(41) << qint64(42);
    QTest::newRow("negative half") << u"-2.5"_s << qint64(-2) << qint64(-3);
    QTest::newRow("a fraction of zero") << u"0.6"_s << qint64(0) << qint64(1);
    QTest::newRow("not a number") << u"خطا"_s << qint64(0) << qint64(0);
    QTest::newRow("capped") << u"1e30"_s << qint64(999999999999999) << qint64(999999999999999);
    QTest::newRow("capped below") << u"-1e30"_s << qint64(-999999999999999) << qint64(-999999999999999);
    // Twenty nines exceed the qint64 range (about 9.22e18), yet the result is still the
    // fifteen-nine cap rather than an overflowed value.
    QTest::newRow("past 2^63") << u"99999999999999999999"_s << qint64(999999999999999) << qint64(999999999999999);
}

void TestNumberFilter::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(qint64, dropped);
    QFETCH(qint64, rounded);
    // A call without a mode must match Fraction::Dropped.
    QCOMPARE(NumberFilter::wholeNumber(text), dropped);
    QCOMPARE(NumberFilter::wholeNumber(text, Fraction::Dropped), dropped);
    QCOMPARE(NumberFilter::wholeNumber(text, Fraction::Rounded), rounded);
}

QTEST_APPLESS_MAIN(TestNumberFilter)
#include "tst_numberfilter.moc"
