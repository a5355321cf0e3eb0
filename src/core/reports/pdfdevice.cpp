/*
 * Turns QPainter calls into a PDF 1.4 file with embedded TrueType subsets. PdfEngine receives the
 * painter's calls and hands them to Impl, which appends PDF operators to the current page's
 * content stream. Impl keeps the last colour, line width and clip it wrote, so repeats are left
 * out; these caches reset on every new page and clip change. Finished pages are compressed in
 * batches of 32 on worker threads and kept in a temporary file. Fonts and images are collected as
 * they are first drawn, and each font marks the glyphs it uses. write() closes the last page,
 * waits for every batch, then writes catalog, page tree, info, resources, fonts, images, pages and
 * the cross-reference table in one pass.
 */
#include "core/reports/pdfdevice.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QDir>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>
#include <QTextLayout>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <future>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Numbers as PDF wants them: at most two decimals, no exponent, then a blank.
void num(QByteArray &out, double value)
{
    // Rounds to hundredths as an integer and splits it into whole and fraction, so no
    // floating-point formatting is involved: 12.345 gives 1235 and "12.35 ", -0.5 gives -50 and
    // "-0.5 ", 0.05 gives 5 and "0.05 ".
    long long n = std::llround(value * 100);
    // The sign goes out on its own so that both n / 100 and n % 100 are non-negative. A value that
    // rounds to zero, such as -0.004, prints "0 " with no minus sign.
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n / 100).ptr;
    out.append(buf, end - buf);
    // A zero fraction writes no point at all, so 3.0 prints "3 ". A trailing zero is dropped: a
    // fraction of 50 prints ".5".
    if (const int fraction = int(n % 100)) {
        out += '.';
        out += char('0' + fraction / 10);
        if (fraction % 10)
            out += char('0' + fraction % 10);
    }
    // The trailing blank lets callers append the next operand or the operator at once, as in "1 2
    // m".
    out += ' ';
}

// N counts the literal's terminating NUL, and N - 1 leaves it out, so no length scan is needed.
template<size_t N>
void lit(QByteArray &out, const char (&text)[N])
{
    out.append(text, qsizetype(N - 1));
}

// Unlike num(), this writes no trailing blank; callers add their own separator.
void integer(QByteArray &out, long long value)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end - buf);
}

// A glyph number as the two bytes of a string: the shortest form, with the bytes a
// string cannot hold as they are escaped.
void glyphBytes(QByteArray &out, quint32 glyph)
{
    // Under Identity-H every glyph is a two-byte code, high byte first. Parentheses and backslash
    // would end or escape the literal string, and a raw CR or LF inside a string is read as a line
    // end, so those four are escaped.
    for (const char c : {char(glyph >> 8), char(glyph & 0xFF)}) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            lit(out, "\\r");
        } else if (c == '\n') {
            lit(out, "\\n");
        } else {
            out += c;
        }
    }
}

// Writes the low 16 bits as four capital hex digits, for example 0x06AF as "06AF".
void hex4(QByteArray &out, quint32 value)
{
    static const char digits[] = "0123456789ABCDEF";
    const char chars[4] = {digits[(value >> 12) & 15], digits[(value >> 8) & 15], digits[(value >> 4) & 15],
                           digits[value & 15]};
    out.append(chars, 4);
}

// compress2 writes a zlib stream, which is what /FlateDecode reads. compressBound gives the
// largest possible output, and the buffer is then cut to the real size. A failure returns an empty
// array, which keep() takes to mean the page could not be compressed.
QByteArray deflated(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    // Speed over the last few per cent of size: long reports are written while a user waits.
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), Z_BEST_SPEED)
        != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// Font tables are big-endian. Reading past the end gives 0 instead of overrunning, so a short
// table yields zeros. For example, bytes 03 E8 give 1000.
quint16 u16(const QByteArray &table, qsizetype at)
{
    if (at + 2 > table.size())
        return 0;
    return quint16((quint8(table[at]) << 8) | quint8(table[at + 1]));
}

// The same two bytes read as signed, so FF FF gives -1.
qint16 s16(const QByteArray &table, qsizetype at)
{
    return qint16(u16(table, at));
}

// Two halves; if only the second lies past the end, only it reads as 0.
quint32 u32(const QByteArray &table, qsizetype at)
{
    return (quint32(u16(table, at)) << 16) | u16(table, at + 2);
}

// Big-endian, as the font file's header, directory and loca entries need.
void put16(QByteArray &out, quint16 v)
{
    out += char(v >> 8);
    out += char(v & 0xFF);
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v >> 16));
    put16(out, quint16(v & 0xFFFF));
}

// The FEFF mark makes the hex string a UTF-16BE text string, so "Ab" becomes <FEFF00410062>.
// Characters outside the BMP pass through as their two surrogate units.
QByteArray utf16Hex(const QString &text)
{
    QByteArray out = "<FEFF";
    for (const QChar c : text)
        hex4(out, c.unicode());
    out += '>';
    return out;
}

// One embedded font: the glyphs used so far and what the file needs of the font.
struct Font
{
    // The font as Qt loaded it; its tables are copied below, and its glyph lookup feeds
    // unicodes().
    QRawFont raw;
    // Raw copies of the tables that subset() rebuilds the font file from.
    QByteArray head, hhea, hmtx, loca, glyf, maxp, cvt, fpgm, prep;
    // Kept at 1000 only for a font that is not usable.
    int unitsPerEm = 1000;
    int numGlyphs = 0;
    int numHMetrics = 0;
    bool usable = false;
    // Indexed by glyph number. glyphs() and closeOverComponents() set it, and it decides the
    // subset's outlines, the /W entries and the ToUnicode map.
    std::vector<bool> used;
    // Each entry is the advance width in thousandths of the font size.
    std::vector<int> widths; // advances in thousandths of the size, by glyph

