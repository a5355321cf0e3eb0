#include "reports/frmtotalreport.h"

#include "app/apppaths.h"
#include "app/sessionstate.h"
#include "reports/reportviewer.h"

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
    ReportRequest request;
    request.templateFile = AppPaths::reportsFolder() + u'/' + s.ReportFileName;
    if (s.ReportFileName != u"RptRivivevReport.rpt"_s) {
        request.selection = s.ReportSelection;
        request.formulaValues.append({u"Stdate"_s, u"'"_s + s.ReportFromDate + u"'"_s});
        request.formulaValues.append({u"Eddate"_s, u"'"_s + s.ReportToDate + u"'"_s});
    }
    request.connectionText = s.DbConnectionString;
    return request;
}
