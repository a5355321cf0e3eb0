#include "core/store/changewatcher.h"

#include "core/store/connection.h"
#include "core/store/dialect.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

const QString TicketsChannel = u"wb_tickets"_s;

} // namespace

ChangeWatcher::ChangeWatcher(const QString &connectionText, QObject *parent)
    : QObject(parent), m_connectionText(connectionText)
{
    connect(&m_timer, &QTimer::timeout, this, &ChangeWatcher::check);
}

void ChangeWatcher::start(int intervalMs)
{
    listen();
    check();
    // A server tells instead; the ticks then only notice a connection made again and
    // let a screen apply what waited for a dialog.
    m_timer.start(intervalMs);
}

void ChangeWatcher::check()
{
    const Store::Dialect &dialect = Store::Dialect::of(m_connectionText);
    QString error;
    QSqlDatabase db = Store::database(m_connectionText, &error);
    if (!db.isOpen()) {
        setLive(!dialect.isServer());
        Q_EMIT checked();
        return;
    }
    if (!dialect.isServer()) {
        QSqlQuery query(db);
        if (query.exec(u"PRAGMA data_version"_s) && query.next()) {
            const qint64 version = query.value(0).toLongLong();
            const bool moved = m_dataVersion >= 0 && version != m_dataVersion;
            m_dataVersion = version;
            if (moved)
                Q_EMIT changed();
        }
    } else if (Store::generation(m_connectionText) != m_listenedGeneration) {
        listen();
        Q_EMIT changed();
    }
    Q_EMIT checked();
}

void ChangeWatcher::listen()
{
    const Store::Dialect &dialect = Store::Dialect::of(m_connectionText);
    QString error;
    QSqlDatabase db = Store::database(m_connectionText, &error);
    if (!db.isOpen() || !dialect.isServer()) {
        setLive(!dialect.isServer());
        return;
    }
    QSqlDriver *driver = db.driver();
    // Tried once per connection: a server that will not tell is not asked every second.
    m_listenedGeneration = Store::generation(m_connectionText);
    // A watcher made again on the same connection (another user's window) finds it subscribed.
    if (!driver->subscribedToNotifications().contains(TicketsChannel)
        && !driver->subscribeToNotification(TicketsChannel)) {
        qWarning("Ticket list: no notifications from the server: %s", qPrintable(driver->lastError().text()));
        setLive(false);
        return;
    }
    setLive(true);
    // The same driver serves a connection made again: one handler, however often subscribed.
    disconnect(driver, &QSqlDriver::notification, this, nullptr);
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString &name, QSqlDriver::NotificationSource source, const QVariant &) {
                // This program's own saves refresh the list where they are made.
                if (name != TicketsChannel || source == QSqlDriver::SelfSource)
                    return;
                Q_EMIT changed();
                check();
            });
}

void ChangeWatcher::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    Q_EMIT liveChanged(live);
}
