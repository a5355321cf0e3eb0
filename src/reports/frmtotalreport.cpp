#include "reports/frmtotalreport.h"

#include "app/apppaths.h"
#include "app/sessionstate.h"
#include "reports/reportviewer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FrmTotalReport::FrmTotalReport(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmTotalReport"_s);
    setWindowTitle(u"فرم نمايش و چاپ گزارشات کلي باسکول"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    CrystalReport = new ReportViewer(this);
    CrystalReport->setCsvOffered(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CrystalReport);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    resize(screen.width() * 9 / 10, screen.height() * 9 / 10);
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
