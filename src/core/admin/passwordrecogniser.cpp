/*
 * Each typed text becomes a pending numeric form. The single-shot pause timer, restarted by every
 * keystroke, calls checkNow, which hashes only a form not last found wrong and emits recognised on
 * a match.
 */
#include "core/admin/passwordrecogniser.h"

#include "core/station/passwords.h"

#include <QTimer>

PasswordRecogniser::PasswordRecogniser(QObject *parent) : QObject(parent), m_pause(new QTimer(this))
{
    m_pause->setSingleShot(true);
    m_pause->setInterval(250);
    connect(m_pause, &QTimer::timeout, this, &PasswordRecogniser::checkNow);
}

void PasswordRecogniser::setStored(const QString &storedHash)
{
    m_stored = storedHash;
    m_lastWrong.clear();
}

void PasswordRecogniser::setPause(int milliseconds)
{
    m_pause->setInterval(milliseconds);
}

void PasswordRecogniser::typed(const QString &text)
{
    m_pending = Passwords::numericForm(text);
    // Typing back to the form last found wrong cancels any waiting check, so no hash runs for it
    // again.
    if (m_pending == m_lastWrong) {
        m_pause->stop();
        return;
    }
    m_pause->start();
}

void PasswordRecogniser::checkNow()
{
    m_pause->stop();
    if (m_pending.isNull() || m_pending == m_lastWrong)
        return;
    ++m_checks;
    if (Passwords::matches(m_pending, m_stored)) {
        Q_EMIT recognised();
        return;
    }
    m_lastWrong = m_pending;
}
