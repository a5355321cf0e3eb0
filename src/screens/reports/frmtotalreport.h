#pragma once

#include "core/reports/printrequest.h"
#include "core/reports/reportengine.h"

#include <QDialog>

class ReportViewer;
class Station;

// Shows the summary report the report screen asked for.
class FrmTotalReport : public QDialog
{
    Q_OBJECT

public:
    FrmTotalReport(Station &station, const SummaryRequest &summary, QWidget *parent = nullptr);

    // The chosen template; its date range and filters, except for the open-tickets
    // report, which selects its own records.
    static ReportRequest request(const Station &station, const SummaryRequest &summary);

    ReportViewer *CrystalReport = nullptr;
};
