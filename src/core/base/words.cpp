/*
 * Spells whole amounts in Persian words. AmountToWords picks a range, and above 999 groupsToWords
 * splits the number into three-digit groups. Each group is spelled with WordsBelowThousand and
 * followed by its scale word, and the non-empty parts are joined with kAnd.
 */
#include "core/base/words.h"

#include "core/texts/base.h"

#include <QStringView>

#include <array>
#include <cmath>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace {

// The printed tickets have always used the Arabic yeh and kaf; keep them so old
// and new tickets read the same.
constexpr std::array<QStringView, 20> kOnes = {
    u"", u"يك", u"دو", u"سه", u"چهار", u"پنج", u"شش", u"هفت", u"هشت", u"نه",
    u"ده", u"يازده", u"دوازده", u"سيزده", u"چهارده", u"پانزده", u"شانزده", u"هفده",
    u"هيجده", u"نوزده"};

// The blank before پنجاه is part of the ticket wording and stays.
constexpr std::array<QStringView, 10> kTens = {
    u"", u"ده", u"بيست", u"سي", u"چهل", u" پنجاه", u"شصت", u"هفتاد", u"هشتاد", u"نود"};

constexpr std::array<QStringView, 10> kHundreds = {
    u"", u"يكصد", u"دويست", u"سيصد", u"چهارصد", u"پانصد", u"ششصد", u"هفتصد", u"هشتصد",
    u"نهصد"};

// Scale of each three-digit group, units first.
constexpr std::array<QStringView, 4> kScales = {u"", u" هزار", u" ميليون", u" ميليارد"};

constexpr QStringView kAnd = u" و ";

// kAnd goes only between parts, never before the first.
QString joinedWithAnd(std::initializer_list<QStringView> parts)
{
    QString text;
    for (const QStringView part : parts) {
        if (!text.isEmpty())
            text += kAnd;
        text += part;
    }
    return text;
}

bool between(double x, double low, double high)
{
    return x >= low && x <= high;
}

QString groupsToWords(double x)
{
    // The fraction is dropped here, while amounts below 1000 are rounded instead. Four groups hold
    // every amount up to 999999999999.
    auto whole = static_cast<qint64>(x);
    std::array<int16_t, kScales.size()> groups{};
    for (auto &group : groups) {
        group = static_cast<int16_t>(whole % 1000);
        whole /= 1000;
    }

    QString words;
    // Groups are read from the highest scale down and zero groups are skipped. So 1000005 gives
    // the words for 1, the million scale, kAnd, and then 5.
    for (auto i = groups.size(); i-- > 0;) {
        if (groups[i] == 0)
            continue;
        if (!words.isEmpty())
            words += kAnd;
        words += AdadBeHoroof::WordsBelowThousand(groups[i]);
        words += kScales[i];
    }
    return words;
}

} // namespace

namespace AdadBeHoroof {

QString WordsBelowThousand(int16_t n)
{
    if (n < 0 || n > 999)
        return {};
    const int hundreds = n / 100;
    const int rest = n % 100;
    const int units = n % 10;

    // Remainders below 20 have their own words in kOnes, so 312 is spelled as kHundreds[3] and
    // kOnes[12].
    if (rest < 20) {
        if (hundreds == 0)
            return kOnes[rest].toString();
        if (rest == 0)
            return kHundreds[hundreds].toString();
        return joinedWithAnd({kHundreds[hundreds], kOnes[rest]});
    }

    // 345 gives tens 4 and units 5, and is spelled as kHundreds[3], kTens[4], kOnes[5].
    const int tens = (rest - units) / 10;
    if (hundreds == 0 && units == 0)
        return kTens[tens].toString();
    if (hundreds == 0)
        return joinedWithAnd({kTens[tens], kOnes[units]});
    if (units == 0)
        return joinedWithAnd({kHundreds[hundreds], kTens[tens]});
    return joinedWithAnd({kHundreds[hundreds], kTens[tens], kOnes[units]});
}

QString AmountToWords(double x)
{
    if (x == 0)
        return u"صفر"_s;
    if (between(x, 1, 999))
        return WordsBelowThousand(static_cast<int16_t>(std::round(x)));
    // The gaps between these ranges (999999.5, say) are left without words on purpose.
    if (between(x, 1000, 999999) || between(x, 1000000, 999999999)
        || between(x, 1000000000, 999999999999))
        return groupsToWords(x);
    // Whatever is left falls to the empty text: 0.4, a negative amount, or 999.6, since the ranges
    // are tested before rounding.
    if (x > 999999999999)
        return Texts::Base::NumberOutOfRange.str();
    return {};
}

} // namespace AdadBeHoroof
