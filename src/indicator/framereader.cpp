#include "indicator/framereader.h"

#include "app/sessionstate.h"

#include <QLocale>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

FrameRule FrameRule::fromSession()
{
    const SessionState &s = session();
    return {s.WeightStart, s.WeightLength, s.FrameEndCode, s.MinimumFrameLength, s.ReverseFlag};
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
    buffer.append(c);
    if (buffer.size() > MaxBufferLength)
        buffer.remove(0, buffer.size() - MaxBufferLength);

    if (c.unicode() != rule.endCode)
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
    if (rule.reverseFlag == FrameRule::ReverseWhole)
        std::reverse(frame.begin(), frame.end());
    // mid() gives what is there: a short or empty field, which holds no weight.
    const QStringView field = QStringView(frame).mid(rule.weightStart - 1, rule.weightLength);
    const std::optional<double> value = fieldValue(field);
    if (!value)
        return {FrameResult::Kind::Failure, failureText(), 0, received};
    return {FrameResult::Kind::Weight, plainNumber(*value), *value, received};
}

} // namespace FrameReader