    explicit Font(const QRawFont &font) : raw(font)
    {
        head = raw.fontTable("head");
        hhea = raw.fontTable("hhea");
        hmtx = raw.fontTable("hmtx");
        loca = raw.fontTable("loca");
        glyf = raw.fontTable("glyf");
        maxp = raw.fontTable("maxp");
        cvt = raw.fontTable("cvt ");
        fpgm = raw.fontTable("fpgm");
        prep = raw.fontTable("prep");
        // The minimum lengths cover the fields read below: head up to indexToLocFormat at 50, hhea
        // up to numberOfHMetrics at 34, and maxp up to numGlyphs at 4. A font missing a table is
        // marked unusable and its text is dropped.
        usable = head.size() >= 54 && hhea.size() >= 36 && !hmtx.isEmpty() && !loca.isEmpty() && !glyf.isEmpty()
            && maxp.size() >= 6;
        if (!usable)
            return;
        // unitsPerEm sits at offset 18 of head. Clamping it to at least 16 keeps the divisions by
        // it away from zero.
        unitsPerEm = std::max<int>(16, u16(head, 18));
        // numGlyphs is read from offset 4 of maxp.
        numGlyphs = u16(maxp, 4);
        // numberOfHMetrics is at offset 34 of hhea. A floor of 1 keeps numHMetrics - 1 from going
        // negative below.
        numHMetrics = std::max<int>(1, u16(hhea, 34));
        // There is at least one entry even for zero glyphs, so used[0] and widths.back() always
        // exist.
        used.assign(size_t(std::max(1, numGlyphs)), false);
        used[0] = true; // the missing-glyph box must be there
        widths.resize(size_t(std::max(1, numGlyphs)));
        for (int g = 0; g < int(widths.size()); ++g) {
            // Each hmtx entry is 4 bytes: the advance, then the side bearing. Glyphs past
            // numHMetrics take the last advance. An advance of 1024 in a 2048-unit font becomes
            // 500.
            const int index = std::min(g, numHMetrics - 1);
            widths[size_t(g)] = int(std::lround(u16(hmtx, qsizetype(index) * 4) * 1000.0 / unitsPerEm));
        }
    }

    // Advance in thousandths of the font size, as the PDF's widths say it.
    int width(quint32 glyph) const { return glyph < widths.size() ? widths[glyph] : widths.back(); }

    qsizetype glyphStart(int glyph) const
    {
        // indexToLocFormat sits at offset 50 of head. When it is 0, loca holds 16-bit offsets
        // stored halved, so they are doubled; otherwise the offsets are 32-bit. A glyph's outline
        // runs from its own start to the next glyph's start.
        return s16(head, 50) == 0 ? qsizetype(u16(loca, glyph * 2)) * 2 : qsizetype(u32(loca, glyph * 4));
    }

    // The used glyphs and every glyph a composite among them is built from.
    void closeOverComponents()
    {
        // A worklist seeded with every used glyph. Each component newly marked is pushed as well,
        // so composites nested inside composites are followed too.
        std::vector<int> pending;
        for (int g = 0; g < numGlyphs; ++g) {
            if (used[size_t(g)])
                pending.push_back(g);
        }
        while (!pending.empty()) {
            const int g = pending.back();
            pending.pop_back();
            const qsizetype start = glyphStart(g), end = glyphStart(g + 1);
            // The first field of a glyph is its contour count, and a negative count means a
            // composite. A glyph shorter than the 10-byte header has no outline to follow.
            if (end - start < 10 || s16(glyf, start) >= 0)
                continue;
            // Components start after the header, which holds the contour count and the bounding
            // box.
            qsizetype at = start + 10;
            for (;;) {
                const quint16 flags = u16(glyf, at);
                const int component = u16(glyf, at + 2);
                // Each component has flags and a glyph index, then its two offsets: words when
                // flag 0x0001 is set, bytes otherwise.
                at += 4 + ((flags & 0x0001) ? 4 : 2);
                // Next comes the transform: one scale (0x0008), x and y scales (0x0040) or a 2x2
                // matrix (0x0080). Stepping over it reaches the next component.
                if (flags & 0x0008)
                    at += 2;
                else if (flags & 0x0040)
                    at += 4;
                else if (flags & 0x0080)
                    at += 8;
                // A component number outside the font is not marked.
                if (component < numGlyphs && !used[size_t(component)]) {
                    used[size_t(component)] = true;
                    pending.push_back(component);
                }
                // 0x0020 means more components follow. The glyph's end also stops the walk, so
                // damaged data cannot run into the next outline.
                if (!(flags & 0x0020) || at >= end)
                    break;
            }
        }
    }

    // A TrueType file holding only the used glyphs' outlines (other glyphs keep
    // their numbers, with no outline).
    QByteArray subset()
    {
        // Without this step a composite kept in the subset would point at outlines that were left
        // out.
        closeOverComponents();
        QByteArray newGlyf, newLoca;
        // loca keeps one entry per glyph, so glyph numbers stay as they were. An unused glyph gets
        // the same offset as the next one, which means an empty outline.
        for (int g = 0; g < numGlyphs; ++g) {
            put32(newLoca, quint32(newGlyf.size()));
            if (!used[size_t(g)])
                continue;
            const qsizetype start = glyphStart(g), end = glyphStart(g + 1);
            // Outlines lying outside the glyf table are left empty.
            if (end > start && end <= glyf.size())
                newGlyf += glyf.mid(start, end - start);
            // Padding keeps every outline starting on a four-byte boundary.
            while (newGlyf.size() % 4)
                newGlyf += '\0';
        }
        // The closing entry marks where the last outline ends, so loca holds numGlyphs + 1
        // offsets.
        put32(newLoca, quint32(newGlyf.size()));
        QByteArray newHead = head;
        // The checksum adjustment is cleared and not recomputed.
        newHead[8] = newHead[9] = newHead[10] = newHead[11] = 0; // checksum adjustment
        // newLoca was written with 32-bit offsets, so indexToLocFormat must say 1.
        newHead[50] = 0;
        newHead[51] = 1; // long offsets

        // Listed in ascending tag order, which is the order the table directory is sorted in.
        std::vector<std::pair<QByteArray, QByteArray>> tables = {
            {"cvt ", cvt},  {"fpgm", fpgm}, {"glyf", newGlyf}, {"head", newHead}, {"hhea", hhea},
            {"hmtx", hmtx}, {"loca", newLoca}, {"maxp", maxp}, {"prep", prep}};
        // cvt, fpgm and prep are optional. Tables the font lacks are left out rather than written
        // empty.
        std::erase_if(tables, [](const auto &t) { return t.second.isEmpty(); });
        const quint16 count = quint16(tables.size());
        // power is the largest power of two not above count. Nine tables give 8 and log2 3, so the
        // header reads searchRange 128, entrySelector 3 and rangeShift 16.
        quint16 power = 1, log2 = 0;
        while (power * 2 <= count) {
            power *= 2;
            ++log2;
        }
        QByteArray file;
        // 0x00010000 marks TrueType outlines.
        put32(file, 0x00010000);
        put16(file, count);
        put16(file, quint16(power * 16));
        put16(file, log2);
        put16(file, quint16(count * 16 - power * 16));
        // Data starts after the 12-byte header and the 16-byte directory entries: 156 for nine
        // tables.
        quint32 offset = 12 + 16 * quint32(count);
        for (const auto &[tag, data] : tables) {
            // The checksum adds up the table as big-endian 32-bit words, padded with zeros.
            quint32 sum = 0;
            QByteArray padded = data;
            while (padded.size() % 4)
                padded += '\0';
            for (qsizetype i = 0; i < padded.size(); i += 4)
                sum += u32(padded, i);
            file += tag;
            put32(file, sum);
            put32(file, offset);
            // The recorded length is unpadded, while the offset moves by the padded size, which
            // matches the padding appended in the loop below.
            put32(file, quint32(data.size()));
            offset += quint32(padded.size());
        }
        for (const auto &[tag, data] : tables) {
            file += data;
            while (file.size() % 4)
                file += '\0';
        }
        return file;
    }

