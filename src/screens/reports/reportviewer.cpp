/*
 * Renders a report request and shows it in a page preview under a toolbar for printing, page
 * setup, saving as PDF and, when offered, saving rows as CSV or Excel. open renders through a
 * LongJob, with ReportEngine::run or a test replacement, and keeps the result or clears the report
 * on failure or cancellation. When a print counter is set, each print or PDF takes a number from
 * it before it is made, the report carries that number as its copy mark while it is painted, and
 * the preview then shows the next number. Every report action is enabled only while a report is
 * held, and file paths come from a dialog or a test replacement.
 */
#include "screens/reports/reportviewer.h"

#include "core/texts/reports.h"
#include "screens/widgets/messages.h"
#include "screens/reports/pagepreview.h"
#include "core/reports/ticketprints.h"
#include "screens/widgets/longjob.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Empty unless setRenderer installs one; open then falls back to ReportEngine::run.
ReportViewer::Renderer &renderer()
{
    static ReportViewer::Renderer current;
    return current;
}

// Empty unless setSavePath installs one; askSavePath then shows the file dialog.
ReportViewer::SavePath &savePath()
{
    static ReportViewer::SavePath current;
    return current;
}

// A magnifier with a plus or a minus; the styles offer none.
QIcon zoomIcon(bool in)
{
    // Drawn at 40 by 40 and shrunk to the toolbar's 20 by 20 icons.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x33, 0x44, 0x55), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(4, 4, 22, 22));
    painter.drawLine(QPointF(24, 24), QPointF(35, 35));
    painter.drawLine(QPointF(10, 15), QPointF(20, 15));
    if (in)
        painter.drawLine(QPointF(15, 10), QPointF(15, 20));
    return QIcon(pixmap);
}

// A paging arrow, with a bar at its tip for the first or last page. Drawn here: the
// styles' media icons are mirrored for right to left on some platforms and not on
// others, and the arrows must point the way the pages turn.
QIcon pageIcon(bool pointsLeft, bool toEnd)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x33, 0x44, 0x55));
    // The mirror turns x into 40 - x, so the same triangle and bar face the other way.
    if (pointsLeft) { // drawn pointing right, then turned round
        painter.translate(40, 0);
        painter.scale(-1, 1);
    }
    painter.drawPolygon(QPolygonF({QPointF(10, 8), QPointF(28, 20), QPointF(10, 32)}));
    if (toEnd)
        painter.drawRect(QRectF(29, 8, 4, 24));
    return QIcon(pixmap);
}

QString askSavePath(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    // An empty path means the choice was cancelled; every caller returns on it.
    if (savePath())
        return savePath()(parent, caption, suggested, filter);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

} // namespace

