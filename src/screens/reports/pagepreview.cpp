/*
 * Previews a rendered report as a scrolling column of pages. setReport lays the report out on a
 * 300 dpi PDF device, and the page size, zoom and page count together set the scroll ranges.
 * paintEvent draws only the pages that reach into the viewport, each rendered once per zoom into a
 * small QCache of images. The current page is kept through zooming and resizing: scrolling done by
 * the code is counted in m_placing so that scrollContentsBy leaves the current page alone, while
 * any other scrolling sets it to the page at the top.
 */
#include "screens/reports/pagepreview.h"

#include "core/reports/pdfdevice.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// The resolution pages are laid out for, as for a PDF: the preview then shows the
// page breaks a saved file has.
constexpr int kLayoutDpi = 300;

} // namespace

PagePreview::PagePreview(QWidget *parent) : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    // Images go in at the default cost of 1, so at most 12 pages are held; QCache drops the least
    // recently used beyond that.
    m_images.setMaxCost(12);
}

PagePreview::~PagePreview() = default;

void PagePreview::setReport(const RenderedReport *report)
{
    m_report = report;
    m_images.clear();
    m_pages.reset();
    if (report) {
        // Kept as a member so the device the pages were measured on lives as long as the preview
        // holds them.
        m_metrics = std::make_unique<PdfDevice>(report->pageLayout, kLayoutDpi);
        m_pages = report->layoutPages(m_metrics.get());
        const QRect full = report->pageLayout.fullRectPixels(kLayoutDpi);
        m_paperPixels = full.size();
        m_printOrigin = report->pageLayout.paintRectPixels(kLayoutDpi).topLeft();
    }
    // A report opens on page 1; with no report or no pages the current page is 0.
    m_current = pageCount() > 0 ? 1 : 0;
    // Fit is applied before the scroll ranges are set, so the ranges follow the new zoom.
    if (m_fit)
        fitToWidth();
    updateScrollBars();
    setCurrentPage(m_current);
    viewport()->update();
    Q_EMIT previewChanged();
}

int PagePreview::pageCount() const
{
    return m_pages ? RenderedReport::pageCount(*m_pages) : 0;
}

QSize PagePreview::pageSize() const
{
    // At least 1 by 1, so no page image is ever empty. An A4 sheet is about 2480 layout pixels
    // wide at 300 dpi, so at zoom 0.3 it shows about 744 pixels wide.
    return QSize(std::max(1, qRound(m_paperPixels.width() * m_zoom)),
                 std::max(1, qRound(m_paperPixels.height() * m_zoom)));
}

int PagePreview::currentPage() const
{
    return m_current;
}

int PagePreview::pageInView() const
{
    const int count = pageCount();
    if (count == 0)
        return 0;
    const QScrollBar *bar = verticalScrollBar();
    // Once scrolled to the end, the last page counts as current even while an earlier page fills
    // the top.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum())
        return count;
    const int stride = pageSize().height() + kGap;
    // For example, a page 1052 pixels high makes a stride of 1066; a bar value of 2200 gives 2200
    // / 1066 + 1, page 3.
    return std::clamp(bar->value() / stride + 1, 1, count);
}

void PagePreview::setCurrentPage(int page)
{
    const int count = pageCount();
    if (count == 0)
        return;
    m_current = std::clamp(page, 1, count);
    // The move is counted as the code's own, so scrollContentsBy keeps the page just set rather
    // than reading it back from the bar.
    ++m_placing;
    verticalScrollBar()->setValue((m_current - 1) * (pageSize().height() + kGap));
    --m_placing;
    Q_EMIT previewChanged();
}

void PagePreview::zoomIn()
{
    // Each step is a quarter: zoom 0.3 becomes 0.375 here, and 0.24 when zooming out; setZoom
    // keeps it within bounds and turns fit off.
    setZoom(m_zoom * 1.25, false);
}

void PagePreview::zoomOut()
{
    setZoom(m_zoom / 1.25, false);
}

void PagePreview::fitToWidth()
{
    if (m_paperPixels.isEmpty())
        return;
    // The viewport width less a gap each side and a vertical scroll bar. For example, 800 - 28 -
    // 16 = 756 over a 2480 pixel sheet gives a zoom of about 0.305.
    const double available = viewport()->width() - 2 * kGap - verticalScrollBar()->sizeHint().width();
    setZoom(std::max(0.02, available / m_paperPixels.width()), true);
}

void PagePreview::setZoom(double zoom, bool fit)
{
    // Zoom stays between 2% and 200%. The fit flag is stored even when the zoom barely changes and
    // the call returns early.
    zoom = std::clamp(zoom, 0.02, 2.0);
    m_fit = fit;
    if (std::abs(zoom - m_zoom) < 1e-4)
        return;
    m_zoom = zoom;
    // Cached images were painted at the old zoom and must all be painted again.
    m_images.clear();
    updateScrollBars();
    if (m_current > 0)
        setCurrentPage(m_current);
    viewport()->update();
    Q_EMIT previewChanged();
}

void PagePreview::updateScrollBars()
{
    const QSize page = pageSize();
    const int count = pageCount();
    // All pages one under the other, with a gap above each and one below the last; the range is
    // what is left over after one viewport's height.
    const int height = count * (page.height() + kGap) + kGap;
    const int width = page.width() + 2 * kGap;
    ++m_placing; // a shorter range moves the bar without anyone scrolling
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    --m_placing;
}

const QImage &PagePreview::pageImage(int page)
{
    if (QImage *cached = m_images.object(page))
        return *cached;
    auto *image = new QImage(pageSize(), QImage::Format_RGB32);
    image->fill(Qt::white);
    {
        QPainter painter(image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // Scaling first means the printable area's offset, given in layout pixels, is scaled with
        // everything else.
        painter.scale(m_zoom, m_zoom);
        painter.translate(m_printOrigin);
        // Page numbers here count from 0, as paintEvent passes them, and the cache is keyed the
        // same way.
        m_report->paintPage(&painter, *m_pages, page);
    }
    // The cache owns the image from here on; the reference returned stays valid only until the
    // cache drops it.
    m_images.insert(page, image);
    return *image;
}

void PagePreview::paintEvent(QPaintEvent *)
{
    const int count = pageCount();
    if (count == 0 || !m_report)
        return;
    QPainter painter(viewport());
    const QSize page = pageSize();
    const int stride = page.height() + kGap;
    const int top = verticalScrollBar()->value();
    // A page narrower than the viewport is centred; a wider one starts one gap in and moves with
    // the horizontal bar.
    const int x = std::max(kGap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    // Starts at the first page whose sheet may reach the top of the view and stops at the first
    // page below the bottom.
    for (int n = std::max(0, (top - kGap) / stride); n < count; ++n) {
        const int y = kGap + n * stride - top;
        if (y > viewport()->height())
            break;
        // The shadow is drawn 3 pixels down and right, then the page covers all of it but that
        // edge.
        painter.fillRect(QRect(QPoint(x + 3, y + 3), page), QColor(0, 0, 0, 60)); // the sheet's shadow
        painter.drawImage(QPoint(x, y), pageImage(n));
    }
}

void PagePreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_fit)
        fitToWidth();
    updateScrollBars();
    // The page that was current before the resize is scrolled back to the top.
    if (m_current > 0)
        setCurrentPage(m_current);
}

void PagePreview::scrollContentsBy(int, int)
{
    // Only scrolling not done by the code moves the current page.
    if (m_placing == 0)
        m_current = pageInView();
    viewport()->update();
    Q_EMIT previewChanged();
}
