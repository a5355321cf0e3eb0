#pragma once

#include "core/base/result.h"

#include <QList>
#include <QPageLayout>
#include <QPaintDevice>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QRawFont;

// A PDF file painted through QPainter, made for long reports. Text stays text (each
// font embedded as a subset, with the Unicode of its glyphs) and rules and fills stay
// vectors, but a glyph costs a few bytes of a text run instead of a positioned
// string of its own, which is where a general PDF engine spends a long report's time.
// It knows what reports paint: text, lines, rectangles, paths, images and
// rectangular clips, in solid colours.
class PdfDevice : public QPaintDevice
{
public:
    explicit PdfDevice(const QPageLayout &layout, int resolution = 300);
    ~PdfDevice() override;

    void setTitle(const QString &title);
    void setCreator(const QString &creator);
    // Ends the page painted so far and starts the next.
    bool newPage();
    // Writes the file once the painter has ended. Io also when a font could not be
    // embedded (one without TrueType outlines).
    Result<void> write(const QString &path);

    QPaintEngine *paintEngine() const override;

    // The device a painter paints on, if it is one of these.
    static PdfDevice *of(QPainter *painter);
    // Glyphs already shaped, positioned on their baselines in the painter's
    // coordinates, in the painter's pen colour.
    void drawGlyphs(QPainter *painter, const QRawFont &font, const QList<quint32> &glyphs,
                    const QList<QPointF> &positions);
    // Glyphs of several fonts at once: each line goes out in the order it reads,
    // whatever font each glyph is in, so that a reader of the file finds a number
    // whole when its slash comes from another font than its digits.
    struct GlyphRun
    {
        const QRawFont *font;
        const QList<quint32> *indexes;
        const QList<QPointF> *positions;
    };
    void drawGlyphs(QPainter *painter, const std::vector<GlyphRun> &runs);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class PdfEngine;
    struct Impl;
    std::unique_ptr<Impl> d;
};
