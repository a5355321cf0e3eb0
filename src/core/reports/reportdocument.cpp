/*
 * Builds the QTextDocument that shows or prints a rendered report, and paints clipped parts of it.
 * newDocument sets a right-to-left Persian default type, loads the mirrored HTML with the report's
 * images, keeps space-free blocks unbroken, and shortens the page by each band the report uses.
 * fitToWidth then lays the document out repeatedly: first it stops table cells from breaking
 * inside words, then it scales down the type of frames and blocks wider than the page.
 * partDocument does both for a given device and width, document() does them for the report's own
 * page, and drawDocument paints a region at a chosen point.
 */
#include "core/reports/reportdocument.h"

#include "core/reports/persianfont.h"
#include "core/reports/reportmirror.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <QUrl>

#include <algorithm>
#include <tuple>
#include <vector>

namespace ReportParts {

namespace {

// The type of the text in [from, to) made smaller by factor.
void scaleType(QTextDocument *doc, int from, int to, double factor)
{
    // Every fragment's size is read before any edit is made, so each one is scaled from its own
    // current size.
    struct Piece
    {
        int at, length;
        double size;
    };
    std::vector<Piece> pieces;
    const double base = doc->defaultFont().pointSizeF();
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const double size = fragment.charFormat().fontPointSize();
            // A size of zero or less means the fragment uses the default font, so 10 pt scaled by
            // 0.9 becomes an explicit 9 pt.
            pieces.push_back({fragment.position(), fragment.length(), size > 0 ? size : base});
        }
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Piece &piece : pieces) {
        cursor.setPosition(piece.at);
        cursor.setPosition(piece.at + piece.length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontPointSize(piece.size * factor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

// Whether Qt broke a line of the block inside a word: it would put "2," over
// "104,450,000", a number whose separator follows a single digit.
bool brokenInsideAWord(const QTextBlock &block)
{
    const QTextLayout *lines = block.layout();
    const QString text = block.text();
    // A block not yet laid out has no layout and counts as unbroken; the first line is skipped
    // because it starts the block.
    for (int i = 1; lines && i < lines->lineCount(); ++i) {
        const int start = lines->lineAt(i).textStart();
        // A line starting after whitespace or a zero-width space (U+200B) is a permitted break;
        // any other preceding character means the break fell inside a word.
        if (start > 0 && start <= text.size() && !text.at(start - 1).isSpace() && text.at(start - 1) != QChar(0x200B))
            return true;
    }
    return false;
}

void keepOnOneLine(const QTextBlock &block)
{
    QTextCursor cursor(block);
    QTextBlockFormat format;
    // Non-breakable lines lay the whole block on one line however wide it is; fitToWidth then
    // shrinks it if it runs past the page.
    format.setNonBreakableLines(true);
    cursor.mergeBlockFormat(format);
}

// A text without spaces, a figure or a word, is never broken.
void keepWordsWhole(QTextDocument *doc)
{
    QTextCursor edit(doc);
    edit.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // Only blocks with no whitespace at all are marked, such as a cell holding 104,450,000; a
        // block with one space may still wrap there.
        if (!text.isEmpty() && std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
            keepOnOneLine(block);
    }
    edit.endEditBlock();
}

} // namespace

// Tables give a column the room its widest number or word needs, and a table cell's
// text that Qt broke inside a word stays on one line; a table or a line that is
// wider than the page all the same gets smaller type until it fits, rather than
// running off the paper.
void fitToWidth(QTextDocument *doc, double width)
{
    // room is the width inside the document margin on both sides.
    const double room = width - 2 * doc->documentMargin();
    // At most six rounds run, and the loop returns as soon as nothing overflows; whatever still
    // overflows after six rounds stays as it is.
    for (int round = 0; round < 6; ++round) {
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        (void)layout->documentSize(); // lays every block out
        bool changed = false;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (!block.blockFormat().nonBreakableLines() && brokenInsideAWord(block)
                && QTextCursor(block).currentTable()) {
                keepOnOneLine(block);
                changed = true;
            }
        }
        // Newly unbreakable cells change the layout, so widths are measured only in the next
        // round, after a fresh layout.
        if (changed)
            continue;
        std::vector<std::tuple<int, int, double>> over;
        for (auto it = doc->rootFrame()->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *frame = it.currentFrame()) {
                const double w = layout->frameBoundingRect(frame).width();
                // Top-level frames such as tables are measured whole; 0.5 points of slack ignores
                // rounding.
                if (w > room + 0.5)
                    over.emplace_back(frame->firstPosition(), frame->lastPosition(), room / w);
                continue;
            }
            const QTextBlock block = it.currentBlock();
            const QTextLayout *lines = block.layout();
            double factor = 1;
            for (int i = 0; lines && i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                // A line whose natural width exceeds its laid-out width runs past its room, as an
                // unbreakable cell line can.
                if (line.naturalTextWidth() > line.width() + 0.5)
                    factor = std::min(factor, line.width() / line.naturalTextWidth());
            }
            if (factor < 1)
                over.emplace_back(block.position(), block.position() + block.length(), factor);
        }
        if (over.empty())
            return;
        for (const auto &[from, to, factor] : over)
            scaleType(doc, from, to, std::min(0.97, factor * 0.99));
    }
}

// The report's document, paginated for its page, before it is fitted to a device.
std::unique_ptr<QTextDocument> newDocument(const RenderedReport &report, const QString &html)
{
    auto doc = std::make_unique<QTextDocument>();
    // With undo off, the many format merges of fitToWidth keep no history.
    doc->setUndoRedoEnabled(false);
    QFont font;
    font.setFamilies(PersianFont::families());
    font.setPointSizeF(10);
    doc->setDefaultFont(font);
    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap);
    doc->setDefaultTextOption(option);
    doc->setHtml(TableMirror::mirror(html));
    keepWordsWhole(doc.get());
    doc->setMetaInformation(QTextDocument::DocumentTitle, report.title);
    // Images are registered with their key as the URL, for example the chart as chart.png, which
    // is how the HTML's img tags find them.
    for (auto it = report.images.cbegin(); it != report.images.cend(); ++it)
        doc->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    QSizeF page = report.pageLayout.paintRect(QPageLayout::Point).size();
    // The bands are in millimetres and the page is in points: 72 points per 25.4 mm, so the 9 mm
    // header takes about 25.5 points.
    const double pointsPerMm = 72.0 / 25.4;
    if (!report.runningHeader.isEmpty())
        page.rheight() -= kHeaderMm * pointsPerMm;
    if (!report.copyMark.isEmpty())
        page.rheight() -= kCopyMarkMm * pointsPerMm;
    if (report.pageNumbers)
        page.rheight() -= kFooterMm * pointsPerMm;
    // Paginating at this reduced height leaves each page room for the bands the report uses.
    doc->setPageSize(page);
    return doc;
}

std::unique_ptr<QTextDocument> partDocument(const RenderedReport &report, const QString &html,
                                            QPaintDevice *device, double width)
{
    auto doc = newDocument(report, html);
    // The device is set before the width and the fit, so both measure text with that device's
    // metrics.
    doc->documentLayout()->setPaintDevice(device);
    doc->setTextWidth(width);
    fitToWidth(doc.get(), width);
    return doc;
}

void drawDocument(QPainter *painter, QTextDocument *doc, const QRectF &clip, QPointF at)
{
    // save and restore keep the caller's transform and clip; after the translation, the clip
    // rectangle is in document coordinates for both the painter and the context.
    painter->save();
    painter->translate(at - clip.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    // Text is painted black whatever the current palette's text colour is.
    context.palette.setColor(QPalette::Text, Qt::black);
    painter->setClipRect(clip);
    doc->documentLayout()->draw(painter, context);
    painter->restore();
}

} // namespace ReportParts

using namespace ReportParts;

std::unique_ptr<QTextDocument> RenderedReport::document() const
{
    auto doc = newDocument(*this, html);
    // With no device given, the document is fitted to its own page width.
    fitToWidth(doc.get(), doc->pageSize().width());
    return doc;
}
