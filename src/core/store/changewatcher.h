#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Tells when another program or station changed the tickets of a database, so a
// list can read them again. A file is asked for its data version every second (it
// moves only with other connections' commits); a server tells through its
// 'wb_tickets' notification, heard on the connection the screens share, and this
// program's own saves are not told. A server connection made again (a restart, a
// restore, the network) starts unheard: what was saved meanwhile counts as changed.
class ChangeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ChangeWatcher(const QString &connectionText, QObject *parent = nullptr);

    // Starts listening and takes the version the list was read at: a commit in the
    // first second counts.
    void start(int intervalMs = 1000);
    // Asks now instead of at the next tick.
    void check();

    // Whether the list hears of other stations' changes: false while the server is out
    // of reach or will not tell. A file is always heard (only its version is asked).
    bool isLive() const { return m_live; }

Q_SIGNALS:
    void changed();
    void liveChanged(bool live);
    // After every tick, changed or not: a screen that held a change back (under a
    // dialog) applies it here.
    void checked();

private:
    void listen();
    void setLive(bool live);

    QString m_connectionText;
    QTimer m_timer;
    qint64 m_dataVersion = -1;
    // The server connection whose notifications are heard (its count); a connection
    // made again has a new one.
    int m_listenedGeneration = -1;
    bool m_live = true;
};
