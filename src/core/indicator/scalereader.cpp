#include "core/indicator/scalereader.h"

#include "core/texts/indicator.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <chrono>

#include <cerrno>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString accountName()
{
    if (const passwd *entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(geteuid());
}

// Why an open port stopped. A line that hung up (an adapter pulled out, the other end of
// a pseudo-terminal closed) reads as end of file, with no error number of its own: the
// port's text would then repeat whatever error came last, so the line is asked.
QString lossReason(QSerialPort &port, const QString &said)
{
    pollfd line{int(port.handle()), POLLIN, 0};
    if (line.fd >= 0 && ::poll(&line, 1, 0) == 1 && (line.revents & POLLHUP) != 0)
        return u"the line hung up"_s;
    return said;
}

} // namespace

QString ScaleReader::refusedText()
{
    return say(Texts::Indicator::PortRefused, accountName());
}

ScaleReader::ScaleReader()
{
    m_ticker = new QTimer(this);
    m_ticker->setInterval(TickMs);
    connect(m_ticker, &QTimer::timeout, this, &ScaleReader::tick);
    m_reopen = new QTimer(this);
    m_reopen->setInterval(ReopenMs);
    connect(m_reopen, &QTimer::timeout, this, &ScaleReader::openPort);
    m_publishLater = new QTimer(this);
    m_publishLater->setSingleShot(true);
    connect(m_publishLater, &QTimer::timeout, this, [this] { publish(true); });
}

ScaleReader::~ScaleReader() = default;

int64_t ScaleReader::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ScaleReader::Snapshot ScaleReader::snapshot() const
{
    const QMutexLocker lock(&m_mutex);
    return m_shared;
}

ScaleState ScaleReader::stateOf(const Snapshot &s, int64_t now)
{
    const bool hearing = s.connected && s.lastCharacterMs >= 0 && now - s.lastCharacterMs <= SilenceMs;
    const bool weighing = s.haveWeight && s.lastWeightMs >= s.firstCharacterMs && now - s.lastWeightMs <= SilenceMs;
    if (hearing && weighing)
        return s.stable ? ScaleState::Stable : ScaleState::Moving;
    if (hearing && now - s.firstCharacterMs > SilenceMs)
        return ScaleState::Unreadable;
    return ScaleState::NoConnection;
}

WeightReading ScaleReader::readingOf(const Snapshot &s, int64_t now)
{
    WeightReading reading;
    reading.kg = s.kg;
    reading.frame = s.frame;
    if (s.haveWeight)
        reading.receivedAt = QDateTime::fromMSecsSinceEpoch(s.weightEpochMs);
    reading.state = stateOf(s, now);
    switch (reading.state) {
    case ScaleState::NoConnection:
        reading.text = WeightReading::idleText();
        break;
    case ScaleState::Unreadable:
        reading.text = FrameReader::failureText();
        break;
    case ScaleState::Moving:
    case ScaleState::Stable:
        reading.text = FrameReader::plainNumber(s.kg);
        break;
    }
    return reading;
}

Result<void> ScaleReader::start(const ReaderConfig &config)
{
    closePort();
    m_config = config;
    m_window.setRule(config.stability);
    m_buffer.clear();
    m_wanted = true;
    m_ticker->start();
    if (!m_config.port)
        return {};
    if (!m_port) {
        m_port = new QSerialPort(this);
        connect(m_port, &QSerialPort::readyRead, this, &ScaleReader::readPort);
        connect(m_port, &QSerialPort::errorOccurred, this, &ScaleReader::portError);
    }
    m_trouble.clear();
    const auto opened = openOnce();
    if (!opened)
        m_reopen->start();
    publish(true);
    return opened;
}

Result<void> ScaleReader::openOnce()
{
    ++m_state.counters.openAttempts;
    m_opening = true;
    const auto opened = SerialSettings::openForReading(*m_port, *m_config.port);
    m_opening = false;
    const QString device = m_config.port->portName;
    if (opened) {
        if (!m_trouble.isEmpty())
            qWarning("Scale port %s reopened", qPrintable(device));
        m_trouble.clear();
        m_state.connected = true;
        m_state.firstCharacterMs = -1;
        return {};
    }
    QString error = opened.failure().text;
    // The account may not open the device (not in the group that owns serial lines):
    // the one failure an administrator fixes by a known step.
    const bool refused = m_port->error() == QSerialPort::PermissionError
        && m_port->errorString() == qt_error_string(EACCES);
    m_port->clearError();
    // Tried every few seconds: the log hears of a failure once, and again when it changes.
    if (error != m_trouble) {
        if (refused)
            qWarning("Scale port %s refused: %s (the account %s may not open it: add it to the dialout group)",
                     qPrintable(device),
                     qPrintable(error), qPrintable(accountName()));
        else
            qWarning("Scale port %s cannot be opened: %s", qPrintable(device), qPrintable(error));
        m_trouble = error;
    }
    if (!refused)
        return Failure{opened.failure().kind, error, opened.failure().detail};
    return Failure::refused(error + u'\n' + refusedText(), opened.failure().detail);
}

