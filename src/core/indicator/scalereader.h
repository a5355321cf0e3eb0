#pragma once

#include "core/indicator/framereader.h"
#include "core/indicator/serialsettings.h"
#include "core/indicator/weightreading.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <cstdint>
#include <optional>

class QSerialPort;
class QTimer;

// What the reader was told to read and how.
struct ReaderConfig
{
    std::optional<SerialSettings::PortConfig> port; // none: only what feed() hands in
    FrameRule rule;
    StabilityRule stability;
};

// Counts since the reader was made, for the benchmark and for tests that must
// show the reader is not spinning.
struct ReaderCounters
{
    uint64_t characters = 0;
    uint64_t weightFrames = 0;
    uint64_t failedFrames = 0;
    uint64_t reads = 0;          // batches taken off the port
    uint64_t portErrors = 0;
    uint64_t openAttempts = 0;
};

// Reads the indicator on a thread of its own, so nothing the screens do makes it
// miss characters. It owns the port, cuts frames, judges stability and keeps the
// latest reading where any thread can take it; published() tells the screens at
// most every PublishMs (and at once when the state changes).
class ScaleReader : public QObject
{
    Q_OBJECT

public:
    static constexpr int SilenceMs = 1000; // no character (or no weight) this long changes the state
    static constexpr int ReopenMs = 3000;  // a lost or refused port is tried again this often
    static constexpr int TickMs = 250;
    static constexpr int PublishMs = 33;   // about 30 updates a second
    static constexpr int BatchMs = 20;     // characters are taken off the line at most this often

    ScaleReader();
    ~ScaleReader() override;

    struct Snapshot
    {
        bool connected = false; // a port open, or characters handed in by feed()
        int64_t lastCharacterMs = -1;
        int64_t lastWeightMs = -1;
        int64_t firstCharacterMs = -1; // since the port opened
        bool stable = false;
        bool haveWeight = false;
        double kg = 0;
        int64_t weightEpochMs = 0;
        QByteArray frame;
        ReaderCounters counters;
    };
    // Thread-safe: the latest state of the reader.
    Snapshot snapshot() const;
    // The reading a snapshot stands for at monotonic time nowMs.
    static WeightReading readingOf(const Snapshot &snapshot, int64_t nowMs);
    static ScaleState stateOf(const Snapshot &snapshot, int64_t nowMs);
    static int64_t nowMs();
    // Added to the open error of a port this account may not open.
    static QString refusedText();

public Q_SLOTS:
    // On the reader's thread. Opens the port (if the config names one) and keeps it
    // open; a failure when the first attempt fails, though later attempts go on.
    Result<void> start(const ReaderConfig &config);
    // Lets the port go and stops trying to reopen it.
    void stop();
    // Takes bytes as if the port had sent them.
    void feed(const QByteArray &bytes);

Q_SIGNALS:
    void published();

private:
    void openPort();
    // One attempt at the configured port; its error text, empty when it opened.
    Result<void> openOnce();
    void closePort();
    void readPort();
    void portError();
    void take(const char *data, qsizetype size, int64_t now);
    void tick();
    void publish(bool force);

    QSerialPort *m_port = nullptr;
    QTimer *m_ticker = nullptr;
    QTimer *m_reopen = nullptr;
    QTimer *m_publishLater = nullptr;
    ReaderConfig m_config;
    bool m_wanted = false;
    // While open() runs its own error is what it returns; the port's error signal
    // must not clear it first.
    bool m_opening = false;
    // What the log was last told of this port's trouble; empty while it reads.
    QString m_trouble;
    QString m_buffer;
    StabilityWindow m_window;

    // Reader thread only.
    Snapshot m_state;
    ScaleState m_publishedState = ScaleState::NoConnection;
    double m_publishedKg = 0;
    int64_t m_publishedMs = -1;

    mutable QMutex m_mutex;
    Snapshot m_shared;
};
