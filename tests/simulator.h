#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The indicator simulator on a pseudo-terminal of its own, for as long as it lives.
// The test's target defines INDICATOR_SIM as the simulator's path.
class Simulator
{
public:
    explicit Simulator(const QStringList &arguments)
    {
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(QStringLiteral(INDICATOR_SIM), arguments);
        while (!m_process.canReadLine() && m_process.waitForReadyRead(3000)) { }
        m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        if (m_device.isEmpty()) {
            m_process.waitForFinished(1000);
            m_error = m_process.errorString() + u' ' + QString::fromLocal8Bit(m_process.readAllStandardError());
        }
    }
    ~Simulator()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
    }
    QString device() const { return m_device; }
    // A line to its standard input (with --weight-input, the next weight).
    void write(const QByteArray &line) { m_process.write(line); }
    // Why there is no device; the simulator names "pseudo-terminal" when the system has none.
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_device;
    QString m_error;
};
