#include "store/backgroundverify.h"

#include "store/connection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// The check reads for seconds on a large database, and a reader holds the file's
// shared lock as long: a ticket saved meanwhile would give up at the busy timeout.
// So an SQLite database is copied first (the lock is held for the copy only) and
// the copy is checked.
Verify::Report check(const QString &connectionText, const QString &name, const std::optional<QByteArray> &key,
                     const Verify::Progress &progress)
{
    Verify::Report report;
    QTemporaryDir folder;
    const QString copy = folder.path() + u"/check.db"_s;
    QString checked = connectionText;
    {
        QString error;
        QSqlDatabase live = Store::openNamed(connectionText, name, &error);
        if (!live.isOpen()) {
            report.error = error;
        } else if (live.driverName() == "QSQLITE"_L1) {
            QSqlQuery query(live);
            query.prepare(u"VACUUM INTO ?"_s);
            query.addBindValue(copy);
            if (!folder.isValid() || !query.exec())
                report.error = u"Cannot copy the database to check it: "_s + query.lastError().text();
            checked = Store::connectionText(copy);
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!report.error.isEmpty())
        return report;
    {
        QString error;
        QSqlDatabase db = Store::openNamed(checked, name, &error);
        if (db.isOpen())
            report = Verify::run(db, key, progress);
        else
            report.error = error;
    }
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

bool BackgroundVerify::start(const QString &connectionText, const std::optional<QByteArray> &key)
{
    if (m_thread)
        return false;
    static std::atomic_int runs = 0;
    const QString name = u"wb-verify:%1"_s.arg(++runs);
    m_stop = false;
    m_thread = QThread::create([this, connectionText, key, name] {
        const Verify::Report report =
            check(connectionText, name, key, [this](qint64, qint64) { return !m_stop.load(); });
        // Delivered on this object's thread; dropped when the object is gone first.
        QMetaObject::invokeMethod(
            this,
            [this, report] {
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
