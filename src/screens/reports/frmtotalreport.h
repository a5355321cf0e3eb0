#pragma once

#include "core/reports/reportengine.h"

#include <QDialog>

class ReportViewer;

// Shows the summary report the report screen asked for.
class FrmTotalReport : public QDialog
{
    Q_OBJECT

public:
    explicit FrmTotalReport(QWidget *parent = nullptr);

    // The chosen template; its date range and filters, except for the open-tickets
    // report, which selects its own records.
    static ReportRequest request();

    ReportViewer *CrystalReport = nullptr;
};