void ScaleReader::stop()
{
    m_wanted = false;
    m_reopen->stop();
    closePort();
    m_buffer.clear();
    publish(true);
}

void ScaleReader::openPort()
{
    if (!m_wanted || !m_config.port || (m_port && m_port->isOpen())) {
        m_reopen->stop();
        return;
    }
    if (openOnce()) {
        m_reopen->stop();
        m_buffer.clear();
        publish(true);
    }
}

void ScaleReader::closePort()
{
    if (m_port && m_port->isOpen())
        m_port->close();
    // Nothing read before counts once the line is let go: a reopened port starts afresh.
    const ReaderCounters counters = m_state.counters;
    m_state = Snapshot{};
    m_state.counters = counters;
    m_window.clear();
}

void ScaleReader::portError()
{
    const QSerialPort::SerialPortError error = m_port->error();
    if (m_opening || error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    // A hung-up line, a pulled adapter or a failing read: closing stops the port's
    // notifier from firing on a dead descriptor, and the reopen timer takes over.
    ++m_state.counters.portErrors;
    const QString reason = lossReason(*m_port, m_port->errorString());
    m_port->clearError();
    const bool wasOpen = m_port->isOpen();
    closePort();
    if (wasOpen && m_config.port) {
        m_trouble = u"lost"_s;
        qWarning("Scale port %s lost: %s", qPrintable(m_config.port->portName), qPrintable(reason));
    }
    if (m_wanted && m_config.port)
        m_reopen->start();
    publish(true);
}

void ScaleReader::readPort()
{
    const QByteArray bytes = m_port->readAll();
    ++m_state.counters.reads;
    take(bytes.constData(), bytes.size(), nowMs());
    // Let the next characters gather in the line's buffer: a fast indicator then
    // costs fifty wake-ups a second rather than one for every frame. The
    // buffer of a serial line holds far more than BatchMs of characters.
    QThread::msleep(BatchMs);
}

void ScaleReader::feed(const QByteArray &bytes)
{
    m_state.connected = true;
    take(bytes.constData(), bytes.size(), nowMs());
}

void ScaleReader::take(const char *data, qsizetype size, int64_t now)
{
    if (size <= 0)
        return;
    // After a silence the line starts afresh: its first frame has a second to come.
    if (m_state.firstCharacterMs < 0 || now - m_state.lastCharacterMs > SilenceMs)
        m_state.firstCharacterMs = now;
    m_state.lastCharacterMs = now;
    m_state.counters.characters += uint64_t(size);
    bool weighed = false;
    for (qsizetype i = 0; i < size; ++i) {
        FrameResult result = FrameReader::feed(m_buffer, QChar::fromLatin1(data[i]), m_config.rule);
        if (result.kind == FrameResult::Kind::Weight) {
            ++m_state.counters.weightFrames;
            m_window.add(now, result.value);
            m_state.kg = result.value;
            m_state.frame = std::move(result.frame);
            weighed = true;
        } else if (result.kind == FrameResult::Kind::Failure) {
            ++m_state.counters.failedFrames;
        }
    }
    if (weighed) {
        m_state.haveWeight = true;
        m_state.lastWeightMs = now;
        m_state.weightEpochMs = QDateTime::currentMSecsSinceEpoch();
        m_state.stable = m_window.isStable(now);
    }
    publish(false);
}

void ScaleReader::tick()
{
    const int64_t now = nowMs();
    if (m_state.haveWeight)
        m_state.stable = m_window.isStable(now);
    publish(false);
}

void ScaleReader::publish(bool force)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_shared = m_state;
    }
    const int64_t now = nowMs();
    const ScaleState state = stateOf(m_state, now);
    const bool changed = state != m_publishedState || m_state.kg != m_publishedKg;
    if (!changed && !force)
        return;
    // A new state is told at once; a new weight at most every PublishMs.
    if (force || state != m_publishedState || m_publishedMs < 0 || now - m_publishedMs >= PublishMs) {
        m_publishLater->stop();
        m_publishedState = state;
        m_publishedKg = m_state.kg;
        m_publishedMs = now;
        Q_EMIT published();
    } else if (!m_publishLater->isActive()) {
        m_publishLater->start(int(PublishMs - (now - m_publishedMs)));
    }
}
