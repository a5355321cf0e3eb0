#pragma once

#include "core/indicator/liveweight.h"

#include <QObject>
#include <QTest>
#include <QTimer>

// Plays the indicator for a reader with no port, ten frames a second of "+" and six
// digits ended by CR, for as long as it lives or until silent().
class ScalePlayer : public QObject
{
public:
    explicit ScalePlayer(LiveWeight *live) : m_live(live)
    {
        live->openWithoutPort(rule());
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { send(); });
    }

    // The weight from the second character, seven long, ended by CR.
    static FrameRule rule()
    {
        FrameRule played;
        played.weightStart = 1;
        played.weightLength = 7;
        played.endCode = 13;
        return played;
    }

    static QByteArray frame(int kg)
    {
        return (kg < 0 ? QByteArray("-") : QByteArray("+")) + QByteArray::number(qAbs(kg)).rightJustified(6, '0') + '\r';
    }

    // The scale stands at kg; returns once the reader calls it stable.
    void stand(int kg)
    {
        m_kg = kg;
        m_moving = false;
        m_timer.start();
        send();
        QTRY_VERIFY(m_live->reading().state == ScaleState::Stable && m_live->reading().kg == kg);
    }

    // The weight swings by 500 kg around kg and never settles.
    void move(int kg)
    {
        m_kg = kg;
        m_moving = true;
        m_timer.start();
        send();
        QTRY_VERIFY(m_live->reading().state == ScaleState::Moving);
    }

    // Sends whatever bytes instead of weights.
    void garble()
    {
        m_kg = 0;
        m_garble = true;
        m_timer.start();
        send();
    }

    void silent() { m_timer.stop(); }

private:
    void send()
    {
        if (m_garble) {
            m_live->feed("ST,GS,kg\r");
            return;
        }
        const int kg = m_moving && (++m_step % 2) ? m_kg - 500 : m_kg;
        m_live->feed(frame(kg));
    }

    LiveWeight *m_live;
    QTimer m_timer;
    int m_kg = 0;
    int m_step = 0;
    bool m_moving = false;
    bool m_garble = false;
};
