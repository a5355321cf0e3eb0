#pragma once

#include "core/reports/printrequest.h"
#include "core/reports/reportengine.h"

#include <QDialog>

class ReportViewer;
class Station;
struct User;

// Shows the weighing ticket a print request names, ready to print.
class FrmGhabzPrint : public QDialog
{
    Q_OBJECT

public:
    FrmGhabzPrint(Station &station, const User &user, const TicketPrintRequest &ticket, QWidget *parent = nullptr);

    // The ticket template with the ticket's selection and its net weight in words.
    static ReportRequest request(const Station &station, const TicketPrintRequest &ticket);

    ReportViewer *CrystalReport = nullptr;
};
