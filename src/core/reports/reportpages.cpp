/*
 * Lays a rendered report out into pages for one paint device and paints them. layoutPages() splits
 * the HTML around its long table (the engine's table when the HTML is unchanged, otherwise one
 * taken out again), measures the table's rows, breaks them into pages that each repeat the header,
 * and puts the text after the table under the last rows or on pages of its own. With no long
 * table, the whole document is paginated as one. paintPage() draws the copy mark, running header
 * and footer on each page, then that page's share of the content. paintPages() runs both over a
 * device with progress, and writePdf() uses it to fill a part file that it commits only when
 * complete.
 */
#include "core/reports/reportengine.h"

#include "core/texts/reportengine.h"

#include "core/reports/pdfdevice.h"
#include "core/reports/persianfont.h"
#include "core/reports/reportdocument.h"
#include "core/base/partfile.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;
using namespace ReportParts;

// Any failure of paint() is dropped here; callers that need it call paint().
void RenderedReport::print(QPagedPaintDevice *device) const
{
    (void)paint(device);
}

namespace {

// The copy mark, bold in a double frame in the middle of its band, so that a copy
// is not taken for the first print at a glance.
void paintCopyMark(QPainter *painter, const QString &mark, const QRectF &band, double dpi)
{
    QFont font;
    font.setFamilies(PersianFont::families());
    font.setBold(true);
    // 15 points in device pixels, so the mark looks the same size at any resolution. At 300 dpi
    // that is qRound(62.5) = 63 pixels, and the 3 mm pad is about 35 pixels.
    font.setPixelSize(std::max(1, qRound(15 * dpi / 72)));
    const QFontMetricsF metrics(font, painter->device());
    const double pad = 3 * dpi / 25.4;
    const double w = metrics.horizontalAdvance(mark) + 4 * pad;
    const double h = std::min(band.height() * 0.8, metrics.height() + 1.2 * pad);
    // Centred across the band and vertically within its top 90%; the height is capped at 80% of
    // the band so the frame never fills it.
    const QRectF box(band.center().x() - w / 2, band.top() + (band.height() * 0.9 - h) / 2, w, h);
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::black, 0.6 * dpi / 25.4));
    painter->drawRect(box);
    const double gap = 0.8 * dpi / 25.4;
    painter->setPen(QPen(Qt::black, 0.25 * dpi / 25.4));
    // The inner frame sits 0.8 mm inside the 0.6 mm outer one, which gives the double line.
    painter->drawRect(box.adjusted(gap, gap, -gap, -gap));
    painter->setFont(font);
    QTextOption centre(Qt::AlignCenter);
    centre.setTextDirection(Qt::RightToLeft);
    painter->drawText(box, mark, centre);
    painter->restore();
}

} // namespace

Result<void> RenderedReport::paint(QPagedPaintDevice *device) const
{
    if (!device->setPageLayout(pageLayout))
        return Failure::io(u"The printer does not take the report's page size"_s);
    return paintPages(device, [device] { return device->newPage(); });
}

// What each page shows: rows [from, to) of the long table under the top part (first
// page) or the table header, then the part after the table at tailY, or page
// tailPage of the part after the table (or of the whole document) on pages of its own.
struct RenderedReport::Pages
{
    struct Page
    {
        // -1 means this page has no table rows.
        double tableY = -1;
        qsizetype from = 0, to = 0;
        // -1 means no text is drawn under the rows on this page.
        double tailY = -1;
        // -1 means this is not a page of the after-table text (or of the whole document) on its
        // own.
        int tailPage = -1;
    };
    std::vector<Page> pages;
    // Owns a table taken from the HTML here; it stays null when the engine's table is reused, and
    // table then points into longTable.
    std::unique_ptr<RowTable> taken;
    RowTable *table = nullptr;
    std::unique_ptr<QTextDocument> top, tail;
    double topHeight = 0;
    double dpi = 0;
    // paintRect has its origin at the printable area's top left. body is what is left after the
    // mark and header bands at the top and the footer band at the bottom.
    QRectF paintRect, body;
    double markH = 0, headerH = 0, footerH = 0; // the mark's band, then the running header's
};

std::shared_ptr<const RenderedReport::Pages> RenderedReport::layoutPages(QPaintDevice *device) const
{
    return layoutPages(device, {});
}

