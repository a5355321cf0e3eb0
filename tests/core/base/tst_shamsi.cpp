/*
 * Checks the Shamsi date helpers, which pack a date into one int as year × 10000 + month × 100 +
 * day. Conversion from QDate is checked against fixed dates around Nowruz and leap days, and then
 * against Qt's Jalali calendar day by day for 1279–1435. The other slots cover month lengths,
 * validity ranges, slash-separated text and reading a partly typed masked field.
 */
#include "core/base/shamsi.h"

#include <QCalendar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace ShamsiFuction;

class TestShamsi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromDate_data();
    void fromDate();
    void agreesWithQtBefore1436();
    void today();
    void parts();
    void monthLength_data();
    void monthLength();
    void isValid_data();
    void isValid();
    void text_data();
    void text();
    void maskedText_data();
    void maskedText();
};

// Expected values are packed: for example 14021011 is 1402/10/11. An invalid QDate gives 0.
void TestShamsi::fromDate_data()
{
    QTest::addColumn<QDate>("gregorian");
    QTest::addColumn<int>("shamsi");

    QTest::newRow("first of Mehr") << QDate(2023, 9, 23) << 14020701;
    QTest::newRow("new Gregorian year") << QDate(2024, 1, 1) << 14021011;
    QTest::newRow("Gregorian leap day") << QDate(2024, 2, 29) << 14021210;
    QTest::newRow("last day of 1402") << QDate(2024, 3, 19) << 14021229;
    QTest::newRow("Nowruz 1403") << QDate(2024, 3, 20) << 14030101;
    QTest::newRow("end of 2024") << QDate(2024, 12, 31) << 14031011;
    QTest::newRow("start of 2025") << QDate(2025, 1, 1) << 14031012;
    QTest::newRow("Esfand 30 of leap 1403") << QDate(2025, 3, 20) << 14031230;
    QTest::newRow("Nowruz 1404") << QDate(2025, 3, 21) << 14040101;
    QTest::newRow("last day of 1404") << QDate(2026, 3, 20) << 14041229;
    QTest::newRow("last day of 1407") << QDate(2029, 3, 19) << 14071229;
    // Because 1407 is not leap, Nowruz 1408 falls on 20 March, a day earlier than Nowruz 1409 on
    // 21 March.
    QTest::newRow("Nowruz 1408, 1407 not leap") << QDate(2029, 3, 20) << 14080101;
    QTest::newRow("Esfand 30 of leap 1408") << QDate(2030, 3, 20) << 14081230;
    QTest::newRow("Nowruz 1409") << QDate(2030, 3, 21) << 14090101;
    // Here Qt's 2820-year rule goes wrong: officially 1436 is leap, 1437 is not.
    QTest::newRow("Esfand 30 of leap 1436") << QDate(2058, 3, 20) << 14361230;
    // Nowruz 1437 coming the day after Esfand 30 confirms that 1436 has a 30-day Esfand.
    QTest::newRow("Nowruz 1437") << QDate(2058, 3, 21) << 14370101;
    QTest::newRow("last day of 1437") << QDate(2059, 3, 20) << 14371229;
    QTest::newRow("Nowruz 1438") << QDate(2059, 3, 21) << 14380101;
    // An invalid QDate has no Shamsi value, so 0 stands for "no date".
    QTest::newRow("invalid date") << QDate() << 0;
}

void TestShamsi::fromDate()
{
    QFETCH(QDate, gregorian);
    QFETCH(int, shamsi);
    QCOMPARE(ShamsiFromDate(gregorian), shamsi);
}

// An independent check of the calendar arithmetic: Qt's Jalali calendar is
// official for these years, so every day must convert the same.
void TestShamsi::agreesWithQtBefore1436()
{
    // dateFromParts reads its parts as Jalali dates, so the loop walks every day from 1279/01/01
    // through 1435/12/29. QFAIL stops at the first mismatch and names that day in ISO form.
    const QCalendar jalali(QCalendar::System::Jalali);
    const QDate last = jalali.dateFromParts(1435, 12, 29);
    for (QDate day = jalali.dateFromParts(1279, 1, 1); day <= last; day = day.addDays(1)) {
        const QCalendar::YearMonthDay parts = jalali.partsFromDate(day);
        const int expected = parts.year * 10000 + parts.month * 100 + parts.day;
        if (ShamsiFromDate(day) != expected)
            QFAIL(qPrintable(day.toString(Qt::ISODate)));
    }
    // Comparing Esfand lengths year by year checks the leap-year table directly, apart from the
    // day conversion.
    for (int year = 1279; year <= 1435; ++year)
        QCOMPARE(ShamsiMonthLength(year, 12), jalali.daysInMonth(12, year));
}

