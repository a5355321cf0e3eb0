#pragma once

#include "core/base/result.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPaintDevice;
class QPainter;
class QPagedPaintDevice;
class QTextDocument;
class RowSpool;

// How far a long job has come: done of total (total 0 while it is not known). When
// it returns false the job stops, fails with ReportEngine::cancelled() and leaves no
// file behind. Called from the thread the job runs on.
using ReportProgress = std::function<bool(qint64 done, qint64 total)>;

// What a viewer asks of the report engine: a template, the record selection and
// named values, and the database to read.
struct ReportRequest
{
    QString templateFile;              // full path of the .rpt file
    std::optional<QString> selection;  // record selection formula; absent = the template's own
    // Named formula values as the callers set them: a string literal "'…'".
    QList<std::pair<QString, QString>> formulaValues;
    QString connectionText;            // the business database
};

// A rendered report: laid-out HTML with its images, ready to show, print, or save.
class RenderedReport
{
public:
    QString title;
    QString html;
    QMap<QString, QImage> images; // resources the HTML names ("chart.png")
    QPageLayout pageLayout;
    // The rows as a table, for saving as CSV. A long report keeps its lines on disk in
    // csvSpool, before those of csvRows: read them all with eachCsvRow().
    QStringList csvHeader;
    QList<QStringList> csvRows;
    std::shared_ptr<const RowSpool> csvSpool;
    qsizetype csvRowCount() const;
    // Every CSV line in order, until each fails: that failure is the result. Io when
    // the lines kept on disk cannot be read, Cancelled when progress (lines done of
    // all, asked every 1,024 lines) stops it.
    Result<void> eachCsvRow(const std::function<Result<void>(const QStringList &line)> &each,
                            const ReportProgress &progress = {}) const;
    // Plain text painted at the top of every page (empty: none), and whether the
    // foot of every page says "page N of M".
    QString runningHeader;
    bool pageNumbers = true;
    QString printDate; // shown at the foot of every page with the page number
    // A mark stamped at the top of every page, over whatever the template holds
    // ("رونوشت 2" on a ticket printed before); empty: none.
    QString copyMark;
    // The long table as the engine built it, with the HTML it belongs to: painting
    // reads the table back out of html only when html has changed since.
    struct LongTable;
    std::shared_ptr<LongTable> longTable;

    // A new document holding the HTML and its images, paginated for pageLayout.
    std::unique_ptr<QTextDocument> document() const;
    // Paints every page on a printer or PDF writer (its page layout is set first).
    void print(QPagedPaintDevice *device) const;
    // Io when the device cannot be painted on.
    Result<void> paint(QPagedPaintDevice *device) const;
    // The file appears whole or not at all: a failed or stopped write leaves what was there.
    Result<void> writePdf(const QString &path, const ReportProgress &progress = {}) const;
    // Every page on any device; newPage() moves it on to the next page.
    Result<void> paintPages(QPaintDevice *device, const std::function<bool()> &newPage,
                            const ReportProgress &progress = {}) const;

    // The pages laid out for a device's resolution, to paint one at a time (a
    // preview shows a few of thousands); they stay valid while the report lives.
    struct Pages;
    std::shared_ptr<const Pages> layoutPages(QPaintDevice *device) const;
    // The same, telling progress (0 of 0: the pages are not known yet) while it measures
    // a long table's rows; nullptr when progress stopped it.
    std::shared_ptr<const Pages> layoutPages(QPaintDevice *device, const ReportProgress &progress) const;
    static int pageCount(const Pages &pages);
    // Page n (from 0) in the device's pixels, the printable area's top left at 0,0.
    void paintPage(QPainter *painter, const Pages &pages, int n) const;
    // UTF-8 with a byte-order mark, so spreadsheet programs keep the Persian text.
    Result<void> writeCsv(const QString &path, const ReportProgress &progress = {}) const;
    // The same rows as a spreadsheet: one right-to-left sheet, numbers as numbers.
    Result<void> writeXlsx(const QString &path, const ReportProgress &progress = {}) const;
};

namespace ReportEngine {

// The message every viewer shows when rendering fails.
QString failureText();
// The words of a job stopped through its progress, and its failure.
QString cancelledText();
Failure cancelled();

// Opens the template, applies the selection and values, reads the rows afresh and
// renders them. Progress counts rows read of rows selected; when it stops the job the
// failure is Cancelled (cancelledText()), any other is Io with failureText() and the
// engine's words as its detail. Runs on any thread: the connection it reads through
// is that thread's.
Result<std::unique_ptr<RenderedReport>> run(const ReportRequest &request, const ReportProgress &progress = {});

} // namespace ReportEngine