    // Which characters each used glyph stands for, from the font's own character
    // map, so that text copied or searched in the file reads as it was written. A
    // joined form of a Persian letter is in the map only under its presentation-form
    // code (initial gaf as U+FB94); it stands for the letter itself (U+06AF), as the
    // text holds it. A ligature stands for its letters in the order the page shows
    // them, right to left: readers put right-to-left glyphs back into reading order
    // by reversing them, letters and all, so lam-alef is written alef, lam.
    std::map<quint32, QString> unicodes() const
    {
        // Every BMP code from 0x20 up, except surrogates and the last two codes, is asked of the
        // font in one call.
        QString all;
        all.reserve(0xFFFF);
        for (char16_t c = 0x20; c < 0xFFFE; ++c) {
            if (c < 0xD800 || c > 0xDFFF)
                all.append(QChar(c));
        }
        std::vector<quint32> glyphs(size_t(all.size()));
        int count = int(glyphs.size());
        // If the lookup fails, the map stays empty and the file's ToUnicode CMap gets no entries.
        if (!raw.glyphIndexesForChars(all.constData(), int(all.size()), glyphs.data(), &count))
            return {};
        std::map<quint32, QString> map;
        for (int i = 0; i < count && i < all.size(); ++i) {
            const quint32 g = glyphs[size_t(i)];
            // Glyph 0 and unused glyphs get no entry. Codes are visited in ascending order and the
            // first code found for a glyph wins, so a glyph shared by a plain letter and its
            // presentation form maps to the plain letter.
            if (g == 0 || g >= used.size() || !used[g] || map.count(g))
                continue;
            const char16_t c = all.at(i).unicode();
            // These are Arabic Presentation Forms-A (FB50 to FDFF) and -B (FE70 to FEFF).
            const bool presentationForm = (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
            QString letters = QString(QChar(c));
            if (presentationForm) {
                // NFKC gives a presentation form's base letters: U+FB94 becomes U+06AF, and
                // lam-alef U+FEFB becomes U+0644 U+0627.
                const QString plain = letters.normalized(QString::NormalizationForm_KC);
                if (!plain.isEmpty())
                    letters = plain;
                // Only a form of several letters that begins with a right-to-left Arabic letter is
                // reversed, so lam-alef is stored as 0627 0644.
                if (letters.size() > 1 && letters.front().direction() == QChar::DirAL)
                    std::reverse(letters.begin(), letters.end());
            }
            map.emplace(g, letters);
        }
        return map;
    }
};

// One entry per distinct source image; pages draw it by name as /Im and its index.
struct Image
{
    // Rows of width * 3 bytes, without padding, deflated once when first drawn.
    QByteArray data; // RGB, deflated
    int width = 0;
    int height = 0;
};

} // namespace

// QPainter calls this engine with no state of its own, so updateState keeps the transform, pen and
// brush here. Every drawing call maps through them and hands the work to the device's Impl.
class PdfEngine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating operations and passes them all to this
    // engine.
    explicit PdfEngine(PdfDevice *device) : QPaintEngine(QPaintEngine::AllFeatures), m_device(device) {}

    // Nothing happens on begin or end: pages are started by the constructor and newPage(), and the
    // file is written by write().
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &changed) override;
    void drawLines(const QLineF *lines, int count) override;
    void drawRects(const QRectF *rects, int count) override;
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override;
    void drawPath(const QPainterPath &path) override;
    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &source) override;
    void drawImage(const QRectF &r, const QImage &image, const QRectF &source, Qt::ImageConversionFlags) override;
    void drawTextItem(const QPointF &p, const QTextItem &textItem) override;

    QTransform transform;
    QPen pen;
    QBrush brush;

private:
    PdfDevice *m_device;
};

// The state of one document, from first page to the written file.
struct PdfDevice::Impl
{
    QPageLayout layout;
    // Painter coordinates are device pixels at this resolution, and the page matrix turns them
    // into points.
    int dpi = 300;
    QString title;
    QString creator;
    std::unique_ptr<PdfEngine> engine;

    // The deflated contents of finished pages wait on disk, not in memory: a report of
    // a million tickets has tens of thousands of pages.
    std::unique_ptr<QTemporaryFile> spool;
    // Kept in page order by keep(); write() reads each page back by offset and size.
    std::vector<std::pair<qint64, qint64>> pages; // where each page's contents lie in spool, and their size
    // Bytes written to the spool so far, which is also where the next page's contents begin.
    qint64 spooled = 0;
    // Pages are compressed on other threads while the next ones are painted.
    std::vector<QByteArray> waiting;
    // Each future yields its batch's compressed pages in the order they were painted; only the
    // front is waited for.
    std::vector<std::future<std::vector<QByteArray>>> compressing;
    QByteArray content;            // the page being painted
    std::vector<Font> fonts;
    // Indexed by QRawFont, size included, to the font's place in fonts.
    QHash<QRawFont, int> fontIndex;
    // Indexed by the bytes of the head and name tables, so one font file is embedded once at every
    // size.
    QHash<QByteArray, int> fileIndex;
    // Fonts whose bold is drawn with fill and stroke because the file has no bold weight.
    QSet<QRawFont> emboldened;
    std::vector<Image> images;
    // Indexed by QImage::cacheKey to the image's place in images.
    QHash<qint64, int> imageIndex;
    // The first error only; later steps check it and do not overwrite it.
    QString error;

    // What the content stream has set, so repeats are left out.
    std::optional<QRgb> fill, stroke;
    // -1 means no width has been written yet, so any real width differs from it.
    double lineWidth = -1;
    // The rectangle of the clip now in effect, inside a "q" that is still open.
    std::optional<QRectF> clip;

    // Text items shaped again from their text and font (headers, footers, the
    // rich-text parts of a report), which repeat on every page.
    struct Shaped
    {
        std::vector<std::pair<QRawFont, std::pair<QList<quint32>, QList<QPointF>>>> runs;
    };
    // Indexed by font key, direction marker and text; drawTextItem fills it.
    QHash<QString, Shaped> shaped;