// High resolution so printed pages are laid out at the printer's own resolution.
ReportViewer::ReportViewer(QWidget *parent) : QWidget(parent), m_printer(QPrinter::HighResolution)
{
    setObjectName(u"CrystalReport"_s);
    setLayoutDirection(Qt::RightToLeft);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(u"ReportToolBar"_s);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setIconSize(QSize(20, 20));
    m_preview = new PagePreview(this);
    m_preview->setObjectName(u"ReportPreview"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_preview, 1);

    // Commands keep their words; zoom and paging are small buttons with tips.
    auto add = [this](const char *name, const QString &text, const QIcon &icon, auto slot, bool worded = true) {
        QAction *action = m_toolBar->addAction(icon, text);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(text);
        connect(action, &QAction::triggered, this, slot);
        if (!worded)
            static_cast<QToolButton *>(m_toolBar->widgetForAction(action))->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_reportActions.append(action);
        return action;
    };
    auto standard = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
    add("Act_Print", Texts::Reports::ViewerPrint.str(), QIcon(u":/icons/print.png"_s), &ReportViewer::print)->setShortcut(QKeySequence::Print);
    add("Act_PageSetup", Texts::Reports::ViewerPageSetup.str(), standard(QStyle::SP_FileDialogDetailedView), &ReportViewer::pageSetup);
    add("Act_SavePdf", Texts::Reports::ViewerSavePdf.str(), standard(QStyle::SP_DialogSaveButton), &ReportViewer::savePdf);
    m_csvAction = add("Act_SaveCsv", Texts::Reports::ViewerSaveCsv.str(), standard(QStyle::SP_FileIcon), &ReportViewer::saveCsv);
    // The same rows as a spreadsheet, from the CSV button's menu: the bar has no room
    // for another worded button beside the paging.
    m_xlsxAction = new QAction(standard(QStyle::SP_FileDialogDetailedView), Texts::Reports::ViewerSaveExcel.str(), this);
    m_xlsxAction->setObjectName(u"Act_SaveXlsx"_s);
    connect(m_xlsxAction, &QAction::triggered, this, &ReportViewer::saveXlsx);
    m_reportActions.append(m_xlsxAction);
    auto *rowsMenu = new QMenu(this);
    rowsMenu->addAction(m_xlsxAction);
    if (auto *csvButton = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(m_csvAction))) {
        csvButton->setMenu(rowsMenu);
        // A click on the button itself still saves CSV; only its arrow opens the menu.
        csvButton->setPopupMode(QToolButton::MenuButtonPopup);
    }
    m_toolBar->addSeparator();
    add("Act_ZoomIn", Texts::Reports::ViewerZoomIn.str(), zoomIcon(true), [this] { m_preview->zoomIn(); }, false);
    add("Act_ZoomOut", Texts::Reports::ViewerZoomOut.str(), zoomIcon(false), [this] { m_preview->zoomOut(); }, false);
    add("Act_FitWidth", Texts::Reports::ViewerFitWidth.str(), standard(QStyle::SP_TitleBarMaxButton), [this] { m_preview->fitToWidth(); },
        false);
    m_toolBar->addSeparator();
    // Pages are read from right to left: first and previous on the right pointing
    // right, next and last on the left pointing left.
    const bool rtl = isRightToLeft();
    // setCurrentPage clamps, so "previous" on page 1 and "next" on the last page stay put.
    add("Act_FirstPage", Texts::Reports::ViewerFirstPage.str(), pageIcon(!rtl, true), [this] { m_preview->setCurrentPage(1); }, false);
    add("Act_PreviousPage", Texts::Reports::ViewerPreviousPage.str(), pageIcon(!rtl, false),
        [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); }, false);
    m_pageLabel = new QLabel(m_toolBar);
    m_pageLabel->setObjectName(u"Lbl_Page"_s);
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    m_toolBar->addWidget(m_pageLabel);
    add("Act_NextPage", Texts::Reports::ViewerNextPage.str(), pageIcon(rtl, false),
        [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); }, false);
    // Goes through the viewer's count, which is 0 without a report; setCurrentPage ignores a
    // report with no pages.
    add("Act_LastPage", Texts::Reports::ViewerLastPage.str(), pageIcon(rtl, true), [this] { m_preview->setCurrentPage(pageCount()); }, false);

    connect(m_preview, &PagePreview::previewChanged, this, &ReportViewer::updatePageLabel);
    // No report yet, so every report action starts disabled and the page label empty.
    updateActions();
}

// For example, a 1920 by 1040 available screen with maxWidth INT_MAX gives a 1728 by 936 window.
ReportViewer *ReportViewer::fill(QDialog *window, int maxWidth)
{
    window->setLayoutDirection(Qt::RightToLeft);
    window->setWindowFlags(window->windowFlags() | Qt::WindowMinMaxButtonsHint);
    auto *viewer = new ReportViewer(window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewer);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window->resize(qMin(maxWidth, screen.width() * 9 / 10), screen.height() * 9 / 10);
    return viewer;
}

ReportViewer::~ReportViewer() = default;

ReportViewer::Renderer ReportViewer::setRenderer(Renderer replacement)
{
    // Returns the renderer it replaces so a test can restore it.
    return std::exchange(renderer(), std::move(replacement));
}

ReportViewer::SavePath ReportViewer::setSavePath(SavePath replacement)
{
    return std::exchange(savePath(), std::move(replacement));
}

bool ReportViewer::open(const ReportRequest &request)
{
    // Starts as a failure with the engine's own text, so a job that never runs the lambda counts
    // as failed.
    Result<std::unique_ptr<RenderedReport>> rendered = Failure::io(ReportEngine::failureText());
    const Renderer render = renderer() ? renderer() : Renderer(&ReportEngine::run);
    LongJob::run(window(), Texts::Reports::ViewerRendering.str(),
                 [&](const LongJob::Progress &progress) { rendered = render(request, progress); });
    // A cancel clears the report without a message; cancelled() then tells the caller not to show
    // the window.
    m_cancelled = !rendered && rendered.failure().kind == Failure::Kind::Cancelled;
    if (m_cancelled) {
        setReport(nullptr);
        return false;
    }
    if (!rendered) {
        qWarning("Report %s: %s", qPrintable(request.templateFile), qPrintable(rendered.failure().logText()));
        setReport(nullptr);
        Messages::show(window(), Texts::Reports::Notice, ReportEngine::failureText(), Messages::Icon::Critical);
        return false;
    }
    setReport(std::move(rendered).value());
    return true;
}

