/*
 * Shows one summary report: the dialog fills itself with a report viewer, lets its rows be saved
 * as CSV or Excel, and renders the request built from the summary and the station's database
 * connection.
 */
#include "screens/reports/frmtotalreport.h"

#include "core/texts/reports.h"

#include "core/station/station.h"
#include "screens/reports/reportviewer.h"

#include <climits>

using namespace Qt::StringLiterals;

FrmTotalReport::FrmTotalReport(Station &station, const SummaryRequest &summary, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmTotalReport"_s);
    setWindowTitle(Texts::Reports::SummaryViewerTitle.str());
    // INT_MAX leaves the width limited only by the screen, up to nine tenths of it.
    CrystalReport = ReportViewer::fill(this, INT_MAX);
    // Summaries can be saved as rows, which the viewer hides unless offered.
    CrystalReport->setCsvOffered(true);
    CrystalReport->open(request(station, summary));
}

ReportRequest FrmTotalReport::request(const Station &station, const SummaryRequest &summary)
{
    return SummarySelection::request(summary, station.DbConnectionString);
}