    void startPage()
    {
        // Each content stream starts in the default graphics state, so every cache from the last
        // page is cleared.
        content.clear();
        content.reserve(64 * 1024);
        fill.reset();
        stroke.reset();
        lineWidth = -1;
        clip.reset();
        // Device pixels, y down, from the top left of the printable area.
        // The scale in full: two decimals would misplace a page at, say, 203 dpi.
        const QByteArray s = QByteArray::number(72.0 / dpi, 'f', 6);
        const QRectF full = layout.fullRectPoints();
        const QRectF paint = layout.paintRectPoints();
        // The matrix [s 0 0 -s x y] flips y and puts the origin at the top left of the printable
        // area. PDF's origin is the bottom left of the full page, so y is the full height less the
        // top margin.
        content += s + " 0 0 -" + s + ' ';
        num(content, paint.left());
        num(content, full.height() - paint.top());
        content += "cm\n";
    }

    void endPage()
    {
        // The open clip's "q" is closed so that saves and restores balance within the page.
        if (clip)
            content += "Q\n";
        // The page leaves memory here; content is given a fresh array for the next page.
        waiting.push_back(std::move(content));
        content = QByteArray();
        // Pages go to a thread 32 at a time.
        if (waiting.size() >= 32)
            handOut();
        // Two batches at most in flight: the pages wait for the disk, not in memory.
        while (compressing.size() > 2)
            keepOldest();
    }

    void keepOldest()
    {
        // get() blocks until the batch is done. The front is always the oldest, so pages reach the
        // spool in painting order.
        for (QByteArray &page : compressing.front().get())
            keep(page);
        compressing.erase(compressing.begin());
    }

    void keep(const QByteArray &page)
    {
        // The spool is created on the first page kept. The XXXXXX is replaced with a unique name,
        // and QTemporaryFile removes the file when it is destroyed.
        if (!spool) {
            spool = std::make_unique<QTemporaryFile>(QDir::temp().filePath(u"pdfpages.XXXXXX"_s));
            if (!spool->open())
                error = u"Cannot keep the pages: "_s + spool->errorString();
        }
        // Deflating even an empty page gives zlib's header, so an empty result can only mean
        // failure.
        if (page.isEmpty() && error.isEmpty())
            error = u"A page could not be compressed"_s;
        // After any error nothing more is spooled; write() reports the stored error.
        if (!error.isEmpty())
            return;
        if (spool->write(page) != page.size())
            error = u"Cannot keep the pages: "_s + spool->errorString();
        pages.emplace_back(spooled, page.size());
        spooled += page.size();
    }

    void handOut()
    {
        if (waiting.empty())
            return;
        // The batch is moved into the task. waiting is cleared afterwards because a moved-from
        // vector is left in an unspecified state.
        compressing.push_back(std::async(std::launch::async, [batch = std::move(waiting)] {
            std::vector<QByteArray> done;
            done.reserve(batch.size());
            for (const QByteArray &page : batch)
                done.push_back(deflated(page));
            return done;
        }));
        waiting.clear();
    }

    void collect()
    {
        // Hands over the last partial batch, waits for every batch, and flushes so that write()
        // can read the pages back.
        handOut();
        while (!compressing.empty())
            keepOldest();
        if (spool && !spool->flush() && error.isEmpty())
            error = u"Cannot keep the pages: "_s + spool->errorString();
    }

    void setFill(const QColor &c)
    {
        // Comparing as QRgb includes alpha, but only red, green and blue are written. Pure red,
        // for example, writes "1 0 0 rg".
        if (fill == c.rgb())
            return;
        fill = c.rgb();
        num(content, c.redF());
        num(content, c.greenF());
        num(content, c.blueF());
        content += "rg\n";
    }

    void setStroke(const QColor &c, double width)
    {
        if (stroke != c.rgb()) {
            stroke = c.rgb();
            num(content, c.redF());
            num(content, c.greenF());
            num(content, c.blueF());
            content += "RG\n";
        }
        // Widths are compared exactly, so any change of width, however small, writes a new "w".
        if (lineWidth != width) {
            lineWidth = width;
            num(content, width);
            content += "w\n";
        }
    }

    void setClip(const std::optional<QRectF> &rect)
    {
        if (clip == rect)
            return;
        // A PDF clip can only be removed by restoring the saved state, so the old clip's "q" is
        // closed before a new one opens.
        if (clip)
            content += "Q\n";
        clip = rect;
        // The "Q" also restored any colour and width set inside the clip, so the caches are
        // cleared and the next use writes them again.
        fill.reset();
        stroke.reset();
        lineWidth = -1;
        if (rect) {
            // "re W n" sets the clip to the rectangle without painting it.
            content += "q ";
            num(content, rect->x());
            num(content, rect->y());
            num(content, rect->width());
            num(content, rect->height());
            content += "re W n\n";
        }
    }

    int fontFor(const QRawFont &raw)
    {
        const auto found = fontIndex.constFind(raw);
        if (found != fontIndex.cend())
            return *found;
        // One font file at many sizes is one font in the file.
        const QByteArray file = raw.fontTable("head") + raw.fontTable("name");
        int index = fileIndex.value(file, -1);
        if (index < 0) {
            fonts.emplace_back(raw);
            // An unusable font still takes an index so lookups stay consistent. glyphs() skips its
            // runs, and the stored error makes write() fail.
            if (!fonts.back().usable && error.isEmpty())
                error = u"The font %1 cannot be embedded"_s.arg(raw.familyName());
            index = int(fonts.size() - 1);
            fileIndex.insert(file, index);
        }
        fontIndex.insert(raw, index);
        // Bold asked of a font file without it: the glyphs are drawn thicker, as on screen.
        const QByteArray os2 = raw.fontTable("OS/2");
        // usWeightClass is at offset 4 of OS/2. When bold is asked of a file lighter than 600,
        // such as a regular face at 400, the glyphs are drawn emboldened.
        if (raw.weight() >= QFont::DemiBold && os2.size() >= 6 && u16(os2, 4) < 600)
            emboldened.insert(raw);
        return index;
    }

    using Run = PdfDevice::GlyphRun;
    // One glyph at its device position, with an index into styles.
    struct Placed
    {
        QPointF at;
        quint32 glyph;
        int style; // in styles
    };
    struct Style
    {
        int font;
        double size;
        bool bold;
    };
    // Both scratch vectors are reused across calls so they keep their capacity; every call clears
    // them first.
    std::vector<Placed> placed; // scratch for glyphs()
    std::vector<Style> styles;

