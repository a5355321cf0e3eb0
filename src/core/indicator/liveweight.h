#pragma once

#include "core/indicator/scalereader.h"
#include "core/indicator/serialsettings.h"
#include "core/indicator/weightreading.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QThread>

// The live weight as the screens see it: the reader runs on its own thread, and
// this side hands out its latest reading and tells of changes, at most about 30
// times a second. Owned by the station for the whole run.
class LiveWeight : public QObject
{
    Q_OBJECT

public:
    explicit LiveWeight(QObject *parent = nullptr);
    ~LiveWeight() override;

    // Opens the port the texts name, reading with the profile's frame rule and the
    // stability settings. A failure when the port cannot be opened now; the reader
    // then tries again every few seconds.
    Result<void> open(const SerialSettings::PortTexts &port, const FrameRule &frame);
    Result<void> open(const SerialSettings::PortConfig &config, const FrameRule &frame);
    // Reads only what feed() hands in (tests, demos without a line).
    void openWithoutPort(const FrameRule &frame);
    // Lets the port go (the indicator wizard takes the line) until open() again.
    void close();

    // Bytes taken in order as if received.
    void feed(QByteArrayView bytes);

    // The reading now: a reader gone quiet this instant already shows it.
    WeightReading reading() const;
    ReaderCounters counters() const;

Q_SIGNALS:
    // The text or the state changed.
    void readingChanged(const WeightReading &reading);

private:
    Result<void> start(const ReaderConfig &config);
    void deliver();

    QThread m_thread;
    ScaleReader *m_reader = nullptr;
    WeightReading m_last;
};
