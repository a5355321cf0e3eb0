#include "core/indicator/framereader.h"

#include "core/texts/indicator.h"


#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace FrameReader {

QString failureText()
{
    return Texts::Indicator::FrameFailed.str();
}

QString plainNumber(double value)
{
    if (value == 0.0)
        value = 0.0; // no "-0"
    // Whole kilograms, nearly every weight, without the locale's machinery.
    if (std::trunc(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The general reading, for fields with more digits than a double holds exactly.
std::optional<double> longFieldValue(QStringView field)
{
    QString number;
    for (const QChar c : field) {
        if (!isBlank(c))
            number += c;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value == 0.0 ? 0.0 : value; // no "-0"
}

} // namespace

std::optional<double> fieldValue(QStringView field)
{
    // Read as whole digits and a count of decimals: up to 15 significant digits both
    // are exact, so their quotient is the correctly rounded value, as a full parse
    // would give, at a fraction of its cost on every frame.
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = false;
    bool started = false; // a sign, digit or point has been seen
    bool seenDigit = false;
    bool seenPoint = false;
    int64_t digits = 0;
    int significant = 0;
    int decimals = 0;
    for (const QChar c : field) {
        if (isBlank(c))
            continue;
        const char16_t u = c.unicode();
        if ((u == u'+' || u == u'-') && !started) {
            negative = u == u'-';
        } else if (u >= u'0' && u <= u'9') {
            seenDigit = true;
            if (digits != 0 || u != u'0')
                ++significant;
            digits = digits * 10 + (u - u'0');
            if (seenPoint)
                ++decimals;
            if (significant > 15 || decimals > 22)
                return longFieldValue(field);
        } else if (u == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            return std::nullopt;
        }
        started = true;
    }
    if (!seenDigit)
        return std::nullopt;
    const double value = double(digits) / powers[decimals];
    if (value == 0.0)
        return 0.0; // no "-0"
    return negative ? -value : value;
}

namespace {

// The weight of one whole frame, as received in buffer.
FrameResult cut(const QString &buffer, const FrameRule &rule, bool anchored)
{
    const QByteArray received = buffer.toLatin1();
    const auto failure = [&] { return FrameResult{FrameResult::Kind::Failure, failureText(), 0, received}; };
    // Without its opening character the frame cannot be placed.
    if (anchored && buffer.front().unicode() != rule.startCode)
        return failure();
    QString reversed;
    QStringView frame(buffer);
    if (rule.reverseFlag == FrameRule::ReverseWhole) {
        reversed = buffer;
        std::reverse(reversed.begin(), reversed.end());
        frame = reversed;
    }
    // mid() gives what is there: a short or empty field, which holds no weight.
    std::optional<double> value = fieldValue(frame.mid(rule.weightStart - 1, rule.weightLength));
    if (!value)
        return failure();
    if (rule.signPosition != 0) {
        if (rule.signPosition > frame.size())
            return failure();
        if ((frame.at(rule.signPosition - 1).unicode() & rule.signMask) != 0 && *value != 0)
            value = -std::abs(*value);
    }
    return {FrameResult::Kind::Weight, plainNumber(*value), *value, received};
}

} // namespace

FrameResult feed(QString &buffer, QChar c, const FrameRule &rule)
{
    const char16_t code = c.unicode();
    // A start character that is also the end character is just the end.
    const bool anchored = rule.startCode != 0 && rule.startCode != rule.endCode;
    // The buffer is emptied with resize(0), which keeps its room for the next frame.
    if (anchored && code == rule.startCode)
        buffer.resize(0);
    buffer.append(c);
    if (buffer.size() > MaxBufferLength)
        buffer.remove(0, buffer.size() - MaxBufferLength);

    if (code != rule.endCode)
        return {};

    if (rule.minimumLength > 0 && buffer.size() < int(rule.minimumLength) - 2) {
        buffer.resize(0);
        return {FrameResult::Kind::Skipped, {}, 0, {}};
    }

    // Position 0 does not exist; the frame stays so the next one is read with it.
    if (rule.weightStart == 0)
        return {FrameResult::Kind::Failure, failureText(), 0, buffer.toLatin1()};

    const FrameResult result = cut(buffer, rule, anchored);
    buffer.resize(0);
    return result;
}

} // namespace FrameReader
