#pragma once

#include "core/reports/printrequest.h"

#include <QDialog>

#include <functional>

class QTimer;
class Station;
struct User;

// Stands between a print request and its viewer: shown at once, it opens the ticket
// or summary viewer on its timer's first tick and closes when the viewer closes.
class FrmWaiting : public QDialog
{
    Q_OBJECT

public:
    explicit FrmWaiting(QWidget *parent = nullptr);

    // Opens a waiting screen modally and returns when it has closed; tests replace it.
    static void run(QWidget *parent);
    static std::function<void(QWidget *)> setRunner(std::function<void(QWidget *)> runner);
    // Prints one ticket through the waiting screen and the ticket viewer.
    static void printTicket(QWidget *parent, Station &station, const User &user, const TicketPrintRequest &request);

    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openViewer();

    bool m_viewerOpened = false;
};