    void glyphs(const QRawFont &raw, const QList<quint32> &indexes, const QList<QPointF> &positions,
                const QTransform &t, const QColor &colour)
    {
        // A single run of glyphs goes through the same path as several runs.
        glyphs({Run{&raw, &indexes, &positions}}, t, colour);
    }

    // One text object. The glyphs of one baseline go out left to right, whatever
    // their fonts, as one string per font, with the small corrections where the
    // layout moved a glyph and the gaps between cells: right-to-left text arrives
    // in reading order, and as a string of its own per glyph it would cost several
    // times the bytes. In order along the line, a reader of the file finds a number
    // whole even when its slash comes from another font than its digits.
    void glyphs(std::initializer_list<Run> runs, const QTransform &t, const QColor &colour)
    {
        glyphs(runs.begin(), runs.end(), t, colour);
    }

    // Long: one text object, its font switches and positions written in the order a
    // reader extracts them; the state it carries from glyph to glyph is local to it.
    template<typename It>
    void glyphs(It first, It last, const QTransform &t, const QColor &colour)
    {
        placed.clear();
        styles.clear();
        // The square root of the determinant's magnitude is the transform's uniform scale:
        // doubling both axes gives a determinant of 4 and a scale of 2, so a 10-pixel font is set
        // at 20.
        const double scale = std::sqrt(std::abs(t.determinant()));
        // With only a translation, adding dx and dy is enough and the full map is skipped.
        const bool plain = t.type() <= QTransform::TxTranslate;
        for (It run = first; run != last; ++run) {
            // Taking the shorter of the two lists means neither is read past its end.
            const qsizetype count = std::min(run->indexes->size(), run->positions->size());
            if (count == 0)
                continue;
            const int f = fontFor(*run->font);
            if (!fonts[size_t(f)].usable)
                continue;
            // A style is the font, its size on the page and whether it is emboldened; glyphs that
            // agree on all three share one.
            const Style style{f, run->font->pixelSize() * (scale > 0 ? scale : 1), emboldened.contains(*run->font)};
            auto same = [&](const Style &s) { return s.font == style.font && s.size == style.size && s.bold == style.bold; };
            // A linear search: one text object holds only a few styles.
            auto at = std::find_if(styles.begin(), styles.end(), same);
            if (at == styles.end())
                at = styles.insert(styles.end(), style);
            const int index = int(at - styles.begin());
            for (qsizetype i = 0; i < count; ++i) {
                const QPointF p = run->positions->at(i);
                placed.push_back({plain ? p + QPointF(t.dx(), t.dy()) : t.map(p), run->indexes->at(i), index});
            }
        }
        if (placed.empty())
            return;
        // Baseline by baseline; a run of one line needs no sorting.
        auto byY = [](const Placed &a, const Placed &b) { return a.at.y() < b.at.y(); };
        // The stable sort keeps the painted order among glyphs on the same baseline.
        if (!std::is_sorted(placed.begin(), placed.end(), byY))
            std::stable_sort(placed.begin(), placed.end(), byY);

        setFill(colour);
        lit(content, "BT\n");
        int current = -1;
        bool bold = false;
        for (size_t from = 0; from < placed.size();) {
            size_t to = from + 1;
            // Glyphs whose y lies within 0.01 of the first one in the group share a baseline.
            while (to < placed.size() && std::abs(placed[to].at.y() - placed[from].at.y()) < 0.01)
                ++to;
            auto byX = [](const Placed &a, const Placed &b) { return a.at.x() < b.at.x(); };
            // Sorting by x puts right-to-left text, which arrives in reading order, into
            // left-to-right page order.
            if (!std::is_sorted(placed.begin() + qsizetype(from), placed.begin() + qsizetype(to), byX))
                std::stable_sort(placed.begin() + qsizetype(from), placed.begin() + qsizetype(to), byX);
            // x follows where the PDF's own text position stands after the glyphs drawn so far,
            // advanced by the font's widths.
            double x = 0; // where the file puts the next glyph
            bool open = false;
            for (size_t k = from; k < to; ++k) {
                const Placed &g = placed[k];
                const Style &style = styles[size_t(g.style)];
                // A new string starts at a line's first glyph and at every style change. Each one
                // gets a fresh Tm, so it does not depend on the line's earlier widths.
                if (g.style != current || !open) {
                    if (open)
                        lit(content, ") ] TJ\n");
                    if (g.style != current) {
                        // Render mode 2 fills and strokes the outlines, so the stroke colour is
                        // set to the text colour with a width of size / 30: a 30-pixel size gets a
                        // 1-pixel stroke.
                        if (style.bold)
                            setStroke(colour, style.size / 30);
                        if (style.bold != bold) {
                            content += style.bold ? "2 Tr\n" : "0 Tr\n";
                            bold = style.bold;
                        }
                        lit(content, "/F");
                        // The name /F and a number matches the font resources written into object
                        // 4 by write().
                        integer(content, style.font);
                        content += ' ';
                        num(content, style.size);
                        lit(content, "Tf\n");
                        current = g.style;
                    }
                    // The text matrix flips y back, since the page matrix flipped it and glyphs
                    // would otherwise stand upside down. Positions are rounded to a tenth of a
                    // pixel.
                    lit(content, "1 0 0 -1 ");
                    x = std::round(g.at.x() * 10) / 10;
                    num(content, x);
                    num(content, std::round(g.at.y() * 10) / 10);
                    lit(content, "Tm [(");
                    open = true;
                } else {
                    // A TJ number moves the next glyph left by thousandths of the size. If x
                    // expects 100 and the glyph stands at 102 with size 20, n is -100, which moves
                    // it right by 2. x takes the same rounded step, so rounding does not add up
                    // along the line.
                    const long long n = std::llround((x - g.at.x()) / style.size * 1000);
                    if (n != 0) {
                        lit(content, ") ");
                        integer(content, n);
                        lit(content, " (");
                        x -= double(n) * style.size / 1000;
                    }
                }
                Font &font = fonts[size_t(style.font)];
                glyphBytes(content, g.glyph);
                // Marking the glyph puts its outline in the subset and its width and characters
                // into the file.
                if (g.glyph < font.used.size())
                    font.used[g.glyph] = true;
                x += font.width(g.glyph) * style.size / 1000;
            }
            lit(content, ") ] TJ\n");
            from = to;
        }
        lit(content, "ET\n");
        // The render mode outlasts ET, so it is set back to 0 when bold was last in effect. The
        // next text object assumes 0 again.
        if (bold)
            lit(content, "0 Tr\n");
    }

