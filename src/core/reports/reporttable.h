#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

class QPaintDevice;
class QPainter;
class QTemporaryFile;

// Rows of texts written once and read back as often as needed, each by the offset
// append() gave it: a long report's rows wait here instead of in memory. Past a few
// megabytes they go to an unnamed file in the temporary folder.
class RowSpool
{
public:
    RowSpool();
    ~RowSpool();
    RowSpool(const RowSpool &) = delete;
    RowSpool &operator=(const RowSpool &) = delete;

    // The offset of the row written; -1 once the disk has failed (error() says why).
    qint64 append(quint8 kind, const QStringList &texts);
    // The row at offset `at` into *texts (its texts overwritten in place, so that a
    // reader reusing them allocates nothing); the next row's offset, or -1 on failure.
    qint64 read(qint64 at, quint8 *kind, QStringList *texts) const;
    qint64 size() const { return m_flushed + m_tail.size(); }
    qsizetype count() const { return m_count; }
    QString error() const { return m_error; }

private:
    bool ensure(qint64 at, qint64 length) const;

    std::unique_ptr<QTemporaryFile> m_file;
    QByteArray m_tail; // written after m_flushed, not yet on disk
    qint64 m_flushed = 0;
    qsizetype m_count = 0;
    QString m_error;
    // The part of the file last read; a saved report's CSV and its PDF may be read
    // on two threads at once.
    mutable std::mutex m_reading;
    mutable QByteArray m_window;
    mutable qint64 m_windowAt = -1;
};

// The long table of a report (the one marked data-report="rows"), painted by the
// engine itself: the rich-text layout of a table with thousands of rows takes far
// too long, while every row of it is one line of plain cells.
class RowTable
{
    struct Text;

public:
    RowTable() = default;
    // Cells point into the table's own text cache.
    RowTable(const RowTable &) = delete;
    RowTable &operator=(const RowTable &) = delete;

    // The marked table out of the HTML; *before gets the HTML up to it, *after the
    // head and what follows it. nullptr when no table is marked.
    static std::unique_ptr<RowTable> take(const QString &html, QString *before, QString *after);
    // Whether the HTML (or a template) marks a table.
    static bool marks(const QString &html);

    // Measures every row for a table this wide, in the device's pixels. False, with
    // nothing measured, when goOn (asked every few thousand rows) says to stop.
    bool layout(QPaintDevice *target, double width, const std::function<bool()> &goOn = {});
    double marginTop() const { return m_marginTop; }
    double headerHeight() const;
    qsizetype rowCount() const { return qsizetype(m_rows.size() + m_order.size()); }
    double rowHeight(qsizetype row) const { return m_heights[size_t(row)]; }
    // The header rows and then rows [from, to) down from y; the page's text goes out
    // in one text object, a line at a time, which keeps the PDF small and quick to write.
    void paint(QPainter *painter, double y, qsizetype from, qsizetype to) const;

    // A body row as the template writes it, with the character kSlot + i standing for
    // value i: the engine builds each row of the table from it without going through HTML.
    static constexpr char16_t kSlot = 0xE000;
    struct Cell;
    struct Row;
    struct Shape;
    // nullopt when a value would land outside the cells' contents (in an attribute).
    static std::optional<Shape> shapeOf(const QString &tr);
    // The row with each slot filled with values[i] (HTML-escaped, as the HTML has it).
    static Row rowOf(const Shape &shape, const QStringList &values);
    // Only the texts of its cells.
    static void textsOf(const Shape &shape, const QStringList &values, QStringList *texts);
    // Puts the spooled rows, in this order, in place of the row whose one cell reads
    // marker; false when there is none. A row of kind k looks as shapes[k] does, with
    // its cells' texts from the spool.
    bool place(const QString &marker, std::shared_ptr<const RowSpool> spool, std::vector<qint64> order,
               std::vector<Row> shapes);

    struct Cell
    {
        QString text;
        bool bold = false;
        Qt::Alignment align = Qt::AlignRight;
        int span = 1;
        QColor background;
        // Its text as the last layout() shaped it (none for numbers drawn from the
        // digits), and how far right of the cell's inner edge it starts.
        const Text *laidOut = nullptr;
        double offset = 0;
        double digitsWidth = -1;
    };
    struct Row
    {
        std::vector<Cell> cells;
        double height = 0;
    };
    struct Shape
    {
        Row row;
        QStringList contents; // each cell's HTML, slots unfilled
    };

private:
    struct Glyphs
    {
        QRawFont font;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    struct Text
    {
        std::vector<Glyphs> runs;
        double height = 0;
        double minWidth = 0; // its widest number or word
        double maxWidth = 0; // all of it on one line; on several, the widest line
        bool whole = true;   // broken at spaces only, and every line within its width
    };

