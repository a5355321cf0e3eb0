/*
 * Takes one weight from a LiveWeight source for a weighing. start judges the current reading and
 * returns at once when the answer is clear. Otherwise it listens to readingChanged and arms a
 * single-shot timer. Whichever comes first, a reading that judge accepts or the timeout, calls
 * finish, which stops the timer, disconnects and emits finished. refusal turns an outcome into the
 * operator's message.
 */
#include "core/indicator/weighttake.h"

#include "core/texts/indicator.h"


#include "core/indicator/liveweight.h"
#include "core/indicator/scalesettings.h"

#include "core/base/shamsi.h"

using namespace Qt::Literals::StringLiterals;

QString TakenWeight::refusal() const
{
    switch (outcome) {
    case Outcome::Taken:
        return {};
    case Outcome::NoConnection:
        return Texts::Indicator::NoConnection.str();
    case Outcome::Unreadable:
        return Texts::Indicator::Unreadable.str();
    case Outcome::TimedOut:
        // waitedMs is passed as seconds, so a 5000 ms wait reads as 5.
        return say(Texts::Indicator::NotStable, waitedMs / 1000.0);
    }
    return {};
}

WeighingStamp WeighingStamp::of(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    // The local date is turned into Shamsi text, and the time uses a 24-hour HH:mm:ss clock.
    return {ShamsiFuction::ShamsiText(ShamsiFuction::ShamsiFromDate(local.date())), local.time().toString(u"HH:mm:ss"_s)};
}

WeightTake::Rules WeightTake::Rules::fromSettings()
{
    return {ScaleSettings::requireStable.value(), ScaleSettings::waitMs()};
}

QString WeightTake::waitingText()
{
    return Texts::Indicator::WaitingForStable.str();
}

WeightTake::WeightTake(LiveWeight *source, Rules rules, QObject *parent)
    : QObject(parent), m_source(source), m_rules(rules)
{
    m_timer.setSingleShot(true);
    // The timeout still reports the reading at that moment, so the caller sees the weight that
    // never settled.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        TakenWeight result;
        result.outcome = TakenWeight::Outcome::TimedOut;
        result.waitedMs = m_rules.waitMs;
        if (m_source)
            result.reading = m_source->reading();
        finish(result);
    });
}

std::optional<TakenWeight> WeightTake::start()
{
    if (!m_source) {
        // With no source the default NoConnection outcome stands, and only the display text is set
        // to the idle text.
        TakenWeight none;
        none.reading.text = WeightReading::idleText();
        return none;
    }
    if (auto result = judge(m_source->reading()))
        return result;
    // UniqueConnection stops a repeated start from connecting the slot twice while a wait is
    // already running.
    connect(m_source, &LiveWeight::readingChanged, this, &WeightTake::readingChanged, Qt::UniqueConnection);
    // A repeated start restarts the timer, so the wait begins anew.
    m_timer.start(m_rules.waitMs);
    return std::nullopt;
}

std::optional<TakenWeight> WeightTake::judge(const WeightReading &reading) const
{
    TakenWeight result;
    result.reading = reading;
    switch (reading.state) {
    case ScaleState::NoConnection:
        result.outcome = TakenWeight::Outcome::NoConnection;
        return result;
    case ScaleState::Unreadable:
        result.outcome = TakenWeight::Outcome::Unreadable;
        return result;
    case ScaleState::Stable:
        result.outcome = TakenWeight::Outcome::Taken;
        return result;
    case ScaleState::Moving:
        // A moving weight waits while stability is required; otherwise it is taken at once and
        // marked ReadUnstable.
        if (m_rules.requireStable)
            return std::nullopt;
        result.outcome = TakenWeight::Outcome::Taken;
        result.taking = WeightTaking::ReadUnstable;
        return result;
    }
    return std::nullopt;
}

void WeightTake::readingChanged(const WeightReading &)
{
    // A change that arrives after the timer stopped, or after the source was destroyed, is
    // ignored.
    if (!m_timer.isActive() || !m_source)
        return;
    // The signal may lag the reader; what counts is the reading now.
    if (auto result = judge(m_source->reading()))
        finish(*result);
}

void WeightTake::finish(const TakenWeight &result)
{
    // The timer is stopped and the slot disconnected before emitting, so a slot that starts a new
    // take is not undone by this cleanup.
    m_timer.stop();
    if (m_source)
        disconnect(m_source, &LiveWeight::readingChanged, this, &WeightTake::readingChanged);
    Q_EMIT finished(result);
}
