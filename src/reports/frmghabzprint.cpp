#include "reports/frmghabzprint.h"

#include "app/apppaths.h"
#include "app/sessionstate.h"
#include "reports/reportviewer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FrmGhabzPrint::FrmGhabzPrint(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmGhabzPrint"_s);
    setWindowTitle(u"فرم نمايش و چاپ قبض"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    CrystalReport = new ReportViewer(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CrystalReport);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    resize(qMin(900, screen.width() * 9 / 10), screen.height() * 9 / 10);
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
