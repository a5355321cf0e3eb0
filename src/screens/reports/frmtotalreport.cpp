#include "screens/reports/frmtotalreport.h"

#include "core/config/apppaths.h"
#include "core/station/sessionstate.h"
#include "screens/reports/reportviewer.h"
#include "core/reports/summaryselection.h"

#include <climits>


using namespace Qt::StringLiterals;

FrmTotalReport::FrmTotalReport(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmTotalReport"_s);
    setWindowTitle(u"فرم نمايش و چاپ گزارشات کلي باسکول"_s);
    CrystalReport = ReportViewer::fill(this, INT_MAX);
    CrystalReport->setCsvOffered(true);
    CrystalReport->open(request());
}

ReportRequest FrmTotalReport::request()
{
    const SessionState &s = session();
    return SummarySelection::request(s.ReportFileName, s.ReportSelection, s.ReportFromDate, s.ReportToDate,
                                     s.DbConnectionString);
}
