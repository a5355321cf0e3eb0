#include "indicator/framereader.h"

#include "app/sessionstate.h"
#include "util/numberfilter.h"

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

FrameResult feed(QString &buffer, QChar c, const FrameRule &rule)
{
    buffer.append(c);
    if (buffer.size() > MaxBufferLength)
        buffer.remove(0, buffer.size() - MaxBufferLength);

    if (c.unicode() != rule.endCode)
        return {};

    if (rule.minimumLength > 0 && buffer.size() < int(rule.minimumLength) - 2) {
        buffer.clear();
        return {FrameResult::Kind::Skipped, {}};
    }

    // Position 0 does not exist; the frame stays so the next one is read with it.
    if (rule.weightStart == 0)
        return {FrameResult::Kind::Failure, failureText()};

    QString frame = std::exchange(buffer, QString());
    if (rule.reverseFlag == FrameRule::ReverseWhole)
        std::reverse(frame.begin(), frame.end());
    // mid() gives what is there: a short or empty field rather than an error.
    const QStringView field = QStringView(frame).mid(rule.weightStart - 1, rule.weightLength);
    return {FrameResult::Kind::Weight, plainNumber(NumberFilter::NumericValue(field))};
}

} // namespace FrameReader