    void path(const QPainterPath &path, const QTransform &t, const QPen &pen, const QBrush &brush)
    {
        // A missing or fully transparent brush or pen is skipped; any other alpha is not carried
        // into the file.
        const bool filled = brush.style() != Qt::NoBrush && brush.color().alpha() > 0;
        const bool stroked = pen.style() != Qt::NoPen && pen.color().alpha() > 0;
        if (!filled && !stroked)
            return;
        if (filled)
            setFill(brush.color());
        if (stroked)
            setStroke(pen.color(), penWidth(pen, t));
        // The path is mapped into device pixels; every coordinate written below is already
        // transformed.
        const QPainterPath mapped = t.map(path);
        for (int i = 0; i < mapped.elementCount(); ++i) {
            const QPainterPath::Element e = mapped.elementAt(i);
            num(content, e.x);
            num(content, e.y);
            // PDF operators come after their operands, so the point is written before the
            // operator.
            if (e.type == QPainterPath::MoveToElement) {
                content += "m\n";
            } else if (e.type == QPainterPath::LineToElement) {
                content += "l\n";
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < mapped.elementCount()) {
                for (int k = 1; k <= 2; ++k) {
                    num(content, mapped.elementAt(i + k).x);
                    num(content, mapped.elementAt(i + k).y);
                }
                content += "c\n";
                // The two data elements were written already and are skipped.
                i += 2;
            } else {
                content += "l\n";
            }
        }
        // The star forms use the even-odd rule; B fills and strokes, f only fills, S only strokes.
        if (filled && stroked)
            content += mapped.fillRule() == Qt::OddEvenFill ? "B*\n" : "B\n";
        else if (filled)
            content += mapped.fillRule() == Qt::OddEvenFill ? "f*\n" : "f\n";
        else
            content += "S\n";
    }

    double penWidth(const QPen &pen, const QTransform &t) const
    {
        // A cosmetic pen keeps its width in device pixels whatever the transform. Width 0 means a
        // one-pixel line.
        if (pen.isCosmetic() || pen.widthF() <= 0)
            return pen.widthF() <= 0 ? 1.0 : pen.widthF();
        // Other pens scale with the transform: width 2 under a scale of 3 draws 6 pixels wide.
        return pen.widthF() * std::sqrt(std::abs(t.determinant()));
    }

    void image(const QRectF &target, const QImage &source, const QTransform &t)
    {
        int index;
        // The cache key follows the image data, so a logo drawn on every page is stored once.
        const auto found = imageIndex.constFind(source.cacheKey());
        if (found != imageIndex.cend()) {
            index = *found;
        } else {
            // Reports are printed on white: what is see-through shows white.
            QImage flat(source.size(), QImage::Format_RGB888);
            flat.fill(Qt::white);
            {
                QPainter p(&flat);
                p.drawImage(0, 0, source);
            }
            QByteArray rgb;
            rgb.reserve(qsizetype(flat.width()) * flat.height() * 3);
            // RGB888 scanlines may be padded, so each row copies exactly width * 3 bytes.
            for (int y = 0; y < flat.height(); ++y)
                rgb.append(reinterpret_cast<const char *>(flat.constScanLine(y)), qsizetype(flat.width()) * 3);
            images.push_back(Image{deflated(rgb), flat.width(), flat.height()});
            index = int(images.size() - 1);
            imageIndex.insert(source.cacheKey(), index);
        }
        // Only the bounding rectangle of the mapped target is used.
        const QRectF r = t.mapRect(target);
        content += "q ";
        // An image fills the unit square. The matrix [w 0 0 -h left bottom] maps it onto r, with y
        // flipped against the page's flip so the image's top row lands at r's top.
        num(content, r.width());
        content += "0 0 ";
        num(content, -r.height());
        num(content, r.left());
        num(content, r.bottom());
        // The name /Im and an index matches the XObject entries in the resources.
        content += "cm /Im";
        content += QByteArray::number(index);
        content += " Do Q\n";
    }
};

void PdfEngine::updateState(const QPaintEngineState &changed)
{
    const DirtyFlags flags = changed.state();
    if (flags & DirtyTransform)
        transform = changed.transform();
    if (flags & DirtyPen)
        pen = changed.pen();
    if (flags & DirtyBrush)
        brush = changed.brush();
    if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
        std::optional<QRectF> clip;
        if (changed.isClipEnabled() && changed.clipOperation() != Qt::NoClip) {
            // A region or path clip is reduced to its bounding rectangle.
            const QRectF logical = (flags & DirtyClipRegion) ? QRectF(changed.clipRegion().boundingRect())
                                                             : changed.clipPath().boundingRect();
            // The transform was updated earlier in this same call, so the clip maps through the
            // current one.
            clip = transform.mapRect(logical);
            // IntersectClip narrows the clip in effect; any other operation replaces it with the
            // new rectangle.
            if (changed.clipOperation() == Qt::IntersectClip && m_device->d->clip)
                clip = clip->intersected(*m_device->d->clip);
        }
        // No rectangle removes the clip.
        m_device->d->setClip(clip);
    }
}

void PdfEngine::drawLines(const QLineF *lines, int count)
{
    if (pen.style() == Qt::NoPen || pen.color().alpha() == 0)
        return;
    auto &d = *m_device->d;
    // All the lines become one path with a single stroke at the end.
    d.setStroke(pen.color(), d.penWidth(pen, transform));
    for (int i = 0; i < count; ++i) {
        const QLineF l = transform.map(lines[i]);
        num(d.content, l.x1());
        num(d.content, l.y1());
        d.content += "m ";
        num(d.content, l.x2());
        num(d.content, l.y2());
        d.content += "l\n";
    }
    d.content += "S\n";
}

void PdfEngine::drawRects(const QRectF *rects, int count)
{
    // The rectangles become one path, so fill and stroke go through path() in one pass.
    QPainterPath path;
    for (int i = 0; i < count; ++i)
        path.addRect(rects[i]);
    m_device->d->path(path, transform, pen, brush);
}

void PdfEngine::drawPolygon(const QPointF *points, int count, PolygonDrawMode mode)
{
    QPainterPath path;
    // Polyline mode gets no fill and is not closed.
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
    if (mode != PolylineMode)
        path.closeSubpath();
    m_device->d->path(path, transform, pen, mode == PolylineMode ? QBrush() : brush);
}

void PdfEngine::drawPath(const QPainterPath &path)
{
    m_device->d->path(path, transform, pen, brush);
}

void PdfEngine::drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &source)
{
    const QImage image = pixmap.toImage();
    drawImage(r, image, source, Qt::AutoColor);
}

