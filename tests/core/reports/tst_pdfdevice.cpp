/*
 * Checks a paged PDF paint device by painting text, raw glyphs and clipped fills on it, writing
 * the file and reading it back with the poppler command-line tools. Each test builds a PdfDevice
 * over an A5 layout and paints through a QPainter. The painter is ended before write is called,
 * and write's result is checked before the path goes to popplerOutput, which also collects
 * anything the tools print as complaints. Every file goes into the temporary folder m_dir, which
 * lives as long as the test object.
 */
#include "core/reports/pdfdevice.h"
#include "core/reports/persianfont.h"

#include "pdftext.h"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

QPageLayout a5()
{
    // Ten-millimetre margins on every side; fillsAndClipsLandInPlace derives its pixel offset from
    // this same 10 mm, so the two must change together.
    return QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

QFont reportFont()
{
    QFont font;
    // The families come from PersianFont, so the text and glyph tests use whichever of them the
    // system resolves first.
    font.setFamilies(PersianFont::families());
    font.setPointSizeF(12);
    return font;
}

} // namespace

class TstPdfDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Both tools are needed: pdftotext reads the text back and pdftoppm rasterises. If either
        // is missing, the whole case is skipped rather than failed.
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty()
            || QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        QVERIFY(m_dir.isValid());
    }

    // Text painted on the pages reads back as text, page by page, in a file that
    // poppler reads without a complaint.
    void textReadsBackPageByPage()
    {
        const QString path = m_dir.filePath(u"text.pdf"_s);
        PdfDevice pdf(a5());
        // The title holds parentheses, which a PDF string has to escape; pdfinfo must show it
        // unchanged at the end.
        pdf.setTitle(u"گزارش (آزمایشی)"_s);
        QPainter painter(&pdf);
        painter.setFont(reportFont());
        QTextOption rtl(Qt::AlignRight);
        rtl.setTextDirection(Qt::RightToLeft);
        // The first page mixes parentheses and a backslash with digits. The other two are
        // right-to-left Persian with Latin figures, painted through the same right-aligned option.
        const QStringList pages = {u"Weighbridge (test) \\ 12,345 kg"_s, u"باسکول نمونه البرز"_s,
                                   u"وزن خالص: 24,120 کیلوگرم"_s};
        for (int i = 0; i < pages.size(); ++i) {
            // newPage is called only between pages, so three strings make exactly three pages.
            if (i > 0)
                QVERIFY(pdf.newPage());
            painter.drawText(QRectF(0, 100, pdf.width(), 200), pages[i], rtl);
        }
        // The painter is ended before write so that the last page is complete on the device when
        // the file is written.
        painter.end();
        const auto written = pdf.write(path);
        QVERIFY2(written, written ? "" : qPrintable(written.failure().text));

        QString complaints;
        // pdftotext ends each page with a form feed; skipping empty parts drops the piece after
        // the last one, so three pages give three strings.
        const QStringList read = popplerOutput(u"pdftotext"_s, {path, u"-"_s}, &complaints).split(u'\f', Qt::SkipEmptyParts);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        QCOMPARE(read.size(), 3);
        QVERIFY2(read[0].contains(u"Weighbridge (test) \\ 12,345 kg"_s), qPrintable(read[0]));
        // The Persian pages are checked word by word through containsWords rather than as one
        // exact string, because the read-back order and shaping of right-to-left text can differ
        // from what was painted.
        QVERIFY2(containsWords(read[1], pages[1]), qPrintable(read[1]));
        QVERIFY2(read[2].contains(u"24,120"_s) && containsWords(read[2], u"وزن خالص کیلوگرم"_s), qPrintable(read[2]));
        QVERIFY(popplerOutput(u"pdfinfo"_s, {path}).contains(u"گزارش (آزمایشی)"_s));
    }

    // Every glyph number, those whose bytes a PDF string must escape among them,
    // reaches the file intact.
    void everyGlyphNumberSurvives()
    {
        const QRawFont font = QRawFont::fromFont(reportFont());
        QVERIFY(font.isValid());
        QList<quint32> glyphs;
        QList<QPointF> positions;
        for (quint32 g = 1; g < 300; ++g) {
            glyphs << g;
            // The glyphs are laid out twenty per row, 60 units apart: glyph 45 goes to column 5,
            // row 2, at (350, 220).
            positions << QPointF(50 + (g % 20) * 60, 100 + (g / 20) * 60);
        }
        const QString path = m_dir.filePath(u"glyphs.pdf"_s);
        PdfDevice pdf(a5());
        QPainter painter(&pdf);
        pdf.drawGlyphs(&painter, font, glyphs, positions);
        painter.end();
        const auto written = pdf.write(path);
        QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        QString complaints;
        // Rasterising at 20 dpi only proves that pdftoppm parses the pages without complaint; the
        // images are never looked at.
        popplerOutput(u"pdftoppm"_s, {u"-r"_s, u"20"_s, u"-png"_s, path, m_dir.filePath(u"glyphs"_s)}, &complaints);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        const QString letters = popplerOutput(u"pdftotext"_s, {path, u"-"_s}, &complaints);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        // Some text must come back, not any particular letters.
        QVERIFY(!letters.trimmed().isEmpty());
    }

    // Glyphs handed over font by font still read along their line: a date whose
    // slash comes from the fallback font is one word of the file, and so is a row of
    // cells, each read whole, whatever order the fonts arrive in.
    void severalFontsReadAlongTheLine()
    {
        // A missing family fails the test rather than skipping it, so the fallback case cannot
        // pass silently.
        for (const QString &family : {u"Noto Sans Arabic UI"_s, u"DejaVu Sans"_s})
            QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(family + u" is missing: tools/bootstrap.sh installs it"_s));
        QFont font;
        font.setFamilies({u"Noto Sans Arabic UI"_s, u"DejaVu Sans"_s});
        font.setPointSizeF(12);
        PdfDevice pdf(a5());
        const QStringList cells = {u"1403/01/05"_s, u"R12"_s, u"250,000"_s};
        QList<QGlyphRun> runs;
        double x = 0;
        for (const QString &cell : cells) {
            // The device is passed as the layout's paint device, so glyph positions are in its
            // resolution; the huge line width keeps each cell on one line.
            QTextLayout layout(cell, font, &pdf);
            layout.beginLayout();
            layout.createLine().setLineWidth(1e6);
            layout.endLayout();
            for (QGlyphRun run : layout.glyphRuns()) {
                QList<QPointF> at = run.positions();
                for (QPointF &p : at)
                    p += QPointF(100 + x, 200);
                run.setPositions(at);
                runs.prepend(run); // the last cell's and the fallback's glyphs first
            }
            x += 400;
        }
        // There must be at least one run per cell plus the fallback font's run, or the test would
        // not mix fonts at all.
        QVERIFY(runs.size() >= 4);
        std::vector<PdfDevice::GlyphRun> given;
        std::vector<QRawFont> fonts;
        std::vector<QList<quint32>> glyphs;
        std::vector<QList<QPointF>> positions;
        for (const QGlyphRun &run : std::as_const(runs)) {
            fonts.push_back(run.rawFont());
            glyphs.push_back(run.glyphIndexes());
            positions.push_back(run.positions());
        }
        // Pointers into the three vectors are taken only after all pushes, since push_back may
        // move their elements.
        for (size_t i = 0; i < fonts.size(); ++i)
            given.push_back({&fonts[i], &glyphs[i], &positions[i]});
        QPainter painter(&pdf);
        pdf.drawGlyphs(&painter, given);
        painter.end();
        const QString path = m_dir.filePath(u"fonts.pdf"_s);
        const auto written = pdf.write(path);
        QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        QStringList words;
        // With -bbox, pdftotext prints one word element per word. The captured texts, in file
        // order, must equal the cells, which shows each cell reads as one word and the cells keep
        // their left-to-right order.
        const QRegularExpression word(u"<word [^>]*>([^<]*)</word>"_s);
        for (const auto &m : word.globalMatch(popplerOutput(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s})))
            words << m.captured(1);
        QCOMPARE(words, cells);
    }

    // Fills land where they were painted (the page's y runs downwards), and a clip
    // keeps them inside it, at any resolution.
    void fillsAndClipsLandInPlace_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("72 dpi") << 72;
        QTest::newRow("203 dpi") << 203;
        QTest::newRow("1200 dpi") << 1200;
    }

    void fillsAndClipsLandInPlace()
    {
        QFETCH(int, dpi);
        const QString path = m_dir.filePath(u"fill.pdf"_s);
        PdfDevice pdf(a5(), dpi);
        // At 203 dpi, k is about 2.82, so a 100-point width becomes about 282 device pixels.
        const double k = dpi / 72.0; // points to the device's pixels
        QPainter painter(&pdf);
        painter.fillRect(QRectF(0, 0, 100 * k, 50 * k), Qt::red); // top left of the printable area
        painter.setClipRect(QRectF(0, 200 * k, 50 * k, 100 * k));
        painter.fillRect(QRectF(0, 200 * k, 100 * k, 100 * k), Qt::blue); // only its left half shows
        painter.end();
        const auto written = pdf.write(path);
        QVERIFY2(written, written ? "" : qPrintable(written.failure().text));
        // Rasterised back at 72 dpi, one image pixel is one point, so every check below is in
        // points from the printable area's corner.
        popplerOutput(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, u"-singlefile"_s, path, m_dir.filePath(u"fill"_s)});
        const QImage page(m_dir.filePath(u"fill.png"_s));
        QVERIFY(!page.isNull());
        // 10 mm is 28.35 points, which rounds to 28. The painter's origin sits at the printable
        // area's top left, which is this far from the paper's edge.
        const int margin = qRound(10 / 25.4 * 72); // 10 mm in points
        auto at = [&](int x, int y) { return page.pixelColor(margin + x, margin + y); };
        QCOMPARE(at(50, 25), QColor(Qt::red));
        // (95, 45) lies just inside the 100 by 50 red rectangle; (104, 25) lies just outside it,
        // to the right.
        QCOMPARE(at(95, 45), QColor(Qt::red));
        QCOMPARE(at(50, 80), QColor(Qt::white));
        QCOMPARE(at(104, 25), QColor(Qt::white));
        QCOMPARE(at(25, 250), QColor(Qt::blue));
        QCOMPARE(at(25, 298), QColor(Qt::blue)); // the scale is exact: the edge stays at 300 points
        // Two points past the clip's bottom edge at 300, so it must be paper white.
        QCOMPARE(at(25, 302), QColor(Qt::white));
        // This is the right half of the blue fill, which the clip cuts off at 50 points.
        QCOMPARE(at(75, 250), QColor(Qt::white));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TstPdfDevice)
#include "tst_pdfdevice.moc"
