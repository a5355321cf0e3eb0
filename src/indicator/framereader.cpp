#include "indicator/framereader.h"

#include "app/sessionstate.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

FrameRule FrameRule::fromSession()
{
    const SessionState &s = session();
    return {s.WeightStart, s.WeightLength,   s.FrameEndCode,     s.MinimumFrameLength,
            s.ReverseFlag, s.FrameStartCode, s.SignBytePosition, s.SignMask};
}

namespace FrameReader {

QString failureText()
{
    return u"خطا"_s;
}

QString plainNumber(double value)
{
    if (value == 0.0)
        value = 0.0; // no "-0"
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> fieldValue(QStringView field)
{
    QString number;
    bool seenDigit = false;
    bool seenPoint = false;
    for (const QChar c : field) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        if ((c == u'+' || c == u'-') && number.isEmpty()) {
            number += c;
        } else if (c >= u'0' && c <= u'9') {
            number += c;
            seenDigit = true;
        } else if (c == u'.' && !seenPoint) {
            number += c;
            seenPoint = true;
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value == 0.0 ? 0.0 : value; // no "-0"
}

FrameResult feed(QString &buffer, QChar c, const FrameRule &rule)
{
    const char16_t code = c.unicode();
    // A start character that is also the end character is just the end.
    const bool anchored = rule.startCode != 0 && rule.startCode != rule.endCode;
    if (anchored && code == rule.startCode)
        buffer.clear();
    buffer.append(c);
    if (buffer.size() > MaxBufferLength)
        buffer.remove(0, buffer.size() - MaxBufferLength);

    if (code != rule.endCode)
        return {};

    if (rule.minimumLength > 0 && buffer.size() < int(rule.minimumLength) - 2) {
        buffer.clear();
        return {FrameResult::Kind::Skipped, {}, 0, {}};
    }

    // Position 0 does not exist; the frame stays so the next one is read with it.
    if (rule.weightStart == 0)
        return {FrameResult::Kind::Failure, failureText(), 0, buffer.toLatin1()};

    QString frame = std::exchange(buffer, QString());
    const QByteArray received = frame.toLatin1();
    const auto failure = [&] { return FrameResult{FrameResult::Kind::Failure, failureText(), 0, received}; };
    // Without its opening character the frame cannot be placed.
    if (anchored && frame.front().unicode() != rule.startCode)
        return failure();
    if (rule.reverseFlag == FrameRule::ReverseWhole)
        std::reverse(frame.begin(), frame.end());
    // mid() gives what is there: a short or empty field, which holds no weight.
    const QStringView field = QStringView(frame).mid(rule.weightStart - 1, rule.weightLength);
    std::optional<double> value = fieldValue(field);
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

} // namespace FrameReader