    static Row readRow(const QString &tr, bool header, QStringList *contents = nullptr);
    // Row i, its texts read from the spool when it is one of the spooled rows: valid
    // until the next row is asked for.
    Row &rowAt(qsizetype i) const;
    // Sets where each cell's text goes (numbers from the digits) and the row's height.
    void resolve(Row &row) const;
    // Forgets the shaped texts once there are many: a long report's texts (plates,
    // names) would otherwise stay in memory all together. Only between rows.
    void boundCache() const;
    // The cell's text on one line from x = 0, in type scaled by scale: shaped once
    // whatever the width of its column.
    const Text &lineOf(const Cell &cell, double scale = 1) const;
    // The cell's text broken between words only to fit width.
    const Text &linesOf(const Cell &cell, double width, double scale = 1) const;
    // The cell's font, set smaller by scale below 1.
    QFont fontOf(const Cell &cell, double scale) const;
    // The text of a cell this wide: on one line where it fits, else on lines broken
    // between words, in smaller type when even its widest word does not fit.
    void place(Cell &cell, double width) const;
    // The width of a number drawn from the digit table, or -1 when it holds other letters.
    double digitsWidth(const QString &text, int bold) const;
    // Column edges from the right for these widths.
    void setEdges(const std::vector<double> &widths);
    double innerWidth(qsizetype column, int span) const;
    void paintRow(QPainter *painter, const Row &row, double y) const;
    // The page's glyphs of one font, in the scratch kept from page to page.
    Glyphs &batchOf(const QRawFont &font) const;

    // Their cells' shaped texts are looked up again for each page painted.
    mutable std::vector<Row> m_header;
    mutable std::vector<Row> m_rows; // those of the HTML
    // The spooled rows stand from m_spoolAt, in m_order.
    std::shared_ptr<const RowSpool> m_spool;
    std::vector<qint64> m_order;
    qsizetype m_spoolAt = 0;
    std::vector<Row> m_shapes;
    mutable std::vector<Row> m_scratch; // a row of each kind, as last read
    mutable QStringList m_read;
    std::vector<float> m_heights; // of every row, as layout() measured them
    QList<double> m_percent; // column widths, rightmost first
    double m_cssPadding = 3;
    double m_cssMarginTop = 0;
    QColor m_border = QColor(0x77, 0x77, 0x77);
    QColor m_headerBackground;
    double m_pointSize = 10;
    QStringList m_families; // the body's font-family

    // Set by layout().
    double m_width = 0;
    int m_laidDpi = 0; // 0: not laid out since the rows last changed
    double m_padding = 0;
    double m_marginTop = 0;
    double m_pen = 1;
    QFont m_font, m_boldFont;
    QPaintDevice *m_device = nullptr;
    std::unique_ptr<QPaintDevice> m_metrics;
    // By bold and scale, and for texts on several lines also by alignment and width;
    // the texts stay where they are as more are added.
    // A hash that may throw, so that the table keeps each text's hash beside it: a
    // lookup then compares hashes instead of hashing every text of its bucket again.
    struct TextHash
    {
        size_t operator()(const QString &text) const { return qHash(text); }
    };
    using TextCache = std::unordered_map<QString, Text, TextHash>;
    mutable std::map<std::tuple<int, int>, TextCache> m_oneLine;
    mutable std::map<std::tuple<int, int, qint64, int>, TextCache> m_texts;
    mutable size_t m_shapedCount = 0;
    // Each column's last text placed: the rows of a long report often repeat the name
    // or goods above them, and a lookup among thousands of texts misses the cache.
    struct LastPlaced
    {
        QString text;
        double width = -1;
        bool bold = false;
        Qt::Alignment align;
        const Text *laidOut = nullptr;
        double offset = 0;
    };
    mutable std::vector<LastPlaced> m_lastPlaced;
    // Digits and their punctuation, one glyph each: most cells are numbers, nearly all
    // different. A font without some of them takes those from the next family.
    struct Digit
    {
        quint32 index = 0;
        double advance = 0;
        int font = -1; // in m_digitFonts
    };
    Digit m_digits[2][128];
    bool m_hasDigits[2] = {false, false};
    std::vector<QRawFont> m_digitFonts[2];
    double m_ascent[2] = {0, 0};
    double m_lineHeight[2] = {0, 0};
    std::vector<double> m_edges; // column edges from the right, in pixels
    // One painter or layout at a time: the preview and a PDF being written may paint
    // the same table from two threads.
    mutable std::mutex m_using;
    // The thread whose fonts the shaped texts hold. The system's fonts are each
    // thread's own and go with it: another thread lays the table out afresh.
    quint64 m_fontThread = 0; // threadSerial() of that thread, 0 before any layout
    bool layoutHere(QPaintDevice *target, double width, const std::function<bool()> &goOn);
    // What paint() gathers for a page; kept, so later pages reuse the memory.
    mutable std::vector<Glyphs> m_batch;
    mutable std::vector<int> m_digitBatch[2]; // the batch of each digit font, -1 before its first glyph
    mutable std::vector<QLineF> m_lines;
};
