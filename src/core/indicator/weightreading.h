#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <deque>

// What the scale shows at one moment, as every screen that takes a weight sees it.
enum class ScaleState {
    NoConnection, // port closed, or no character for a second
    Unreadable,   // characters arrive, but no weight was cut from them for a second
    Moving,
    Stable,
};

struct WeightReading
{
    ScaleState state = ScaleState::NoConnection;
    double kg = 0;            // the last weight read; meaningful when hasWeight()
    QString text;             // as the display shows it: the number, "00000" or "خطا"
    QDateTime receivedAt;     // wall clock of the frame the weight was cut from
    QByteArray frame;         // that frame, as it came off the line

    bool hasWeight() const { return state == ScaleState::Moving || state == ScaleState::Stable; }

    // The display's text when nothing is read; unreadable frames show
    // FrameReader::failureText().
    static QString idleText(); // "00000"
};
Q_DECLARE_METATYPE(WeightReading)

// How settled a weight must be to count as stable.
struct StabilityRule
{
    int windowMs = 1500;  // Scale/StableMs
    double band = 20;     // Scale/StableBand, kg
    int minimumFrames = 3;
};

// The weights of the last windowMs and their spread, kept as frames arrive. The
// extremes are kept in monotonic queues, so a fast indicator costs the same per
// frame as a slow one.
class StabilityWindow
{
public:
    explicit StabilityWindow(StabilityRule rule = {}) : m_rule(rule) { }

    void setRule(StabilityRule rule);
    void clear();
    void add(int64_t ms, double kg);
    // Whether the frames of the window ending at ms settle within the band.
    bool isStable(int64_t ms);

private:
    struct Sample
    {
        int64_t ms;
        double kg;
        uint64_t index;
    };
    void expire(int64_t ms);

    StabilityRule m_rule;
    std::deque<Sample> m_samples;
    std::deque<Sample> m_lows;  // increasing kg
    std::deque<Sample> m_highs; // decreasing kg
    uint64_t m_next = 0;
};
