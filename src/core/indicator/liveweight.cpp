/*
 * Connects the screens to a ScaleReader that lives on its own thread. Commands go over blocking
 * queued calls, so their results return synchronously. Bytes handed in are copied before they are
 * queued. Each published signal from the reader becomes readingChanged only when the state or the
 * text differs from the last one sent.
 */
#include "core/indicator/liveweight.h"

#include "core/indicator/scalesettings.h"

#include <QMetaObject>

LiveWeight::LiveWeight(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<WeightReading>();
    m_last.text = WeightReading::idleText();
    m_thread.setObjectName(QStringLiteral("indicator"));
    m_reader = new ScaleReader;
    m_reader->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    connect(m_reader, &ScaleReader::published, this, &LiveWeight::deliver, Qt::QueuedConnection);
    m_thread.start();
}

LiveWeight::~LiveWeight()
{
    // The reader is stopped before the thread quits, because a blocking call to a thread whose
    // event loop has ended would never return; finished then deletes the reader.
    QMetaObject::invokeMethod(m_reader, &ScaleReader::stop, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

Result<void> LiveWeight::open(const SerialSettings::PortTexts &port, const FrameRule &frame)
{
    const auto config = SerialSettings::toConfig(port);
    if (!config) {
        close();
        return config.failure();
    }
    return open(*config, frame);
}

Result<void> LiveWeight::open(const SerialSettings::PortConfig &config, const FrameRule &frame)
{
    return start({config, frame, ScaleSettings::stabilityRule()});
}

void LiveWeight::openWithoutPort(const FrameRule &frame)
{
    (void)start({std::nullopt, frame, ScaleSettings::stabilityRule()});
}

Result<void> LiveWeight::start(const ReaderConfig &config)
{
    Result<void> started;
    // Captures locals by reference; this works because the blocking connection returns only after
    // the lambda has run.
    QMetaObject::invokeMethod(
        m_reader, [&] { started = m_reader->start(config); }, Qt::BlockingQueuedConnection);
    return started;
}

void LiveWeight::close()
{
    QMetaObject::invokeMethod(m_reader, &ScaleReader::stop, Qt::BlockingQueuedConnection);
}

void LiveWeight::feed(QByteArrayView bytes)
{
    // A QByteArrayView does not own its bytes, so they are copied for the queued call.
    const QByteArray copy = bytes.toByteArray();
    QMetaObject::invokeMethod(m_reader, [reader = m_reader, copy] { reader->feed(copy); }, Qt::QueuedConnection);
}

WeightReading LiveWeight::reading() const
{
    // Judged against the time of this call, so a reader silent longer than SilenceMs already reads
    // NoConnection before it publishes again.
    return ScaleReader::readingOf(m_reader->snapshot(), ScaleReader::nowMs());
}

ReaderCounters LiveWeight::counters() const
{
    return m_reader->snapshot().counters;
}

void LiveWeight::deliver()
{
    const WeightReading now = reading();
    // Drops repeats, such as a new frame carrying the same weight text in the same state.
    if (now.state == m_last.state && now.text == m_last.text)
        return;
    m_last = now;
    Q_EMIT readingChanged(m_last);
}
