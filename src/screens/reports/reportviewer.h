#pragma once

#include "core/reports/reportengine.h"

#include <QPrinter>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class PagePreview;
class QToolBar;

// The preview both viewer screens show: pages with zoom and paging, printing,
// page setup and saving as PDF (and as CSV for summary reports).
class QDialog;

class ReportViewer : public QWidget
{
    Q_OBJECT

public:
    explicit ReportViewer(QWidget *parent = nullptr);
    ~ReportViewer() override;

    // A viewer filling a viewer window (right to left, resizable, sized to the screen).
    static ReportViewer *fill(QDialog *window, int maxWidth);

    // Renders the request away from the screens' thread, with progress and a cancel
    // button once it takes a while, and shows it; on failure shows the engine's
    // message and stays empty, and stays empty without a word when cancelled.
    bool open(const ReportRequest &request);
    // Whether the last open() was cancelled by the user.
    bool cancelled() const { return m_cancelled; }
    void setReport(std::unique_ptr<RenderedReport> report);
    const RenderedReport *report() const { return m_report.get(); }
    int pageCount() const;
    // Prints the report, only the printer's page range when it has one. With a
    // print counter the print is counted first, and not made when it cannot be.
    void printTo(QPrinter *printer);
    // Summary reports offer their rows as CSV too.
    void setCsvOffered(bool offered);

    // A report whose every copy is counted (a ticket): the counter counts one print
    // as it leaves the program, printed or saved as PDF, and returns its number,
    // which chooses the copy mark it carries; a failure stops it. The preview shows
    // the mark of the next print; `printed` is the count so far.
    using PrintCounter = std::function<Result<int>()>;
    void countPrints(PrintCounter counter, int printed);

    // Seams: the renderer behind open() (run on a thread of its own, as the engine is)
    // and the save-file question (an empty path cancels). Each setter returns the
    // previous one; an empty function restores the default.
    using Renderer =
        std::function<Result<std::unique_ptr<RenderedReport>>(const ReportRequest &, const ReportProgress &)>;
    using SavePath = std::function<QString(QWidget *parent, const QString &caption, const QString &suggested,
                                           const QString &filter)>;
    static Renderer setRenderer(Renderer renderer);
    static SavePath setSavePath(SavePath savePath);

private:
    void updateActions();
    void updatePageLabel();
    void print();
    void pageSetup();
    void relayoutPreview();
    void savePdf();
    void saveCsv();
    void saveXlsx();
    QString suggestedName(const QString &suffix) const;
    // Writes the report to a file away from the screens' thread; Cancelled when the
    // user stopped it.
    enum class Kind { Pdf, Csv, Xlsx };
    void saveRows(Kind kind);
    Result<void> writeFile(const QString &text, const QString &path, Kind kind);
    bool countPrint();
    void markNextPrint();

    std::unique_ptr<RenderedReport> m_report;
    QPrinter m_printer;
    QToolBar *m_toolBar = nullptr;
    PagePreview *m_preview = nullptr;
    QLabel *m_pageLabel = nullptr;
    QList<QAction *> m_reportActions;
    QAction *m_csvAction = nullptr;
    QAction *m_xlsxAction = nullptr;
    bool m_csvOffered = false;
    bool m_cancelled = false;
    PrintCounter m_counter;
    int m_printed = 0;
};
