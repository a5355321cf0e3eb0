#include "core/base/numberfilter.h"

#include <QChar>
#include <QString>

#include <cmath>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The digit 0..9 a Persian or Arabic-Indic digit stands for, or -1. The digits of a
// Persian keyboard layout are the former; the latter come with Arabic layouts.
int localDigit(int code)
{
    if (code >= 0x06F0 && code <= 0x06F9)
        return code - 0x06F0;
    if (code >= 0x0660 && code <= 0x0669)
        return code - 0x0660;
    return -1;
}

} // namespace

namespace NumberFilter {

int16_t DigitsOnly(int16_t key)
{
    // An int, not int16_t: a few upper-case forms lie above 0x7FFF and would wrap negative.
    int code = key;
    // Codes up to 26, including zero and negative keys, come back unchanged.
    if (key > 0)
        code = QChar(static_cast<char16_t>(key)).toUpper().unicode();
    if (code <= 26)
        return key;
    if (code >= '0' && code <= '9')
        return static_cast<int16_t>(code);
    if (const int digit = localDigit(code); digit >= 0)
        return static_cast<int16_t>('0' + digit);
    return 0;
}

QString asciiDigits(QString text)
{
    for (QChar &c : text) {
        if (const int digit = localDigit(c.unicode()); digit >= 0)
            c = QChar(char16_t(u'0' + digit));
    }
    return text;
}

double NumericValue(QStringView text)
{
    enum class Part { Sign, Mantissa, ExponentSign, ExponentDigits };

    QString number;
    QString exponent;
    bool seenPoint = false;
    bool exponentHasDigit = false;
    Part part = Part::Sign;

    for (const QChar c : text) {
        if (isBlank(c))
            continue;
        if (part == Part::Sign) {
            part = Part::Mantissa;
            if (c == u'+' || c == u'-') {
                number += c;
                continue;
            }
        }
        if (part == Part::Mantissa) {
            if (isAsciiDigit(c)) {
                number += c;
                continue;
            }
            if (c == u'.' && !seenPoint) {
                seenPoint = true;
                number += c;
                continue;
            }
            // 'd' is taken as an exponent marker like 'e'. A marker with no digits after it is
            // dropped: "12e" reads as 12.
            const char16_t lower = c.toLower().unicode();
            if (lower == u'e' || lower == u'd') {
                part = Part::ExponentSign;
                continue;
            }
            // Any other character, including a second point, ends the number: "1.2.3" reads as
            // 1.2.
            break;
        }
        if (part == Part::ExponentSign) {
            part = Part::ExponentDigits;
            if (c == u'+' || c == u'-') {
                exponent += c;
                continue;
            }
        }
        // Any non-digit in the exponent, including a sign after its first character, ends it:
        // "1e-2x" gives 1e-2 = 0.01.
        if (!isAsciiDigit(c))
            break;
        exponent += c;
        exponentHasDigit = true;
    }

    if (exponentHasDigit)
        number += u'e' + exponent;

    // toDouble always reads the C locale; a text without digits ("", "-", ".") fails and is 0.
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

qint64 wholeNumber(QStringView text, Fraction fraction)
{
    const double value = NumericValue(text);
    // Written as a negated test so that NaN and infinity also take the capped branch. Example:
    // 2e15 gives 999999999999999.
    if (!(std::fabs(value) < 1e15))
        return value < 0 ? -999999999999999 : 999999999999999;
    // Dropped truncates toward zero: -2.7 gives -2, while Rounded gives -3.
    return fraction == Fraction::Rounded ? qint64(std::llround(value)) : qint64(value);
}

} // namespace NumberFilter
