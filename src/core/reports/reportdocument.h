#pragma once

#include "core/reports/reportengine.h"
#include "core/reports/reporttable.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QPaintDevice;
class QTextDocument;

// The long table as the engine built it, with the HTML it belongs to.
struct RenderedReport::LongTable
{
    QString html, before, after;
    std::unique_ptr<RowTable> table;
};

namespace ReportParts {

// The bands every page may give up: running header, page number foot, copy mark.
constexpr double kHeaderMm = 9.0;
constexpr double kFooterMm = 8.0;
constexpr double kCopyMarkMm = 13.0;

// The report's document, paginated for its page, before it is fitted to a device.
std::unique_ptr<QTextDocument> newDocument(const RenderedReport &report, const QString &html);
// Tables and lines wider than the page get smaller type until they fit.
void fitToWidth(QTextDocument *doc, double width);
// A document for part of the body, laid out on the device for a page this wide.
std::unique_ptr<QTextDocument> partDocument(const RenderedReport &report, const QString &html,
                                            QPaintDevice *device, double width);
// The part of doc inside clip, painted with clip's top left at `at`.
void drawDocument(QPainter *painter, QTextDocument *doc, const QRectF &clip, QPointF at);

} // namespace ReportParts
