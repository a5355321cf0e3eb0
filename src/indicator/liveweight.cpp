#include "indicator/liveweight.h"

#include "app/sessionstate.h"

#include <QSerialPort>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

LiveWeight::LiveWeight(QSerialPort *port, QTimer *timer, QObject *parent)
    : QObject(parent), m_port(port), m_timer(timer), m_weightText(idleText())
{
    connect(m_port, &QSerialPort::readyRead, this, &LiveWeight::readPort);
    connect(m_timer, &QTimer::timeout, this, &LiveWeight::watchdogTick);
    m_timer->setInterval(WatchdogIntervalMs);
    m_timer->start();
}

QString LiveWeight::idleText()
{
    return u"00000"_s;
}

QString LiveWeight::open()
{
    SerialSettings::PortConfig config;
    const QString error = SerialSettings::toConfig(SerialSettings::PortTexts::fromSession(), &config);
    if (!error.isEmpty())
        return error;
    return open(config);
}

QString LiveWeight::open(const SerialSettings::PortConfig &config)
{
    return SerialSettings::openReadOnly(*m_port, config);
}

void LiveWeight::close()
{
    m_port->close();
}

void LiveWeight::feed(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        // Read per character: a slot on weightTextChanged may switch the profile.
        const FrameResult result
            = FrameReader::feed(session().FrameBuffer, QChar::fromLatin1(byte), FrameRule::fromSession());
        if (result.kind == FrameResult::Kind::Weight)
            m_frameReceived = true;
        if (result.kind == FrameResult::Kind::Weight || result.kind == FrameResult::Kind::Failure) {
            m_weightText = result.weightText;
            Q_EMIT weightTextChanged(m_weightText);
        }
    }
}

void LiveWeight::readPort()
{
    feed(m_port->readAll());
}

void LiveWeight::watchdogTick()
{
    if (m_frameReceived) {
        m_frameReceived = false;
        return;
    }
    if (m_weightText != idleText()) {
        m_weightText = idleText();
        Q_EMIT weightTextChanged(m_weightText);
    }
}
