#pragma once

#include "core/indicator/weightreading.h"
#include "core/store/journal.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class LiveWeight;

// How a weight came onto a ticket or an empty-weight row; stored as a number.
enum class WeightTaking {
    ReadStable = 0,
    ReadUnstable = 1,
    Typed = 2,
};

// A weight taken from the scale, or why none was.
struct TakenWeight
{
    enum class Outcome { Taken, NoConnection, Unreadable, TimedOut };

    Outcome outcome = Outcome::NoConnection;
    WeightReading reading;
    WeightTaking taking = WeightTaking::ReadStable;
    int waitedMs = 0; // TimedOut: how long the weight was given to settle

    bool taken() const { return outcome == Outcome::Taken; }
    // The frame and the profile that cut it, as the weighing log records them.
    Journal::Source source(const QString &profile) const { return {reading.frame, profile}; }
    // The message an operator is shown when nothing was taken.
    QString refusal() const;
};

// The Shamsi date ("YYYY/MM/DD") and the time ("HH:mm:ss") a weighing is stamped
// with, in local time.
struct WeighingStamp
{
    QString date;
    QString time;
    static WeighingStamp of(const QDateTime &at);
};

// Takes the scale's weight as a weighing needs it: at once when it stands still,
// after it settles when it moves (up to a wait), never when nothing real is read.
class WeightTake : public QObject
{
    Q_OBJECT

public:
    struct Rules
    {
        bool requireStable = true;
        int waitMs = 5000;
        static Rules fromSettings();
    };

    WeightTake(LiveWeight *source, Rules rules, QObject *parent = nullptr);

    // The result when it is known now; otherwise nullopt, and finished() follows
    // once the weight settles or the wait ends.
    std::optional<TakenWeight> start();
    bool isWaiting() const { return m_timer.isActive(); }

    // The caption a reading button shows while it waits.
    static QString waitingText();

Q_SIGNALS:
    void finished(const TakenWeight &result);

private:
    std::optional<TakenWeight> judge(const WeightReading &reading) const;
    void readingChanged(const WeightReading &reading);
    void finish(const TakenWeight &result);

    QPointer<LiveWeight> m_source;
    Rules m_rules;
    QTimer m_timer;
};