std::shared_ptr<const RenderedReport::Pages> RenderedReport::layoutPages(QPaintDevice *device,
                                                                         const ReportProgress &progress) const
{
    auto laid = std::make_shared<Pages>();
    Pages &l = *laid;
    l.dpi = device->logicalDpiY();
    const double pxPerMm = l.dpi / 25.4;
    l.paintRect = QRectF(QPointF(0, 0), pageLayout.paintRectPixels(device->logicalDpiX()).size());
    // Each band is zero when it has nothing to show, so body grows into its space.
    l.markH = copyMark.isEmpty() ? 0 : kCopyMarkMm * pxPerMm;
    l.headerH = runningHeader.isEmpty() ? 0 : kHeaderMm * pxPerMm;
    l.footerH = pageNumbers ? kFooterMm * pxPerMm : 0;
    const double top = l.markH + l.headerH;
    l.body = QRectF(0, top, l.paintRect.width(), l.paintRect.height() - top - l.footerH);
    const QRectF &body = l.body;

    QString before, after;
    // The engine's table is reused only while html is exactly what it was built from; edited HTML
    // is split again.
    if (longTable && longTable->html == html) {
        l.table = longTable->table.get();
        before = longTable->before;
        after = longTable->after;
    } else {
        l.taken = RowTable::take(html, &before, &after);
        l.table = l.taken.get();
    }
    RowTable *table = l.table;
    if (table) {
        l.top = partDocument(*this, before, device, body.width());
        l.tail = partDocument(*this, after, device, body.width());
        l.topHeight = l.top->documentLayout()->documentSize().height();
        // The document margin is in units of 1/96 inch, so it is converted to device pixels; a
        // margin of 4 at 300 dpi is 12.5 pixels. The table is narrowed by it on both sides so it
        // lines up with the text above and below it, and paintPage() shifts it by the same amount.
        const double margin = l.top->documentMargin() * l.dpi / 96.0;
        // Measuring can take long, so it asks progress with 0 of 0. A false answer ends the layout
        // with nullptr.
        if (!table->layout(device, body.width() - 2 * margin, [&progress] { return !progress || progress(0, 0); }))
            return nullptr;
        Pages::Page page;
        // The first page starts the table below the top part. Later pages start it at 0, and every
        // page repeats the header.
        page.tableY = l.topHeight + table->marginTop();
        double y = page.tableY + table->headerHeight();
        for (qsizetype i = 0; i < table->rowCount(); ++i) {
            const double h = table->rowHeight(i);
            // A row moves to the next page when it would overflow the body, unless it is the
            // page's first row: a row taller than the page gets a page to itself instead of an
            // endless run of empty pages. For example, with a body 1000 high, a header of 50 and
            // rows of 300, rows 0 to 2 end at 950 and row 3 starts page 2.
            if (y + h > body.height() && i > page.from) {
                page.to = i;
                l.pages.push_back(page);
                page = Pages::Page{};
                page.tableY = 0;
                page.from = i;
                y = table->headerHeight();
            }
            y += h;
        }
        page.to = table->rowCount();
        // Text after the table that is only whitespace is given no space or pages.
        const bool tailShows = !l.tail->toPlainText().trimmed().isEmpty();
        const double tailHeight = l.tail->documentLayout()->documentSize().height();
        if (tailShows && y + tailHeight <= body.height())
            page.tailY = y;
        l.pages.push_back(page);
        // Text that does not fit under the last rows gets its own pages at body size, each drawn
        // from its own band of the tail document.
        if (tailShows && page.tailY < 0) {
            l.tail->setPageSize(body.size());
            for (int i = 0; i < l.tail->pageCount(); ++i) {
                Pages::Page more;
                more.tailPage = i;
                l.pages.push_back(more);
            }
        }
    } else {
        // No long table: the whole document is paginated at body size, and each page is one band
        // of it, drawn from top.
        l.top = newDocument(*this, html);
        l.top->documentLayout()->setPaintDevice(device);
        l.top->setPageSize(body.size());
        fitToWidth(l.top.get(), body.width());
        for (int i = 0; i < l.top->pageCount(); ++i) {
            Pages::Page page;
            page.tailPage = i;
            l.pages.push_back(page);
        }
    }
    return laid;
}

int RenderedReport::pageCount(const Pages &pages)
{
    return int(pages.pages.size());
}

