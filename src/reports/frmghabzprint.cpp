#include "reports/frmghabzprint.h"

#include "app/apppaths.h"
#include "app/sessionstate.h"
#include "reports/reportviewer.h"


using namespace Qt::StringLiterals;

FrmGhabzPrint::FrmGhabzPrint(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmGhabzPrint"_s);
    setWindowTitle(u"فرم نمايش و چاپ قبض"_s);
    CrystalReport = ReportViewer::fill(this, 900);
    CrystalReport->open(request());
}

ReportRequest FrmGhabzPrint::request()
{
    const SessionState &s = session();
    ReportRequest request;
    request.templateFile = AppPaths::reportsFolder() + u"/RptGhabz.rpt"_s;
    request.selection = s.ReportSelection;
    request.formulaValues.append({u"harf"_s, u"'"_s + s.NetWeightInWords + u" کيلوگرم "_s + u"'"_s});
    request.connectionText = s.DbConnectionString;
    return request;
}