void TestShamsi::today()
{
    // The date is read before and after the calls, so a midnight passing between them is caught
    // and the test skips instead of failing.
    const QDate before = QDate::currentDate();
    const int32_t today = ShamsiToday();
    const QString text = ShamsiTodayText();
    if (QDate::currentDate() != before)
        QSKIP("The date changed during the test");
    QCOMPARE(today, ShamsiFromDate(before));
    QCOMPARE(text, ShamsiText(today));
}

void TestShamsi::parts()
{
    // The part accessors split the packed form: 14031012 gives year 1403, month 10 and day 12.
    QCOMPARE(ShamsiYearOf(14031012), int16_t(1403));
    QCOMPARE(ShamsiMonthOf(14031012), uint8_t(10));
    QCOMPARE(ShamsiDayOf(14031012), uint8_t(12));
}

// Shahrivar (6) has 31 days, while Mehr (7) and Bahman (11) have 30. Esfand has 29 days, or 30 in
// a leap year.
void TestShamsi::monthLength_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");

    QTest::newRow("1403 Esfand, leap") << 1403 << 12 << 30;
    QTest::newRow("1404 Esfand") << 1404 << 12 << 29;
    QTest::newRow("1407 Esfand") << 1407 << 12 << 29;
    QTest::newRow("1408 Esfand, leap") << 1408 << 12 << 30;
    QTest::newRow("1436 Esfand, leap") << 1436 << 12 << 30;
    QTest::newRow("1437 Esfand") << 1437 << 12 << 29;
    QTest::newRow("Shahrivar") << 1402 << 6 << 31;
    QTest::newRow("Mehr") << 1402 << 7 << 30;
    QTest::newRow("Bahman") << 1402 << 11 << 30;
    // A month outside 1–12 gives length 0 rather than a guess.
    QTest::newRow("month 13") << 1404 << 13 << 0;
    QTest::newRow("month 0") << 1404 << 0 << 0;
}

void TestShamsi::monthLength()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, days);
    QCOMPARE(int(ShamsiMonthLength(year, uint8_t(month))), days);
}

// The valid span runs from 100101 (year 10, 1 Farvardin) to 99991229. Day 0, month 0, month 13,
// negatives and nine-digit values are all rejected.
void TestShamsi::isValid_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("valid");

    QTest::newRow("Esfand 30, leap 1403") << 14031230 << true;
    QTest::newRow("Esfand 30, 1402") << 14021230 << false;
    QTest::newRow("Esfand 30, 1407") << 14071230 << false;
    QTest::newRow("Esfand 30, leap 1408") << 14081230 << true;
    QTest::newRow("Shahrivar 31") << 14020631 << true;
    QTest::newRow("Mehr 31") << 14020731 << false;
    QTest::newRow("month 13") << 14021300 << false;
    QTest::newRow("day 0") << 14020100 << false;
    QTest::newRow("month 0") << 14020001 << false;
    QTest::newRow("below the first date") << 100100 << false;
    QTest::newRow("first date") << 100101 << true;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -14030101 << false;
    QTest::newRow("last date") << 99991229 << true;
    QTest::newRow("nine digits") << 100000101 << false;
}

void TestShamsi::isValid()
{
    QFETCH(int, n);
    QFETCH(bool, valid);
    QCOMPARE(IsValidShamsiDate(n), valid);
}

void TestShamsi::text_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");

    QTest::newRow("padded month and day") << 14030105 << u"1403/01/05"_s;
    QTest::newRow("two-digit month and day") << 14020701 << u"1402/07/01"_s;
    // Month and day are padded to two digits, but the year is not: 100101 gives "10/01/01".
    QTest::newRow("short year unpadded") << 100101 << u"10/01/01"_s;
}

void TestShamsi::text()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(ShamsiText(n), text);
}

void TestShamsi::maskedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");

    QTest::newRow("full date") << u"1403/01/05"_s << 14030105;
    // Digits are read up to the end of the text or the first placeholder, with slashes skipped, so
    // a partly typed "1403/0" gives 14030, not a full date.
    QTest::newRow("partly typed") << u"1403/0"_s << 14030;
    QTest::newRow("placeholders stop reading") << u"1403/0_/__"_s << 14030;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("only placeholders") << u"____/__/__"_s << 0;
    // A negative reading is clamped to 0, the same value as an empty field.
    QTest::newRow("negative clamps to 0") << u"-403/01/05"_s << 0;
}

void TestShamsi::maskedText()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QCOMPARE(ShamsiNumberFromMaskedText(text), n);
}

QTEST_APPLESS_MAIN(TestShamsi)
#include "tst_shamsi.moc"