void ReportViewer::setReport(std::unique_ptr<RenderedReport> report)
{
    m_report = std::move(report);
    // The printer starts on the report's own paper, so the print dialog offers it.
    if (m_report)
        m_printer.setPageLayout(m_report->pageLayout);
    // A counted report previews the number its next print will take.
    if (m_report && m_counter)
        markNextPrint();
    m_preview->setReport(m_report.get());
    updateActions();
}

int ReportViewer::pageCount() const
{
    return m_report ? m_preview->pageCount() : 0;
}

void ReportViewer::setCsvOffered(bool offered)
{
    m_csvOffered = offered;
    updateActions();
}

void ReportViewer::countPrints(PrintCounter counter, int printed)
{
    m_counter = std::move(counter);
    m_printed = printed;
    if (!m_report)
        return;
    // Clears any old mark; with no counter the report is then unnumbered. The preview is laid out
    // again so the change shows.
    m_report->copyMark.clear();
    if (m_counter)
        markNextPrint();
    relayoutPreview();
}

// Counts the print about to leave and marks the report with its number. Taken
// before the paper or the file is made: a copy that is counted and then fails
// leaves a gap in the numbers, a copy made and then not counted would be a copy
// nobody knows of.
bool ReportViewer::countPrint()
{
    // Without a counter, prints go out unnumbered.
    if (!m_counter)
        return true;
    const Result<int> number = m_counter();
    if (!number) {
        qWarning("Print count: %s", qPrintable(number.failure().logText()));
        Messages::show(window(), Texts::Reports::Error, Texts::Reports::PrintNotCounted.str() + number.failure().text,
                       Messages::Icon::Critical);
        return false;
    }
    // The counter returns the new total. For example, with 3 already printed it returns 4 and this
    // copy is marked 4; markNextPrint then previews 5.
    m_printed = *number;
    m_report->copyMark = TicketPrints::copyMark(m_printed);
    return true;
}

// The preview of a counted report shows what the next print will carry.
void ReportViewer::markNextPrint()
{
    m_report->copyMark = TicketPrints::copyMark(m_printed + 1);
}

void ReportViewer::updateActions()
{
    for (QAction *action : std::as_const(m_reportActions))
        action->setEnabled(m_report != nullptr);
    // Rows can be saved only where the owner offered it; hidden actions still follow the enabled
    // state.
    m_csvAction->setVisible(m_csvOffered);
    m_xlsxAction->setVisible(m_csvOffered);
    updatePageLabel();
}

void ReportViewer::updatePageLabel()
{
    const int pages = pageCount();
    // The current page and the page count fill the text's two placeholders, in that order; without
    // pages the label is blank.
    m_pageLabel->setText(pages == 0 ? QString()
                                    : Texts::Reports::ViewerPageOf.str().arg(m_preview->currentPage()).arg(pages));
}

void ReportViewer::print()
{
    if (!m_report)
        return;
    QPrintDialog dialog(&m_printer, this);
    dialog.setWindowTitle(Texts::Reports::ViewerPrintTitle.str());
    // The dialog's page range is limited to 1 through the preview's page count.
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() == QDialog::Accepted)
        printTo(&m_printer);
}

void ReportViewer::printTo(QPrinter *printer)
{
    if (!m_report)
        return;
    // A failed count stops the print before anything reaches the printer.
    if (!countPrint())
        return;
    // Only the pages asked for: a range of a long summary must not print all of it.
    printer->setPageLayout(m_report->pageLayout);
    // Laid out on the printer itself, whose page count may differ from the preview's 300 dpi
    // layout, so the range is clamped to this count.
    const auto pages = m_report->layoutPages(printer);
    const int count = RenderedReport::pageCount(*pages);
    int from = 1, to = count;
    // fromPage 0 means no range was chosen. For example, with 10 pages a range of 3 to 20 prints 3
    // to 10, and 5 to 2 prints page 5 alone.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        from = std::max(1, printer->fromPage());
        to = std::min(count, std::max(from, printer->toPage()));
    }
    bool printed = false;
    {
        QPainter painter;
        // A painter that cannot begin leaves printed false, and nothing is painted.
        if (painter.begin(printer)) {
            printed = true;
            for (int n = from; n <= to; ++n) {
                // Each page after the first needs a new sheet; if one cannot be started, the rest
                // is dropped and an error is shown.
                if (n > from && !printer->newPage()) {
                    printed = false;
                    break;
                }
                // The loop counts pages from 1; paintPage takes them from 0.
                m_report->paintPage(&painter, *pages, n - 1);
            }
        }
    }
    // The number was spent even if printing failed, so the preview moves on to the next one.
    if (m_counter)
        markNextPrint();
    relayoutPreview();
    if (!printed)
        Messages::show(window(), Texts::Reports::Error, Texts::Reports::PrintFailed, Messages::Icon::Critical);
}