void PdfEngine::drawImage(const QRectF &r, const QImage &image, const QRectF &source, Qt::ImageConversionFlags)
{
    // Only when part of the image is asked for is that part copied.
    const QImage part = source == QRectF(image.rect()) ? image : image.copy(source.toAlignedRect());
    m_device->d->image(r, part, transform);
}

void PdfEngine::drawTextItem(const QPointF &p, const QTextItem &textItem)
{
    // QTextItem's public interface gives text and font but not glyphs, so the text is laid out
    // again here and the result is cached.
    const QString text = textItem.text();
    if (text.isEmpty())
        return;
    auto &d = *m_device->d;
    const bool rtl = textItem.renderFlags() & QTextItem::RightToLeft;
    const QFont font = textItem.font();
    // The direction marker keeps the left-to-right and right-to-left layouts of the same text
    // apart.
    const QString key = font.key() + QChar(rtl ? u'\u0001' : u'\u0002') + text;
    auto found = d.shaped.find(key);
    if (found == d.shaped.end()) {
        PdfDevice::Impl::Shaped shaped;
        // Laying out against the device gives positions in its device pixels.
        QTextLayout layout(text, font, m_device);
        // AlignAbsolute keeps left as left even for right-to-left text.
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // A very wide line keeps the text from wrapping.
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        // Layout positions are measured from the line's top. Subtracting the ascent measures them
        // from the baseline, which is where p lies.
        const double ascent = line.isValid() ? line.ascent() : 0;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            QList<QPointF> positions = run.positions();
            for (QPointF &at : positions)
                at.ry() -= ascent;
            shaped.runs.push_back({run.rawFont(), {run.glyphIndexes(), positions}});
        }
        // Headers and footers repeat; cell texts of a long rich-text table mostly do not.
        if (d.shaped.size() > 20000)
            d.shaped.clear();
        found = d.shaped.insert(key, shaped);
    }
    // The glyphs are placed at p, then through the painter's transform.
    const QTransform at = QTransform::fromTranslate(p.x(), p.y()) * transform;
    for (const auto &[raw, glyphs] : found->runs)
        d.glyphs(raw, glyphs.first, glyphs.second, at, pen.color());
}

// Starting the first page here lets painting begin without a newPage() call.
PdfDevice::PdfDevice(const QPageLayout &layout, int resolution) : d(std::make_unique<Impl>())
{
    d->layout = layout;
    d->dpi = resolution;
    d->engine = std::make_unique<PdfEngine>(this);
    d->startPage();
}

PdfDevice::~PdfDevice() = default;

void PdfDevice::setTitle(const QString &title)
{
    d->title = title;
}

void PdfDevice::setCreator(const QString &creator)
{
    d->creator = creator;
}

// Always true: finishing a page only queues it, and failures surface in write().
bool PdfDevice::newPage()
{
    d->endPage();
    d->startPage();
    return true;
}

QPaintEngine *PdfDevice::paintEngine() const
{
    return d->engine.get();
}

// Returns null when the painter is not painting on a PdfDevice.
PdfDevice *PdfDevice::of(QPainter *painter)
{
    return dynamic_cast<PdfDevice *>(painter->device());
}

// Glyphs already shaped by the caller go straight to the page without being laid out again.
void PdfDevice::drawGlyphs(QPainter *painter, const QRawFont &font, const QList<quint32> &glyphs,
                           const QList<QPointF> &positions)
{
    d->glyphs(font, glyphs, positions, painter->transform(), painter->pen().color());
}

void PdfDevice::drawGlyphs(QPainter *painter, const std::vector<GlyphRun> &runs)
{
    d->glyphs(runs.begin(), runs.end(), painter->transform(), painter->pen().color());
}

