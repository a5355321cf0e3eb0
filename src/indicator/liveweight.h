#pragma once

#include "indicator/framereader.h"
#include "indicator/serialsettings.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

class QSerialPort;
class QTimer;

// The weight read from the indicator, as the main window shows it. Works on the
// session's port texts, frame values and FrameBuffer; the port and the timer
// belong to the window.
class LiveWeight : public QObject
{
    Q_OBJECT

public:
    static constexpr int WatchdogIntervalMs = 1000;

    // Takes over timer as the watchdog (1 s) and starts it.
    LiveWeight(QSerialPort *port, QTimer *timer, QObject *parent = nullptr);

    static QString idleText(); // "00000": nothing read lately

    // Opens the port the session's texts name; an error text, empty on success.
    [[nodiscard]] QString open();
    [[nodiscard]] QString open(const SerialSettings::PortConfig &config);
    void close();

    // Each byte is one character (Latin-1), taken in order as if received.
    void feed(QByteArrayView bytes);

    QString weightText() const { return m_weightText; }

Q_SIGNALS:
    // For every frame read (also when the text is the same) and when the
    // watchdog falls back to idleText().
    void weightTextChanged(const QString &text);

private:
    void readPort();
    void watchdogTick();

    QSerialPort *m_port;
    QTimer *m_timer;
    QString m_weightText;
    bool m_frameReceived = false;
};