void ReportViewer::relayoutPreview()
{
    // Painting at another resolution measured the report anew: the preview lays out again.
    const int page = m_preview->currentPage();
    m_preview->setReport(m_report.get());
    m_preview->setCurrentPage(page);
}

void ReportViewer::pageSetup()
{
    if (!m_report)
        return;
    QPageSetupDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The report lays itself out on its own page layout, so the choice goes there.
    m_report->pageLayout = m_printer.pageLayout();
    relayoutPreview();
}

QString ReportViewer::suggestedName(const QString &suffix) const
{
    // Falls back to "report" when there is no title or it is blank; slashes become dashes so the
    // title cannot name a folder.
    QString base = m_report && !m_report->title.trimmed().isEmpty() ? m_report->title.trimmed() : u"report"_s;
    base.replace(u'/', u'-');
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Suggests the Documents folder, or the home folder when none is known.
    return QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(base + suffix);
}

void ReportViewer::savePdf()
{
    if (!m_report)
        return;
    QString path = askSavePath(this, Texts::Reports::ViewerSavePdfTitle.str(), suggestedName(u".pdf"_s), u"PDF (*.pdf)"_s);
    if (path.isEmpty())
        return;
    // A path typed without the suffix gets it, in any letter case.
    if (!path.endsWith(u".pdf"_s, Qt::CaseInsensitive))
        path += u".pdf"_s;
    // Counted only after a path was chosen, so a cancelled dialog spends no number.
    if (!countPrint())
        return;
    const Result<void> written = writeFile(Texts::Reports::ViewerSavePdfTitle.str(), path, Kind::Pdf);
    // Whether or not the file was written, the counted number is spent and the preview shows the
    // next one.
    if (m_counter) {
        markNextPrint();
        relayoutPreview();
    }
    // A cancelled write shows no message; any other failure shows its text.
    if (!written && written.failure().kind != Failure::Kind::Cancelled)
        Messages::show(window(), Texts::Reports::Error, Texts::Reports::FileNotSaved.str() + written.failure().text,
                       Messages::Icon::Critical);
}

void ReportViewer::saveCsv()
{
    saveRows(Kind::Csv);
}

void ReportViewer::saveXlsx()
{
    saveRows(Kind::Xlsx);
}

// Unlike the PDF, saved rows take no print number and change no copy mark.
void ReportViewer::saveRows(Kind kind)
{
    if (!m_report)
        return;
    const bool csv = kind == Kind::Csv;
    const QString suffix = csv ? u".csv"_s : u".xlsx"_s;
    const QString caption = Texts::Reports::ViewerSaveRowsTitle.str().arg(csv ? u"CSV"_s : u"Excel"_s);
    QString path = askSavePath(this, caption, suggestedName(suffix), csv ? u"CSV (*.csv)"_s : u"Excel (*.xlsx)"_s);
    if (path.isEmpty())
        return;
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    const Result<void> written = writeFile(caption, path, kind);
    if (!written && written.failure().kind != Failure::Kind::Cancelled)
        Messages::show(window(), Texts::Reports::Error, Texts::Reports::FileNotSaved.str() + written.failure().text,
                       Messages::Icon::Critical);
}

Result<void> ReportViewer::writeFile(const QString &text, const QString &path, Kind kind)
{
    // The report is read on the job's thread meanwhile: the preview paints none of it.
    m_preview->setUpdatesEnabled(false);
    // Starts as cancelled, so a job that never runs the lambda reports cancellation, not success.
    Result<void> written = ReportEngine::cancelled();
    const RenderedReport *report = m_report.get();
    LongJob::run(window(), text, [&](const LongJob::Progress &progress) {
        // The kind picks the writer; anything other than PDF or CSV is written as Excel.
        written = kind == Kind::Pdf   ? report->writePdf(path, progress)
                : kind == Kind::Csv ? report->writeCsv(path, progress)
                                    : report->writeXlsx(path, progress);
    });
    m_preview->setUpdatesEnabled(true);
    return written;
}
