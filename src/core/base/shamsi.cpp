/*
 * Converts Gregorian dates to Solar Hijri date numbers, turns those numbers into text and checks
 * them. For years inside the break table, yearInfo counts leap years up to a year and compares
 * them with the Gregorian count to find the March day of Nowruz, from which ShamsiFromDate counts
 * days. Outside the table, Qt's Jalali calendar is used instead. ShamsiMonthLength chooses between
 * the two the same way, so conversion and validation agree on the length of month 12.
 */
#include "core/base/shamsi.h"

#include "core/base/numberfilter.h"

#include <QCalendar>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Qt's Jalali calendar follows the 2820-year rule, which drifts from the official
// astronomical calendar (from 1436/1437 on). Borkowski's break-year arithmetic
// matches the official calendar, so it is used wherever its table reaches.
constexpr std::array<int, 20> kBreaks = {
    -61, 9, 38, 199, 426, 686, 756, 818, 1111, 1181, 1210,
    1635, 2060, 2097, 2192, 2262, 2324, 2394, 2456, 3178};

// Years from 1 up to, but not including, the last break; yearInfo can only place a year that lies
// inside one of the table's periods.
bool inBreakTable(int year)
{
    return year >= 1 && year < kBreaks.back();
}

struct YearInfo
{
    bool leap;
    int nowruzDayOfMarch; // Gregorian March day of 1 Farvardin, in year + 621
};

YearInfo yearInfo(int year)
{
    // Walks the break periods, adding the leaps of each whole period passed (eight per 33 years
    // plus one per four years of the remainder) until it reaches the period that holds year. jump
    // is left as that period's length and n as the year's place in it.
    int leapCount = -14;
    int previousBreak = kBreaks.front();
    int jump = 0;
    for (std::size_t i = 1; i < kBreaks.size(); ++i) {
        const int nextBreak = kBreaks[i];
        jump = nextBreak - previousBreak;
        if (year < nextBreak)
            break;
        leapCount += jump / 33 * 8 + (jump % 33) / 4;
        previousBreak = nextBreak;
    }
    int n = year - previousBreak;
    leapCount += n / 33 * 8 + (n % 33 + 3) / 4;
    if (jump % 33 == 4 && jump - n == 4)
        ++leapCount;

    const int gregorianYear = year + 621;
    const int gregorianLeapCount = gregorianYear / 4
            - (gregorianYear / 100 + 1) * 3 / 4 - 150;

    // In the last five years of a period, n is re-counted from the period's end plus whole 33-year
    // cycles, and the phase below follows that shift. A phase of 0 marks a leap year.
    if (jump - n < 6)
        n = n - jump + (jump + 4) / 33 * 33;
    const int leapPhase = ((n + 1) % 33 - 1) % 4;
    return {leapPhase == 0, 20 + leapCount - gregorianLeapCount};
}

QDate nowruz(int year)
{
    return QDate(year + 621, 3, yearInfo(year).nowruzDayOfMarch);
}

QCalendar jalali()
{
    return QCalendar(QCalendar::System::Jalali);
}

} // namespace

namespace ShamsiFuction {

int32_t ShamsiToday()
{
    return ShamsiFromDate(QDate::currentDate());
}

QString ShamsiTodayText()
{
    return ShamsiText(ShamsiToday());
}

int32_t ShamsiFromDate(const QDate &gregorian)
{
    if (!gregorian.isValid())
        return 0;

    int year = gregorian.year() - 621;
    int month = 0;
    int day = 0;
    // Both years must be in the table, because a date before this year's Nowruz belongs to the
    // year before.
    if (inBreakTable(year) && inBreakTable(year - 1)) {
        QDate start = nowruz(year);
        if (gregorian < start) {
            --year;
            start = nowruz(year);
        }
        const auto dayOfYear = static_cast<int>(start.daysTo(gregorian));
        // The first six months have 31 days and the rest have 30. Day 40 of the year gives 2/10,
        // and day 200 gives month 7 + 14/30 = 7, day 1 + 14 = 15.
        if (dayOfYear < 6 * 31) {
            month = 1 + dayOfYear / 31;
            day = 1 + dayOfYear % 31;
        } else {
            month = 7 + (dayOfYear - 6 * 31) / 30;
            day = 1 + (dayOfYear - 6 * 31) % 30;
        }
    } else {
        const QCalendar::YearMonthDay parts = jalali().partsFromDate(gregorian);
        // 0 stands for no date, both for an invalid Gregorian date and for a failed conversion.
        if (!parts.isValid())
            return 0;
        year = parts.year;
        month = parts.month;
        day = parts.day;
    }
    // For 1403, 10, 12 this gives 14031012; the year is cut to four digits.
    return (year % 10000) * 10000 + month * 100 + day;
}

QString ShamsiText(int32_t n)
{
    // Only month and day are padded: 14030105 gives 1403/01/05.
    return u"%1/%2/%3"_s.arg(ShamsiYearOf(n))
            .arg(ShamsiMonthOf(n), 2, 10, QLatin1Char('0'))
            .arg(ShamsiDayOf(n), 2, 10, QLatin1Char('0'));
}

bool IsValidShamsiDate(int32_t n)
{
    if (n < 100101 || n > 99999999)
        return false;
    const uint8_t month = ShamsiMonthOf(n);
    const uint8_t day = ShamsiDayOf(n);
    if (month == 0 || month > 12 || day == 0)
        return false;
    return day <= ShamsiMonthLength(ShamsiYearOf(n), month);
}

int16_t ShamsiYearOf(int32_t n)
{
    return static_cast<int16_t>(n / 10000);
}

uint8_t ShamsiMonthOf(int32_t n)
{
    return static_cast<uint8_t>((n % 10000) / 100);
}

uint8_t ShamsiDayOf(int32_t n)
{
    return static_cast<uint8_t>(n % 100);
}

uint8_t ShamsiMonthLength(int32_t year, uint8_t month)
{
    if (month < 1 || month > 12)
        return 0;
    if (month <= 6)
        return 31;
    if (month <= 11)
        return 30;
    // Month 12 is the only month whose length varies; the same source as in ShamsiFromDate decides
    // it, the break table first.
    if (inBreakTable(year))
        return yearInfo(year).leap ? 30 : 29;
    return static_cast<uint8_t>(jalali().daysInMonth(month, year));
}

int32_t ShamsiNumberFromMaskedText(const QString &text)
{
    const QString digits = text.mid(0, 4) + text.mid(5, 2) + text.mid(8, 2);
    const double value = NumberFilter::NumericValue(digits);
    // Clamped so that any reading, however large or negative, fits the date-number range.
    return static_cast<int32_t>(std::clamp(value, 0.0, 99999999.0));
}

} // namespace ShamsiFuction

namespace ShamsiFuction {

std::optional<int32_t> CompleteShamsiNumber(const QString &maskedText)
{
    const QString digits = maskedText.mid(0, 4) + maskedText.mid(5, 2) + maskedText.mid(8, 2);
    // Eight ASCII digits give at most 99999999, which toInt reads without overflow.
    if (digits.size() != 8 || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return digits.toInt();
}

} // namespace ShamsiFuction
