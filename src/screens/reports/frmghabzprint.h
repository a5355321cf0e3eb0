#pragma once

#include "core/reports/reportengine.h"

#include <QDialog>

class ReportViewer;

// Shows the weighing ticket the session's print request names, ready to print.
class FrmGhabzPrint : public QDialog
{
    Q_OBJECT

public:
    explicit FrmGhabzPrint(QWidget *parent = nullptr);

    // The ticket template with the session's selection and net weight in words.
    static ReportRequest request();

    ReportViewer *CrystalReport = nullptr;
};
