#pragma once

#include "core/reports/printrequest.h"

#include <QDialog>

#include <functional>
#include <variant>

class QTimer;
class Station;
struct User;

// Stands between a print request and its viewer: shown at once, it opens the ticket
// or summary viewer on its timer's first tick and closes when the viewer closes.
class FrmWaiting : public QDialog
{
    Q_OBJECT

public:
    using Request = std::variant<TicketPrintRequest, SummaryRequest>;
    // Opens a waiting screen modally and returns when it has closed; tests replace it.
    using Runner = std::function<void(QWidget *parent, const Request &request)>;

    FrmWaiting(Station &station, const User &user, Request request, QWidget *parent = nullptr);

    static Runner setRunner(Runner runner);
    // Prints one ticket through the waiting screen and the ticket viewer.
    static void printTicket(QWidget *parent, Station &station, const User &user, const TicketPrintRequest &request);
    // Shows a summary through the waiting screen and the summary viewer.
    static void printSummary(QWidget *parent, Station &station, const User &user, const SummaryRequest &request);

    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    static void run(QWidget *parent, Station &station, const User &user, const Request &request);
    void openViewer();

    Station &m_station;
    const User &m_user;
    Request m_request;
    bool m_viewerOpened = false;
};
