#pragma once

#include "core/reports/reportengine.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>

#include <memory>

class PdfDevice;

// The pages of a report one under the other, each painted only when it scrolls
// into view: a summary of thousands of pages opens at once and holds a few page
// pictures, where a print preview would record every page first.
class PagePreview : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit PagePreview(QWidget *parent = nullptr);
    ~PagePreview() override;

    // Shows the report (nullptr: nothing), laid out anew; the report must outlive
    // the preview's use of it. Call it again after the report was painted elsewhere.
    void setReport(const RenderedReport *report);

    int pageCount() const;
    // From 1; 0 when there are no pages. A report opens on its first page, and the
    // page stays current through zooming and resizing until the pages are scrolled.
    int currentPage() const;
    void setCurrentPage(int page);
    void zoomIn();
    void zoomOut();
    void fitToWidth();

Q_SIGNALS:
    // The pages, the current page or the zoom changed.
    void previewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    static constexpr int kGap = 14;
    void setZoom(double zoom, bool fit);
    void updateScrollBars();
    // The page at the top of the view; the last one once scrolled to the end.
    int pageInView() const;
    QSize pageSize() const; // on screen, at the current zoom
    const QImage &pageImage(int page);

    const RenderedReport *m_report = nullptr;
    std::unique_ptr<PdfDevice> m_metrics; // the resolution the pages are laid out for
    std::shared_ptr<const RenderedReport::Pages> m_pages;
    QSizeF m_paperPixels;   // whole sheet, in layout pixels
    QPointF m_printOrigin;  // top left of the printable area on the sheet
    double m_zoom = 0.3;
    bool m_fit = true;
    int m_current = 0;
    int m_placing = 0; // scrolling done here, not by the user
    QCache<int, QImage> m_images;
};
