/*
 * Checks the Persian spelling of amounts: AmountToWords for whole numbers below one trillion, and
 * WordsBelowThousand for each three-digit group. The table fixes exact texts, including blanks,
 * the joining "و" and the group words for thousand, million and billion. It also fixes which
 * inputs give the out-of-range text and which give an empty string.
 */
#include "core/base/words.h"
#include "core/texts/base.h"

#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace AdadBeHoroof;

class TestWords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void amount_data();
    void amount();
    void arabicLetters();
};

// Below 1000 a fraction rounds to the nearest whole number (1.4 and 998.6), while 1000.7 drops its
// fraction. The rows with an empty result fix the inputs for which the function returns an empty
// string.
void TestWords::amount_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("words");

    const QString nines = u"نهصد و نود و نه"_s;

    QTest::newRow("0") << 0.0 << u"صفر"_s;
    QTest::newRow("7") << 7.0 << u"هفت"_s;
    QTest::newRow("10") << 10.0 << u"ده"_s;
    QTest::newRow("18") << 18.0 << u"هيجده"_s;
    QTest::newRow("19") << 19.0 << u"نوزده"_s;
    QTest::newRow("20") << 20.0 << u"بيست"_s;
    QTest::newRow("25") << 25.0 << u"بيست و پنج"_s;
    // The word for fifty keeps a leading blank of its own, so 50 alone starts with a blank.
    QTest::newRow("50 keeps its blank") << 50.0 << u" پنجاه"_s;
    // The same blank follows the blank after "و", so 150 has two blanks there; the test pins this
    // exact spacing.
    QTest::newRow("150, two blanks") << 150.0 << u"يكصد و  پنجاه"_s;
    QTest::newRow("100") << 100.0 << u"يكصد"_s;
    QTest::newRow("105") << 105.0 << u"يكصد و پنج"_s;
    QTest::newRow("110") << 110.0 << u"يكصد و ده"_s;
    QTest::newRow("999") << 999.0 << nines;
    QTest::newRow("1.4 rounds down") << 1.4 << u"يك"_s;
    QTest::newRow("998.6 rounds up") << 998.6 << nines;
    QTest::newRow("1000") << 1000.0 << u"يك هزار"_s;
    QTest::newRow("1001") << 1001.0 << u"يك هزار و يك"_s;
    QTest::newRow("1000.7 drops the fraction") << 1000.7 << u"يك هزار"_s;
    QTest::newRow("25340") << 25340.0 << u"بيست و پنج هزار و سيصد و چهل"_s;
    QTest::newRow("999999") << 999999.0 << nines + u" هزار و "_s + nines;
    QTest::newRow("1000000") << 1000000.0 << u"يك ميليون"_s;
    QTest::newRow("1000500") << 1000500.0 << u"يك ميليون و پانصد"_s;
    // Groups that are zero are left out with their joining "و": 2003000 spells only two million
    // and three thousand.
    QTest::newRow("2003000") << 2003000.0 << u"دو ميليون و سه هزار"_s;
    QTest::newRow("1000000000") << 1000000000.0 << u"يك ميليارد"_s;
    QTest::newRow("1000000001") << 1000000001.0 << u"يك ميليارد و يك"_s;
    QTest::newRow("1002000000") << 1002000000.0 << u"يك ميليارد و دو ميليون"_s;
    QTest::newRow("999999999999") << 999999999999.0
                                  << nines + u" ميليارد و "_s + nines + u" ميليون و "_s
                   + nines + u" هزار و "_s + nines;

    // 10¹² and infinity both give the shared out-of-range text from Texts::Base rather than words.
    const QString outOfRange = Texts::Base::NumberOutOfRange.str();
    QTest::newRow("1000000000000") << 1000000000000.0 << outOfRange;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << outOfRange;

    // Negative numbers and NaN give an empty string, not the out-of-range text.
    QTest::newRow("-5") << -5.0 << QString();
    QTest::newRow("0.5") << 0.5 << QString();
    QTest::newRow("999.4") << 999.4 << QString();
    QTest::newRow("999.5") << 999.5 << QString();
    QTest::newRow("999999.5") << 999999.5 << QString();
    QTest::newRow("999999999.5") << 999999999.5 << QString();
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QString();
}

void TestWords::amount()
{
    QFETCH(double, x);
    QFETCH(QString, words);
    QCOMPARE(AmountToWords(x), words);
}

// Tickets use the Arabic yeh and kaf; a Persian one slipping into a table would
// print a mixed text that still looks right on screen.
void TestWords::arabicLetters()
{
    // Each n from 0 to 999 is spelled and checked against both code points.
    for (int16_t n = 0; n <= 999; ++n) {
        const QString words = WordsBelowThousand(n);
        QVERIFY2(!words.contains(QChar(0x06CC)) && !words.contains(QChar(0x06A9)),
                 qPrintable(QString::number(n)));
        // Only 0 gives an empty text, so a group of zeros adds nothing, unlike AmountToWords(0).
        QCOMPARE(words.isEmpty(), n == 0);
    }
}

QTEST_APPLESS_MAIN(TestWords)
#include "tst_words.moc"
