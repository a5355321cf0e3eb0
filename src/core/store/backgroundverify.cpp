/*
 * Runs Verify::run on a thread of its own, over a connection opened under a name used once. start
 * refuses while a thread exists. stop sets the flag the progress callback reads, then waits for
 * and deletes the thread. The report comes back through a queued call on the object's thread,
 * which also joins and deletes the thread and emits finished only when the check was not
 * cancelled.
 */
#include "core/store/backgroundverify.h"

#include "core/store/connection.h"
#include "core/store/sealauthority.h"

#include <QSqlDatabase>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

Verify::Report check(const QString &connectionText, const QString &name, const Verify::Progress &progress)
{
    Verify::Report report;
    {
        QString error;
        QSqlDatabase db = Store::openNamed(connectionText, name, &error);
        if (db.isOpen())
            report = Verify::run(db, Seal::authorityOf(db), progress);
        else
            report.error = error;
    }
    // The handle above has gone out of scope, so removeDatabase finds no copy of the connection
    // still in use.
    QSqlDatabase::removeDatabase(name);
    return report;
}

} // namespace

BackgroundVerify::BackgroundVerify(QObject *parent) : QObject(parent) {}

BackgroundVerify::~BackgroundVerify()
{
    stop();
}

void BackgroundVerify::stop()
{
    if (!m_thread)
        return;
    m_stop = true;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool BackgroundVerify::start(const QString &connectionText)
{
    if (m_thread)
        return false;
    static std::atomic_int runs = 0;
    // The counter is shared by every object, so each run gets a fresh name such as wb-verify:1,
    // then wb-verify:2.
    const QString name = u"wb-verify:%1"_s.arg(++runs);
    m_stop = false;
    m_thread = QThread::create([this, connectionText, name] {
        // The progress callback returns false once stop() sets m_stop, which asks the check to
        // end.
        const Verify::Report report =
            check(connectionText, name, [this](qint64, qint64) { return !m_stop.load(); });
        // Delivered on this object's thread; dropped when the object is gone first.
        QMetaObject::invokeMethod(
            this,
            [this, report] {
                // stop() may already have joined and cleared the thread; otherwise it is joined
                // here.
                if (m_thread) {
                    m_thread->wait();
                    delete m_thread;
                    m_thread = nullptr;
                }
                if (!report.cancelled)
                    Q_EMIT finished(report);
            },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(u"verify"_s);
    m_thread->start(QThread::LowPriority);
    return true;
}