void RenderedReport::paintPage(QPainter *painter, const Pages &l, int n) const
{
    const Pages::Page &page = l.pages[size_t(n)];
    const QRectF &body = l.body;
    QFont small;
    small.setFamilies(PersianFont::families());
    // small is sized in points; a label is 8 points whatever the painter's device.
    small.setPixelSize(std::max(1, qRound(8 * l.dpi / 72))); // 8 points whatever the painter's device
    QTextOption right(Qt::AlignRight | Qt::AlignVCenter);
    right.setTextDirection(Qt::RightToLeft);
    QTextOption left(Qt::AlignLeft | Qt::AlignVCenter);
    left.setTextDirection(Qt::RightToLeft);
    QTextOption centre(Qt::AlignHCenter | Qt::AlignVCenter);
    centre.setTextDirection(Qt::RightToLeft);
    const QPen rule(QColor(120, 120, 120), std::max(1.0, l.dpi / 150));
    const QRectF &paintRect = l.paintRect;

    if (!copyMark.isEmpty())
        paintCopyMark(painter, copyMark, QRectF(0, 0, paintRect.width(), l.markH), l.dpi);
    painter->setFont(small);
    if (!runningHeader.isEmpty()) {
        const double y = l.markH;
        painter->setPen(Qt::black);
        // The header text fills the top 75% of its band, with a rule at 80%.
        painter->drawText(QRectF(0, y, paintRect.width(), l.headerH * 0.75), runningHeader, right);
        painter->setPen(rule);
        painter->drawLine(QPointF(0, y + l.headerH * 0.8), QPointF(paintRect.width(), y + l.headerH * 0.8));
    }
    if (pageNumbers) {
        const double y = paintRect.height() - l.footerH;
        painter->setPen(rule);
        // The footer rule is at 20% of its band. Below it the page number is centred and the print
        // date, if any, is at the left edge.
        painter->drawLine(QPointF(0, y + l.footerH * 0.2), QPointF(paintRect.width(), y + l.footerH * 0.2));
        painter->setPen(Qt::black);
        const QRectF line(0, y + l.footerH * 0.25, paintRect.width(), l.footerH * 0.75);
        painter->drawText(line, say(Texts::ReportEngine::PageOf, n + 1, l.pages.size()), centre);
        if (!printDate.isEmpty())
            painter->drawText(line, Texts::ReportEngine::PrintDate.str() + printDate, left);
    }
    if (!l.table) {
        // Page n shows the document's band from n body heights down, clipped to one body height.
        const QRectF clip(0, page.tailPage * body.height(), body.width(), body.height());
        drawDocument(painter, l.top.get(), clip, body.topLeft());
        return;
    }
    // Only the first page shows the part above the table.
    if (n == 0)
        drawDocument(painter, l.top.get(), QRectF(0, 0, body.width(), l.topHeight), body.topLeft());
    if (page.tableY >= 0) {
        painter->save();
        // The table paints in body coordinates, shifted by the same margin it was narrowed by in
        // layoutPages().
        painter->translate(body.left() + l.top->documentMargin() * l.dpi / 96.0, body.top());
        l.table->paint(painter, page.tableY, page.from, page.to);
        painter->restore();
    }
    if (page.tailY >= 0) {
        const double h = l.tail->documentLayout()->documentSize().height();
        drawDocument(painter, l.tail.get(), QRectF(0, 0, body.width(), h), body.topLeft() + QPointF(0, page.tailY));
    }
    if (page.tailPage >= 0) {
        const QRectF clip(0, page.tailPage * body.height(), body.width(), body.height());
        drawDocument(painter, l.tail.get(), clip, body.topLeft());
    }
}

Result<void> RenderedReport::paintPages(QPaintDevice *device, const std::function<bool()> &newPage,
                                        const ReportProgress &progress) const
{
    // Layout is done for this device's resolution first; nullptr means progress stopped it.
    const auto pages = layoutPages(device, progress);
    if (!pages)
        return ReportEngine::cancelled();
    QPainter painter;
    if (!painter.begin(device))
        return Failure::io(u"Cannot paint on the printer or file"_s);
    for (int n = 0; n < pageCount(*pages); ++n) {
        // Progress reports pages painted so far out of all pages, once before each page.
        if (progress && !progress(n, pageCount(*pages))) {
            painter.end();
            return ReportEngine::cancelled();
        }
        // The device opens on its first page, so a new page is started only before the second and
        // later ones. Each early return ends the painter first.
        if (n > 0 && !newPage()) {
            painter.end();
            return Failure::io(u"Cannot start a new page"_s);
        }
        paintPage(&painter, *pages, n);
    }
    painter.end();
    return {};
}

Result<void> RenderedReport::writePdf(const QString &path, const ReportProgress &progress) const
{
    // Painted beside the target and moved over it only when whole, so a failed or
    // stopped write never leaves a truncated file where a good one was.
    PartFile part(path);
    if (const auto opened = part.open(); !opened)
        return opened.failure();
    // The first attempt writes through PdfDevice at 300 dpi into the part file, not into path.
    PdfDevice pdf(pageLayout, 300);
    pdf.setTitle(title);
    pdf.setCreator(u"Weighbridge"_s);
    Result<void> fast = paintPages(&pdf, [&pdf] { return pdf.newPage(); }, progress);
    if (fast)
        fast = pdf.write(part.fileName());
    // A stopped job is returned at once, without a second attempt and without a commit.
    if (!fast && fast.failure().kind == Failure::Kind::Cancelled)
        return fast;
    if (!fast) {
        // A font it cannot embed: the general writer takes any font.
        QPdfWriter writer(part.fileName());
        writer.setTitle(title);
        writer.setCreator(u"Weighbridge"_s);
        writer.setResolution(300);
        if (!writer.setPageLayout(pageLayout))
            return Failure::io(u"The printer does not take the report's page size"_s);
        // The second attempt lays out and paints again for the writer's device, so progress starts
        // over from page 0.
        if (auto painted = paintPages(&writer, [&writer] { return writer.newPage(); }, progress); !painted)
            return painted;
    }
    // Only a complete file is moved over path; until then, whatever was at path stays there.
    if (const auto committed = part.commit(); !committed)
        return committed.failure();
    return {};
}
