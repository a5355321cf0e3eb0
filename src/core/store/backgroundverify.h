#pragma once

#include "core/store/verify.h"

#include <QObject>

#include <atomic>
#include <optional>

class QThread;

// Verify::run on a thread of its own, over a connection of its own, so a large
// database is checked while the screens stay usable. The report arrives on the
// thread that started the check.
class BackgroundVerify : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundVerify(QObject *parent = nullptr);
    // Stops a check under way and waits for its thread.
    ~BackgroundVerify() override;

    // Starts a check unless one is under way; false when one is.
    // The database's sealing authority checks the MACs.
    bool start(const QString &connectionText);
    bool isRunning() const { return m_thread != nullptr; }

Q_SIGNALS:
    void finished(const Verify::Report &report);

private:
    void stop();

    QThread *m_thread = nullptr;
    std::atomic_bool m_stop = false;
};
