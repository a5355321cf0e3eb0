#pragma once

#include <QObject>
#include <QString>

class QTimer;

// Recognises a typed password against a stored hash without slowing the typing: a
// hash check costs tens of milliseconds, so it runs once the typing pauses, and
// only for a numeric value not checked before.
class PasswordRecogniser : public QObject
{
    Q_OBJECT

public:
    explicit PasswordRecogniser(QObject *parent = nullptr);

    void setStored(const QString &storedHash);
    void setPause(int milliseconds);
    // Each change of the typed text.
    void typed(const QString &text);
    // Checks at once what was typed last (no pause).
    void checkNow();
    int checksRun() const { return m_checks; }

Q_SIGNALS:
    void recognised();

private:
    QTimer *m_pause = nullptr;
    QString m_stored;
    QString m_pending;   // numeric form waiting for the pause
    QString m_lastWrong; // numeric form last found wrong
    int m_checks = 0;
};