int PdfDevice::metric(PaintDeviceMetric metric) const
{
    // Sizes are those of the printable area in device pixels at the chosen resolution.
    const QRect pixels = d->layout.paintRectPixels(d->dpi);
    const QRectF mm = d->layout.paintRect(QPageLayout::Millimeter);
    switch (metric) {
    case PdmWidth:
        return pixels.width();
    case PdmHeight:
        return pixels.height();
    case PdmWidthMM:
        return int(std::lround(mm.width()));
    case PdmHeightMM:
        return int(std::lround(mm.height()));
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return d->dpi;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

// Long: the file is written in one pass, object by object, with the offsets its
// cross-reference table needs kept as it goes; split up, every piece would carry them.
Result<void> PdfDevice::write(const QString &path)
{
    // A page still being painted is finished first.
    if (!d->content.isEmpty())
        d->endPage();
    d->collect();
    if (!d->error.isEmpty())
        return Failure::io(d->error);
    // With no page at all, one empty page is made, so the page tree is never empty.
    if (d->pages.empty()) {
        d->startPage();
        d->endPage();
        d->collect();
    }
    if (!d->error.isEmpty())
        return Failure::io(d->error);

    // Object numbers: 1 catalog, 2 page tree, 3 information, 4 resources, five per
    // font, one per image, then a page and its contents for every page.
    const int fontBase = 5;
    const int imageBase = fontBase + 5 * int(d->fonts.size());
    const int pageBase = imageBase + int(d->images.size());
    const int objects = pageBase + 2 * int(d->pages.size());

    // QSaveFile writes beside the target and replaces it only on commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure::io(file.errorString());
    std::vector<qint64> offsets(size_t(objects), 0);
    qint64 written = 0;
    QByteArray chunk;
    auto flush = [&] {
        written += file.write(chunk);
        chunk.clear();
    };
    // The pending text is flushed before the offset is taken, so the offset is exactly where "n 0
    // obj" begins.
    auto object = [&](int n) {
        flush();
        offsets[size_t(n)] = written;
        chunk += QByteArray::number(n) + " 0 obj\n";
    };
    // Stream data goes straight to the file rather than through chunk; /Length is its byte count.
    auto stream = [&](int n, const QByteArray &dictionary, const QByteArray &data) {
        object(n);
        chunk += "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n";
        flush();
        written += file.write(data);
        chunk += "\nendstream\nendobj\n";
    };

    // The comment of high bytes marks the file as binary.
    chunk += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    object(1);
    chunk += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    object(2);
    // Page i is object pageBase + 2i; its contents follow at the next number.
    chunk += "<< /Type /Pages /Count " + QByteArray::number(qsizetype(d->pages.size())) + " /Kids [";
    for (size_t i = 0; i < d->pages.size(); ++i)
        chunk += QByteArray::number(pageBase + 2 * int(i)) + " 0 R ";
    chunk += "] >>\nendobj\n";
    object(3);
    // Title and creator go out as UTF-16 strings. The date is in UTC and marked Z.
    chunk += "<< /Title " + utf16Hex(d->title) + " /Creator " + utf16Hex(d->creator)
        + " /CreationDate (D:" + QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmss"_s).toLatin1()
        + "Z) >>\nendobj\n";
    object(4);
    // Every page shares this one resources dictionary.
    chunk += "<< /ProcSet [/PDF /Text /ImageC] /Font <<";
    for (size_t i = 0; i < d->fonts.size(); ++i)
        chunk += " /F" + QByteArray::number(qsizetype(i)) + ' ' + QByteArray::number(fontBase + 5 * int(i) + 1) + " 0 R";
    chunk += " >> /XObject <<";
    for (size_t i = 0; i < d->images.size(); ++i)
        chunk += " /Im" + QByteArray::number(qsizetype(i)) + ' ' + QByteArray::number(imageBase + int(i)) + " 0 R";
    chunk += " >> >>\nendobj\n";

    for (size_t i = 0; i < d->fonts.size(); ++i) {
        Font &font = d->fonts[i];
        const int n = fontBase + 5 * int(i);
        // A subset's name starts with six capitals of its own.
        QByteArray tag = "WB";
        for (int k = 0, v = int(i); k < 4; ++k, v /= 26)
            tag += char('A' + v % 26);
        // Blanks and slashes are removed, since either would end a PDF name.
        QByteArray name = font.raw.familyName().toLatin1();
        name.replace(' ', "");
        name.replace('/', "");
        if (font.raw.weight() >= QFont::Bold)
            name += "-Bold";
        const QByteArray baseFont = "/" + tag + "+" + (name.isEmpty() ? QByteArray("Font") : name);
        // The subset is built here, after all painting, so every used mark is in place.
        const QByteArray program = font.subset();
        // em turns font units into thousandths of the size.
        const double em = 1000.0 / font.unitsPerEm;

        object(n + 1);
        // With Identity-H and an identity CIDToGIDMap, each two-byte code is the glyph number,
        // which is what glyphBytes() wrote.
        chunk += "<< /Type /Font /Subtype /Type0 /BaseFont " + baseFont + " /Encoding /Identity-H /DescendantFonts ["
            + QByteArray::number(n + 2) + " 0 R] /ToUnicode " + QByteArray::number(n + 4) + " 0 R >>\nendobj\n";
        object(n + 2);
        chunk += "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + baseFont
            + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
            + QByteArray::number(n + 3) + " 0 R /CIDToGIDMap /Identity /W [";
        // Widths go out only for used glyphs, each as "g [w]".
        for (int g = 0; g < font.numGlyphs; ++g) {
            if (font.used[size_t(g)])
                chunk += QByteArray::number(g) + " [" + QByteArray::number(font.width(quint32(g))) + "] ";
        }
        chunk += "] >>\nendobj\n";
        object(n + 3);
        chunk += "<< /Type /FontDescriptor /FontName " + baseFont + " /Flags 4 /FontBBox [";
        // The bounding box is head's xMin, yMin, xMax and yMax at offsets 36 to 42, scaled.
        for (int k = 0; k < 4; ++k)
            num(chunk, s16(font.head, 36 + 2 * k) * em);
        chunk += "] /ItalicAngle 0 /Ascent ";
        // Ascent and descent come from hhea at offsets 4 and 6. The cap height reuses the ascent.
        num(chunk, s16(font.hhea, 4) * em);
        chunk += "/Descent ";
        num(chunk, s16(font.hhea, 6) * em);
        chunk += "/CapHeight ";
        num(chunk, s16(font.hhea, 4) * em);
        chunk += "/StemV 80 /FontFile2 " + QByteArray::number(n) + " 0 R >>\nendobj\n";

        // The map gives the characters each used two-byte code stands for, in UTF-16.
        QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                          "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        const std::map<quint32, QString> unicodes = font.unicodes();
        auto it = unicodes.cbegin();
        while (it != unicodes.cend()) {
            QByteArray block;
            int count = 0;
            // A bfchar section may hold at most 100 entries, so the map is written in blocks of up
            // to 100.
            for (; it != unicodes.cend() && count < 100; ++it, ++count) {
                block += '<';
                hex4(block, it->first);
                block += "> <";
                for (const QChar c : it->second)
                    hex4(block, c.unicode());
                block += ">\n";
            }
            cmap += QByteArray::number(count) + " beginbfchar\n" + block + "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

        // /Length1 is the size of the font program before compression.
        stream(n, "/Length1 " + QByteArray::number(program.size()) + " /Filter /FlateDecode", deflated(program));
        stream(n + 4, "/Filter /FlateDecode", deflated(cmap));
    }

    for (size_t i = 0; i < d->images.size(); ++i) {
        const Image &image = d->images[i];
        stream(imageBase + int(i),
               "/Type /XObject /Subtype /Image /Width " + QByteArray::number(image.width) + " /Height "
                   + QByteArray::number(image.height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
               image.data);
    }

    const QRectF full = d->layout.fullRectPoints();
    // The full page in points, the same for every page.
    QByteArray mediaBox = "[0 0 ";
    num(mediaBox, full.width());
    num(mediaBox, full.height());
    mediaBox += "]";
    for (size_t i = 0; i < d->pages.size(); ++i) {
        const int n = pageBase + 2 * int(i);
        object(n);
        chunk += "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources 4 0 R /Contents "
            + QByteArray::number(n + 1) + " 0 R >>\nendobj\n";
        const auto [at, size] = d->pages[i];
        QByteArray contents;
        // The page contents come back from the spool already deflated.
        if (!d->spool->seek(at) || (contents = d->spool->read(size)).size() != size)
            return Failure::io(u"Cannot read the kept pages: "_s + d->spool->errorString());
        stream(n + 1, "/Filter /FlateDecode", contents);
    }

    flush();
    // startxref must give where the xref section begins.
    const qint64 xref = written;
    // Object 0 is the free head with generation 65535. Every entry is 20 bytes: a ten-digit
    // offset, a blank, a five-digit generation, a blank, "n", a blank and a newline.
    chunk += "xref\n0 " + QByteArray::number(objects) + "\n0000000000 65535 f \n";
    for (int n = 1; n < objects; ++n)
        chunk += QByteArray::number(offsets[size_t(n)]).rightJustified(10, '0') + " 00000 n \n";
    chunk += "trailer\n<< /Size " + QByteArray::number(objects) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    flush();
    // Nothing appears at the path until commit() succeeds.
    if (!file.commit())
        return Failure::io(file.errorString());
    return {};
}
