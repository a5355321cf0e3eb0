/*
 * Draws the long marked table itself as glyph runs and lines, instead of leaving it to an HTML
 * renderer. RowTable::take cuts the data-report="rows" table out of a page and reads its padding,
 * margin, border, header background and font from the HTML and CSS. It turns the table's header
 * and body rows into Row and Cell values, and splits the rest of the page into the parts before
 * and after. place swaps the marker row for rows kept in a RowSpool, a byte log that spills to a
 * temporary file and is read back through rowAt. layout settles column widths and row heights for
 * one resolution, and paint draws a range of rows, batching glyphs by font and merging vertical
 * rules. A mutex guards layout and paint, and the shaped-text caches are tied to the thread that
 * made them.
 */
#include "core/reports/reporttable.h"

#include "core/reports/pdfdevice.h"
#include "core/reports/persianfont.h"

#include <QDir>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The characters of the fast number path. layout looks up one glyph for each, and digitsWidth
// refuses any text holding another character.
const QString kDigits = u"0123456789,./:-"_s;

// A number of this thread never given to another, as a thread's address may be
// once it has ended.
quint64 threadSerial()
{
    static std::atomic<quint64> last{0};
    // Each thread takes the next counter value on its first call and keeps it; no later thread
    // gets the same value, so comparing serials tells whether layout ran on this thread.
    thread_local const quint64 serial = ++last;
    return serial;
}

// The value of name="…" in an opening tag.
QString attribute(QStringView tag, QStringView name)
{
    // A hit counts only when white space precedes it, so "width" inside "data-width" is skipped.
    // Optional spaces and '=' must follow, then a quoted or bare value; an unclosed quote takes
    // the rest of the tag, and no match gives an empty text.
    qsizetype at = 0;
    while ((at = tag.indexOf(name, at, Qt::CaseInsensitive)) >= 0) {
        const bool starts = at > 0 && tag.at(at - 1).isSpace();
        qsizetype p = at + name.size();
        at = p;
        if (!starts)
            continue;
        while (p < tag.size() && tag.at(p).isSpace())
            ++p;
        if (p >= tag.size() || tag.at(p) != u'=')
            continue;
        ++p;
        while (p < tag.size() && tag.at(p).isSpace())
            ++p;
        if (p < tag.size() && (tag.at(p) == u'"' || tag.at(p) == u'\'')) {
            const QChar quote = tag.at(p);
            const qsizetype end = tag.indexOf(quote, p + 1);
            return tag.mid(p + 1, end < 0 ? -1 : end - p - 1).toString();
        }
        qsizetype end = p;
        while (end < tag.size() && !tag.at(end).isSpace() && tag.at(end) != u'>')
            ++end;
        return tag.mid(p, end - p).toString();
    }
    return {};
}

QString cssValue(const QString &css, const QString &property)
{
    // Takes the first "property: value" in the CSS, the value ending at ';', '"' or '}', trimmed.
    const QRegularExpression re(QRegularExpression::escape(property) + uR"(\s*:\s*([^;"}]+))"_s,
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(css).captured(1).trimmed();
}

// The cell's text as the reader sees it: tags left out, entities decoded, spaces folded.
QString plainText(QStringView html)
{
    // Runs of white space fold to one space, and leading and trailing spaces are dropped. A <br…>
    // tag counts as a space: "<b> 12 </b><br>kg" gives "12 kg".
    QString out;
    out.reserve(html.size());
    bool space = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        QChar c = html.at(i);
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            // An unclosed '<' ends the text there.
            if (end < 0)
                break;
            const QStringView tag = html.mid(i + 1, end - i - 1);
            if (tag.startsWith(u"br", Qt::CaseInsensitive))
                space = true;
            i = end;
            continue;
        }
        if (c == u'&') {
            const qsizetype end = html.indexOf(u';', i);
            // Only entities with at most ten characters between '&' and ';' are looked at.
            if (end > i && end - i < 12) {
                const QStringView name = html.mid(i + 1, end - i - 1);
                char32_t code = 0;
                bool ok = true;
                if (name.startsWith(u"#x") || name.startsWith(u"#X"))
                    code = name.mid(2).toUInt(&ok, 16);
                else if (name.startsWith(u'#'))
                    code = name.mid(1).toUInt(&ok, 10);
                else if (name == u"amp")
                    code = u'&';
                else if (name == u"lt")
                    code = u'<';
                else if (name == u"gt")
                    code = u'>';
                else if (name == u"quot")
                    code = u'"';
                else if (name == u"apos")
                    code = u'\'';
                else if (name == u"nbsp")
                    code = 0xA0;
                else
                    ok = false;
                // An unknown entity, or code 0, falls through and keeps the '&' as a plain
                // character.
                if (ok && code) {
                    if (space && !out.isEmpty())
                        out += u' ';
                    // A decoded no-break space is added as a character, not folded as white space.
                    space = false;
                    out += QString::fromUcs4(&code, 1);
                    i = end;
                    continue;
                }
            }
        }
        if (c.isSpace()) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty())
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

// [start, end) of each element <name …>…</name> directly in html, with its opening tag's end.
struct Element
{
    qsizetype start = 0, openEnd = 0, closeStart = 0, end = 0;
};

std::vector<Element> elements(QStringView html, QStringView name)
{
    std::vector<Element> out;
    const QString open = u'<' + name.toString();
    const QString close = u"</"_s + name.toString();
    qsizetype at = 0;
    while ((at = html.indexOf(open, at, Qt::CaseInsensitive)) >= 0) {
        const qsizetype after = at + open.size();
        // A name followed by a letter or digit is another element: looking for "th" skips
        // "<thead".
        if (after < html.size() && html.at(after).isLetterOrNumber()) {
            at = after;
            continue;
        }
        Element e;
        e.start = at;
        e.openEnd = html.indexOf(u'>', at) + 1;
        if (e.openEnd <= 0)
            break;
        // The first "</name" after the opening closes it, so only elements that do not nest inside
        // one of the same name are paired; an unclosed element ends the scan.
        e.closeStart = html.indexOf(close, e.openEnd, Qt::CaseInsensitive);
        if (e.closeStart < 0)
            break;
        e.end = html.indexOf(u'>', e.closeStart) + 1;
        out.push_back(e);
        at = e.end;
    }
    return out;
}

} // namespace

namespace {

// Shaped texts kept at most: enough for every name and goods of an office many times over.
constexpr size_t kMostShaped = 20000;

// A row on disk: its length in bytes, its kind, its number of texts, then each text
// as its length in UTF-16 units and those units.
constexpr qint64 kFlushAt = 4 << 20;
constexpr qint64 kWindow = 1 << 20;

template<typename T>
void put(char *&at, T value)
{
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}

template<typename T>
T got(const char *&at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

} // namespace

// Defined here, where QTemporaryFile is a complete type for the unique_ptr.
RowSpool::RowSpool() = default;
RowSpool::~RowSpool() = default;

qint64 RowSpool::append(quint8 kind, const QStringList &texts)
{
    // Once a write has failed, every later append returns -1.
    if (!m_error.isEmpty())
        return -1;
    const qint64 at = size();
    // A row is 4 bytes of length, 1 of kind, 4 of count, then for each text 4 bytes plus 2 per
    // UTF-16 unit, in host byte order. Kind 0 with texts "ab" and "" takes 9 + 8 + 4 = 21 bytes.
    qsizetype length = 4 + 1 + 4;
    for (const QString &text : texts)
        length += 4 + text.size() * 2;
    // Sized once and copied into: a row is written for every ticket of a long report.
    const qsizetype start = m_tail.size();
    m_tail.resize(start + length);
    char *p = m_tail.data() + start;
    put(p, quint32(length));
    put(p, kind);
    put(p, quint32(texts.size()));
    for (const QString &text : texts) {
        put(p, quint32(text.size()));
        std::memcpy(p, text.utf16(), size_t(text.size()) * 2);
        p += text.size() * 2;
    }
    ++m_count;
    // At 4 MiB the whole tail goes to a temporary file, made on first need. The tail restarts, and
    // m_flushed counts the bytes on disk, so offsets stay continuous. Since only whole rows are
    // flushed, a row lies either wholly on disk or wholly in memory.
    if (m_tail.size() >= kFlushAt) {
        if (!m_file) {
            m_file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(u"reportrows.XXXXXX"_s));
            if (!m_file->open()) {
                m_error = m_file->errorString();
                return -1;
            }
        }
        if (m_file->write(m_tail) != m_tail.size() || !m_file->flush()) {
            m_error = m_file->errorString();
            return -1;
        }
        m_flushed += m_tail.size();
        m_tail.resize(0); // keeps its memory for the next rows
    }
    return at;
}

bool RowSpool::ensure(qint64 at, qint64 length) const
{
    // Bytes in the memory tail, or inside the last window read, need no disk access. Otherwise at
    // least 1 MiB from at is read into the window, and false means fewer than length bytes came
    // back.
    if (at >= m_flushed || (m_windowAt >= 0 && at >= m_windowAt && at + length <= m_windowAt + m_window.size()))
        return true;
    if (!m_file->seek(at))
        return false;
    // Into the same memory each time: a new megabyte per read would be mapped afresh.
    m_window.resize(std::max(kWindow, length));
    const qint64 got = m_file->read(m_window.data(), m_window.size());
    m_window.resize(std::max<qint64>(0, got));
    m_windowAt = at;
    return got >= length;
}

qint64 RowSpool::read(qint64 at, quint8 *kind, QStringList *texts) const
{
    // Locked because ensure moves the one shared window.
    const std::lock_guard lock(m_reading);
    if (at < 0 || at + 4 > size() || !ensure(at, 4))
        return -1;
    auto bytes = [&](qint64 from) {
        // The same offset resolves into the tail or the window depending on which side of
        // m_flushed it falls.
        return from >= m_flushed ? m_tail.constData() + (from - m_flushed) : m_window.constData() + (from - m_windowAt);
    };
    const char *p = bytes(at);
    const auto length = got<quint32>(p);
    // The length is read first with only 4 bytes ensured, then the whole row is ensured. The
    // result is the next row's offset, or -1 on a bad offset or a short read.
    if (at + length > size() || !ensure(at, length))
        return -1;
    p = bytes(at) + 4;
    *kind = got<quint8>(p);
    const auto count = got<quint32>(p);
    texts->resize(count);
    for (QString &text : *texts) {
        const auto n = got<quint32>(p);
        text.resize(n);
        std::memcpy(text.data(), p, size_t(n) * 2);
        p += size_t(n) * 2;
    }
    return at + length;
}

namespace {

const QRegularExpression &markedTable()
{
    static const QRegularExpression marked(uR"(<table\b[^>]*\bdata-report\s*=\s*"rows")"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    return marked;
}

} // namespace

bool RowTable::marks(const QString &html)
{
    return markedTable().match(html).hasMatch();
}

namespace {

// Where the table opened before from ends (its "</table"), past any table inside
// it; -1 when it never does.
qsizetype tableClose(const QString &html, qsizetype from)
{
    // Depth counting; +6 and +7 step past "<table" and "</table". For "<table>…</table></table>"
    // read after the outer opening, the inner table raises the depth to 2, and the second close,
    // at depth 0, is returned.
    qsizetype depth = 1, at = from, closeStart = -1;
    while (depth > 0) {
        const qsizetype nextOpen = html.indexOf(u"<table"_s, at, Qt::CaseInsensitive);
        const qsizetype nextClose = html.indexOf(u"</table"_s, at, Qt::CaseInsensitive);
        if (nextClose < 0)
            return -1;
        if (nextOpen >= 0 && nextOpen < nextClose) {
            ++depth;
            at = nextOpen + 6;
        } else {
            --depth;
            closeStart = nextClose;
            at = nextClose + 7;
        }
    }
    return closeStart;
}

// Column widths from the first row's cells, rightmost first; the width the cells
// leave is shared by those without one. Empty without a row.
QList<double> columnPercents(QStringView rows)
{
    // Only the first <tr> is read. Its th cells are used, or its td cells when it has no th.
    const auto firstRow = elements(rows, u"tr");
    if (firstRow.empty())
        return {};
    const QStringView tr = rows.mid(firstRow.front().openEnd, firstRow.front().closeStart - firstRow.front().openEnd);
    QList<double> percent;
    for (const QString &name : {u"th"_s, u"td"_s}) {
        for (const Element &cell : elements(tr, name)) {
            const QStringView tag = tr.mid(cell.start, cell.openEnd - cell.start);
            const int span = std::max(1, attribute(tag, u"colspan").toInt());
            const double w = attribute(tag, u"width").remove(u'%').toDouble();
            // A width is shared over a colspan: width="40%" with colspan 2 gives 20 and 20.
            for (int i = 0; i < span; ++i)
                percent << (w > 0 ? w / span : 0);
        }
        if (!percent.isEmpty())
            break;
    }
    double known = 0;
    int unknown = 0;
    for (double p : percent) {
        known += p;
        unknown += p <= 0;
    }
    // Cells without a width share what the others leave of 100: 30 and two blanks give 30, 35, 35.
    // Once the known widths reach 100, the blanks get 0.
    for (double &p : percent) {
        if (p <= 0)
            p = unknown ? std::max(0.0, 100 - known) / unknown : 0;
    }
    return percent;
}

} // namespace

std::unique_ptr<RowTable> RowTable::take(const QString &html, QString *before, QString *after)
{
    const QRegularExpressionMatch match = markedTable().match(html);
    if (!match.hasMatch())
        return nullptr;
    const qsizetype start = match.capturedStart();
    // openEnd is just past the table's opening tag.
    const qsizetype openEnd = html.indexOf(u'>', start) + 1;
    const qsizetype closeStart = tableClose(html, openEnd);
    if (closeStart < 0)
        return nullptr;
    const qsizetype end = html.indexOf(u'>', closeStart) + 1;
    const qsizetype body = html.indexOf(u"<body"_s, 0, Qt::CaseInsensitive);
    // Just past "<body …>", or 0 when the page has no body tag.
    const qsizetype bodyEnd = body < 0 ? 0 : html.indexOf(u'>', body) + 1;

    auto table = std::make_unique<RowTable>();
    const QStringView openTag = QStringView(html).mid(start, openEnd - start);
    const QString style = attribute(openTag, u"style");
    bool ok = false;
    const double padding = attribute(openTag, u"cellpadding").toDouble(&ok);
    // The padding is taken only when cellpadding parses; otherwise the member keeps its default.
    if (ok)
        table->m_cssPadding = padding;
    const QString margin = cssValue(style, u"margin-top"_s);
    if (!margin.isEmpty())
        table->m_cssMarginTop = QString(margin).remove(u"px"_s).toDouble();
    const QColor border(cssValue(style, u"border-color"_s));
    if (border.isValid())
        table->m_border = border;
    static const QRegularExpression styleBlock(uR"((?s)<style[^>]*>(.*?)</style>)"_s,
                                               QRegularExpression::CaseInsensitiveOption);
    // Only the page's first <style> block is read.
    const QString css = styleBlock.match(html).captured(1);
    // Rules whose selector ends in th or body, at the start or after white space or '}', as in
    // "table th { … }".
    static const QRegularExpression thRule(uR"((?:^|[\s}])th\s*\{([^}]*)\})"_s);
    static const QRegularExpression bodyRule(uR"((?:^|[\s}])body\s*\{([^}]*)\})"_s);
    const QColor thBackground(cssValue(thRule.match(css).captured(1), u"background-color"_s));
    if (thBackground.isValid())
        table->m_headerBackground = thBackground;
    const QString bodyCss = bodyRule.match(css).captured(1);
    const QString size = cssValue(bodyCss, u"font-size"_s);
    // Only a size in pt is used: "10pt" gives 10.
    if (size.endsWith(u"pt"))
        table->m_pointSize = size.chopped(2).toDouble();
    for (QString family : cssValue(bodyCss, u"font-family"_s).split(u',', Qt::SkipEmptyParts)) {
        family = family.trimmed();
        if (family.size() >= 2 && (family.front() == u'\'' || family.front() == u'"') && family.back() == family.front())
            family = family.mid(1, family.size() - 2);
        if (!family.isEmpty())
            table->m_families << family;
    }

    const QStringView inner = QStringView(html).mid(openEnd, closeStart - openEnd);
    qsizetype rowsFrom = 0;
    // The rows of the first thead become header rows, drawn bold; body rows are read after it.
    const auto heads = elements(inner, u"thead");
    if (!heads.empty()) {
        const Element &head = heads.front();
        const QStringView headInner = inner.mid(head.openEnd, head.closeStart - head.openEnd);
        for (const Element &tr : elements(headInner, u"tr"))
            table->m_header.push_back(readRow(headInner.mid(tr.start, tr.end - tr.start).toString(), true));
        rowsFrom = head.end;
    }
    const QStringView rest = inner.mid(rowsFrom);
    for (const Element &tr : elements(rest, u"tr"))
        table->m_rows.push_back(readRow(rest.mid(tr.start, tr.end - tr.start).toString(), false));

    // Widths come from the first row after the thead's opening tag, which is the header's first
    // row when there is one. A table without a row is refused.
    table->m_percent = columnPercents(!heads.empty() ? inner.mid(heads.front().openEnd) : inner);
    if (table->m_percent.isEmpty())
        return nullptr;

    *before = html.left(start) + u"</body></html>"_s;
    *after = html.left(bodyEnd) + html.mid(end);
    // before holds the page up to the table, with body and html closed. after holds the page up to
    // its body tag, then everything after the table, so each part renders on its own.
    return table;
}

RowTable::Row RowTable::readRow(const QString &tr, bool header, QStringList *contents)
{
    Row row;
    const QString rowBackground = attribute(QStringView(tr).left(tr.indexOf(u'>') + 1), u"bgcolor");
    qsizetype at = 0;
    while (true) {
        const qsizetype td = tr.indexOf(u"<td"_s, at, Qt::CaseInsensitive);
        const qsizetype th = tr.indexOf(u"<th"_s, at, Qt::CaseInsensitive);
        if (td < 0 && th < 0)
            break;
        // Whichever of "<td" and "<th" comes first starts the next cell.
        const bool isTh = td < 0 || (th >= 0 && th < td);
        const qsizetype start = isTh ? th : td;
        const qsizetype openEnd = tr.indexOf(u'>', start) + 1;
        // A cell ends at its own closing tag, else at "</tr", else at the row's end. The next
        // search starts there.
        qsizetype close = tr.indexOf(isTh ? u"</th"_s : u"</td"_s, openEnd, Qt::CaseInsensitive);
        if (close < 0)
            close = tr.indexOf(u"</tr"_s, openEnd, Qt::CaseInsensitive);
        if (close < 0)
            close = tr.size();
        const QStringView tag = QStringView(tr).mid(start, openEnd - start);
        const QStringView content = QStringView(tr).mid(openEnd, close - openEnd);
        Cell cell;
        cell.text = plainText(content);
        if (contents)
            *contents << content.toString();
        // A cell is bold when it is th, when it sits in a header row, or when its content holds
        // <b>.
        cell.bold = isTh || header || content.contains(u"<b>", Qt::CaseInsensitive);
        const QString align = attribute(tag, u"align").toLower();
        // With no align attribute, th is centred and td is set to the right.
        cell.align = align == u"center" ? Qt::AlignHCenter
                   : align == u"left"   ? Qt::AlignLeft
                   : align == u"right"  ? Qt::AlignRight
                   : isTh               ? Qt::AlignHCenter
                                        : Qt::AlignRight;
        cell.span = std::max(1, attribute(tag, u"colspan").toInt());
        const QString bg = attribute(tag, u"bgcolor");
        // The cell's bgcolor overrides the row's; with neither, the colour is invalid and nothing
        // is filled.
        cell.background = QColor(bg.isEmpty() ? rowBackground : bg);
        row.cells.push_back(cell);
        at = close;
    }
    return row;
}

std::optional<RowTable::Shape> RowTable::shapeOf(const QString &tr)
{
    // The slots counted inside cell contents must equal those in the whole row. A slot in markup
    // between cells, or in a cell's opening tag, makes the counts differ and the shape is refused.
    auto slots = [](QStringView text) {
        return std::count_if(text.begin(), text.end(), [](QChar c) { return c.unicode() >= kSlot && c.unicode() < kSlot + 0x1000; });
    };
    Shape shape;
    shape.row = readRow(tr, false, &shape.contents);
    qsizetype inCells = 0;
    for (const QString &content : std::as_const(shape.contents))
        inCells += slots(content);
    if (inCells != slots(tr))
        return std::nullopt;
    return shape;
}

RowTable::Row RowTable::rowOf(const Shape &shape, const QStringList &values)
{
    // Starts from a copy of the shape's cells, so each cell keeps its look and takes its text from
    // the values.
    Row row = shape.row;
    QStringList texts;
    textsOf(shape, values, &texts);
    for (size_t i = 0; i < row.cells.size(); ++i)
        row.cells[i].text = texts.at(qsizetype(i));
    return row;
}

void RowTable::textsOf(const Shape &shape, const QStringList &values, QStringList *texts)
{
    texts->resize(qsizetype(shape.row.cells.size()));
    QString filled;
    for (qsizetype i = 0; i < texts->size(); ++i) {
        const QString &content = shape.contents.at(i);
        // only is the slot number when the content is a single character; below kSlot it is
        // negative and is rejected by the range test.
        const qsizetype only = content.size() == 1 ? content.front().unicode() - kSlot : -1;
        // A lone value with no '<', '&' or white space would come back unchanged from plainText,
        // so it is used as it is.
        if (only >= 0 && only < values.size()
            && std::none_of(values.at(only).cbegin(), values.at(only).cend(),
                            [](QChar c) { return c == u'<' || c == u'&' || c.isSpace(); })) {
            (*texts)[i] = values.at(only); // nothing for the reading to change
            continue;
        }
        filled.clear();
        for (const QChar c : content) {
            const qsizetype slot = c.unicode() - kSlot;
            if (slot >= 0 && slot < values.size())
                filled += values.at(slot);
            else
                filled += c;
        }
        // The same reading of the cell as for a row taken out of the HTML.
        (*texts)[i] = plainText(filled);
    }
}

bool RowTable::place(const QString &marker, std::shared_ptr<const RowSpool> spool, std::vector<qint64> order,
                     std::vector<Row> shapes)
{
    // Cleared so the next layout measures the new rows.
    m_laidDpi = 0;
    // The marker row is the one whose single cell reads as the marker after plainText.
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &row) {
        return row.cells.size() == 1 && row.cells.front().text == marker;
    });
    if (at == m_rows.end())
        return false;
    // The spooled rows take the marker's place. order holds their spool offsets in display order,
    // and shapes is indexed by each row's kind.
    m_spoolAt = at - m_rows.begin();
    m_rows.erase(at);
    m_spool = std::move(spool);
    m_order = std::move(order);
    m_shapes = std::move(shapes);
    // One working row per kind, which rowAt fills in turn.
    m_scratch = m_shapes;
    return true;
}

RowTable::Row &RowTable::rowAt(qsizetype i) const
{
    const qsizetype spooled = qsizetype(m_order.size());
    // Rows before m_spoolAt are read directly, then come m_order.size() spooled rows, then the
    // remaining rows shifted past them. With a marker at 1 and 100 spooled rows, i = 0 is
    // m_rows[0], 1 to 100 come from the spool, and 101 is m_rows[1].
    if (i < m_spoolAt || i >= m_spoolAt + spooled)
        return m_rows[size_t(i < m_spoolAt ? i : i - spooled)];
    quint8 kind = 0;
    // An unknown kind or a failed read leaves the texts empty and falls back to shape 0.
    if (m_spool->read(m_order[size_t(i - m_spoolAt)], &kind, &m_read) < 0 || kind >= m_scratch.size())
        m_read.clear(); // the disk failed: the row's look without its texts
    Row &row = m_scratch[kind < m_scratch.size() ? kind : 0];
    for (size_t c = 0; c < row.cells.size(); ++c) {
        if (qsizetype(c) < m_read.size())
            std::swap(row.cells[c].text, m_read[qsizetype(c)]); // both keep their memory for the next row
        else
            row.cells[c].text.clear();
    }
    // The returned row is the shared working row of its kind and holds only until the next rowAt
    // of that kind.
    return row;
}

void RowTable::boundCache() const
{
    if (m_shapedCount <= kMostShaped)
        return;
    // Beyond kMostShaped shaped texts, every cache is emptied. m_lastPlaced goes too, since it
    // points into them.
    m_oneLine.clear();
    m_texts.clear();
    m_shapedCount = 0;
    m_lastPlaced.clear();
}

namespace {

// Moves width to the columns narrower than need from those wider than floor, each
// giving in proportion to what it has above its floor and each taking in proportion
// to what it lacks.
void moveRoom(std::vector<double> &widths, const std::vector<double> &need, const std::vector<double> &floor)
{
    // Gains add up to moved and losses add up to moved, so the total width is unchanged. For
    // widths 50, 50 with needs 70, 20 and floors 30, 30: shortfall 20, room 20 + 20 = 40, moved
    // 20. The first column gets +20 and gives 10, ending at 60; the second gives 10, ending at 40.
    double shortfall = 0, room = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        shortfall += std::max(0.0, need[i] - widths[i]);
        room += std::max(0.0, widths[i] - floor[i]);
    }
    if (shortfall <= 0 || room <= 0)
        return;
    const double moved = std::min(shortfall, room);
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] += std::max(0.0, need[i] - widths[i]) * moved / shortfall
                   - std::max(0.0, widths[i] - floor[i]) * moved / room;
}

// Where a line of text starts in a cell with room to spare.
double alignedShare(Qt::Alignment align)
{
    // The share of spare room placed left of the text: 0.5 when centred, 0 when left-aligned, and
    // 1 otherwise, which pushes the text to the right edge.
    return align & Qt::AlignHCenter ? 0.5 : align & Qt::AlignLeft ? 0.0 : 1.0;
}

} // namespace

void RowTable::setEdges(const std::vector<double> &widths)
{
    // Running sums from 0: widths 30, 70 give edges 0, 30, 100, and column i lies between edges i
    // and i+1.
    m_edges = {0};
    double sum = 0;
    for (const double w : widths) {
        sum += w;
        m_edges.push_back(sum);
    }
}

double RowTable::innerWidth(qsizetype column, int span) const
{
    // A span past the last column stops at the table's edge, and padding comes off both sides.
    const qsizetype last = std::min<qsizetype>(column + span, qsizetype(m_edges.size()) - 1);
    return m_edges[size_t(last)] - m_edges[size_t(std::min(column, last))] - 2 * m_padding;
}

bool RowTable::layout(QPaintDevice *target, double width, const std::function<bool()> &goOn)
{
    // Same lock as paint, which may lay out again from inside it through layoutHere.
    const std::lock_guard lock(m_using);
    return layoutHere(target, width, goOn);
}

// Long: the column widths are settled in the ordered passes described inside, each
// reading the measures the one before left; kept together so the order stays visible.
bool RowTable::layoutHere(QPaintDevice *target, double width, const std::function<bool()> &goOn)
{
    // The preview and a PDF lay out for the same resolution: the rows keep their
    // measures, on the thread whose fonts shaped them.
    if (m_laidDpi == target->logicalDpiY() && m_width == width && m_fontThread == threadSerial())
        return true;
    // Records which thread's fonts the shaped texts belong to.
    m_fontThread = threadSerial();
    auto stopped = [&](qsizetype row) {
        // goOn is asked only every 4096 rows. Stopping clears m_laidDpi, so the next call lays out
        // again instead of trusting half-made measures.
        if (!goOn || (row & 4095) != 0 || goOn())
            return false;
        m_laidDpi = 0;
        return true;
    };
    m_laidDpi = target->logicalDpiY();
    // Texts first met while painting are shaped for the same resolution, on a device
    // of the table's own: the one laid out for may be gone by then.
    m_metrics = std::make_unique<PdfDevice>(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()),
                                            m_laidDpi);
    QPaintDevice *device = m_metrics.get();
    m_device = device;
    m_width = width;
    // Measures in CSS pixels assume 96 per inch: at 300 dpi the scale is 3.125, so a cellpadding
    // of 4 becomes 12.5 and the pen is 3.125 wide.
    const double scale = device->logicalDpiY() / 96.0;
    m_padding = m_cssPadding * scale;
    m_marginTop = m_cssMarginTop * scale;
    m_pen = scale;
    m_font = QFont();
    m_font.setFamilies(m_families.isEmpty() ? PersianFont::families() : m_families);
    m_font.setPointSizeF(m_pointSize);
    m_boldFont = m_font;
    m_boldFont.setBold(true);
    m_oneLine.clear();
    m_texts.clear();
    m_shapedCount = 0;
    m_lastPlaced.clear();
    // For plain and bold type, a probe line of every kDigits character gives the ascent and line
    // height used for number cells. Each character is then shaped alone, and its glyph, advance
    // and raw font are stored; fonts differ when a fallback supplies a glyph. One character
    // without a single glyph turns the number path off for that weight.
    for (int bold = 0; bold < 2; ++bold) {
        const QFont &font = bold ? m_boldFont : m_font;
        m_hasDigits[bold] = false;
        m_digitFonts[bold].clear();
        for (Digit &d : m_digits[bold])
            d = Digit{};
        QTextLayout probe(kDigits, font, device);
        probe.beginLayout();
        QTextLine line = probe.createLine();
        line.setLineWidth(1e6);
        probe.endLayout();
        m_ascent[bold] = line.ascent();
        m_lineHeight[bold] = line.height();
        bool all = true;
        for (const QChar c : kDigits) {
            QTextLayout one(QString(c), font, device);
            one.beginLayout();
            one.createLine().setLineWidth(1e6);
            one.endLayout();
            const QList<QGlyphRun> runs = one.glyphRuns();
            if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1) {
                all = false;
                break;
            }
            const QRawFont raw = runs.front().rawFont();
            auto &fonts = m_digitFonts[bold];
            auto at = std::find(fonts.begin(), fonts.end(), raw);
            if (at == fonts.end())
                at = fonts.insert(fonts.end(), raw);
            const quint32 glyph = runs.front().glyphIndexes().front();
            m_digits[bold][c.unicode()] =
                Digit{glyph, raw.advancesForGlyphIndexes({glyph}).front().x(), int(at - fonts.begin())};
        }
        m_hasDigits[bold] = all;
    }

    // The widths the template asks for, changed only with room other columns have
    // beyond the width of their longest text, in this order: first for the widest
    // number or word of the heads and the rows (nothing broken), then for the rows'
    // texts (each row on one line), then for the numbers of the rows that join cells
    // (totals, group headings) and last for the heads on one line. No column is made
    // to wrap for another: a number that still does not fit (the total of a long
    // range) is set in smaller type, never broken.
    std::vector<double> widths;
    // Starts from the template's percentages of the given width.
    for (const double p : std::as_const(m_percent))
        widths.push_back(width * p / 100.0);
    const size_t columns = widths.size();
    struct Needs
    {
        std::vector<double> least, natural;
    };
    // least is the widest unbreakable word plus padding, and natural is the one-line width plus
    // padding. Header rows, plain rows and rows joining cells are kept apart.
    Needs heads{std::vector<double>(columns), std::vector<double>(columns)}, rows = heads, joined = heads;
    // Per weight and column, the last text met and its shaped form, so a column repeating a value
    // skips the cache lookup.
    std::vector<std::pair<QString, const Text *>> lastOne[2] = {std::vector<std::pair<QString, const Text *>>(columns),
                                                                 std::vector<std::pair<QString, const Text *>>(columns)};
    auto oneLineOf = [&](const Cell &cell, size_t column) -> const Text * {
        auto &[text, one] = lastOne[cell.bold ? 1 : 0][column];
        if (!one || text != cell.text) {
            one = &lineOf(cell);
            text = cell.text;
        }
        return one;
    };
    auto measureNeeds = [&](Row &row, Needs *plain, Needs *ofJoined) {
        // A row with as many cells as columns counts as plain; any other row goes to joined, or to
        // heads for a header row. Only cells spanning one column are measured.
        Needs *into = row.cells.size() == columns ? plain : ofJoined;
        qsizetype column = 0;
        for (Cell &cell : row.cells) {
            cell.digitsWidth = digitsWidth(cell.text, cell.bold ? 1 : 0);
            if (cell.span == 1 && column < qsizetype(columns)) {
                // A cell made only of kDigits characters uses its digit width for both needs,
                // without shaping.
                const Text *one = cell.digitsWidth >= 0 ? nullptr : oneLineOf(cell, size_t(column));
                const size_t c = size_t(column);
                into->least[c] = std::max(into->least[c], (one ? one->minWidth : cell.digitsWidth) + 2 * m_padding);
                into->natural[c] = std::max(into->natural[c], (one ? one->maxWidth : cell.digitsWidth) + 2 * m_padding);
            }
            column += cell.span;
        }
    };
    for (Row &row : m_header)
        measureNeeds(row, &heads, &heads);
    for (qsizetype i = 0; i < rowCount(); ++i) {
        if (stopped(i))
            return false;
        measureNeeds(rowAt(i), &rows, &joined);
        // lastOne points into the caches that boundCache clears, so it is dropped first.
        if (m_shapedCount > kMostShaped) {
            lastOne[0].assign(columns, {});
            lastOne[1].assign(columns, {});
            boundCache();
        }
    }
    // unbroken fits the widest word of heads and rows. floor adds the rows' one-line widths, and
    // headsOnOneLine adds the heads' one-line widths.
    std::vector<double> unbroken(columns), floor(columns), headsOnOneLine(columns);
    for (size_t c = 0; c < columns; ++c) {
        unbroken[c] = std::max(heads.least[c], rows.least[c]);
        floor[c] = std::max(unbroken[c], rows.natural[c]);
        headsOnOneLine[c] = std::max(floor[c], heads.natural[c]);
    }
    // Each pass lets a column give only what it has above floor, so a later pass never undoes an
    // earlier one. The last pass keeps each column's full heads width.
    moveRoom(widths, unbroken, floor);
    moveRoom(widths, rows.natural, floor);
    moveRoom(widths, joined.least, floor);
    moveRoom(widths, headsOnOneLine, headsOnOneLine);
    setEdges(widths);

    // Header rows are resolved first. Each row's height is then kept in m_heights, which is fixed
    // once layout returns true.
    for (Row &row : m_header)
        resolve(row);
    m_heights.resize(size_t(rowCount()));
    for (qsizetype i = 0; i < rowCount(); ++i) {
        if (stopped(i))
            return false;
        Row &row = rowAt(i);
        resolve(row);
        m_heights[size_t(i)] = float(row.height);
        boundCache();
    }
    return true;
}

void RowTable::resolve(Row &row) const
{
    // The height is the tallest cell text plus padding on both sides plus one pen width. A number
    // that fits its width takes the line height and no laid-out text.
    double text = 0;
    qsizetype column = 0;
    for (Cell &cell : row.cells) {
        const double w = innerWidth(column, cell.span);
        column += cell.span;
        const int bold = cell.bold ? 1 : 0;
        cell.digitsWidth = digitsWidth(cell.text, bold);
        if (cell.digitsWidth >= 0 && cell.digitsWidth <= w) {
            cell.laidOut = nullptr;
            text = std::max(text, m_lineHeight[bold]);
            continue;
        }
        // m_lastPlaced grows to the rightmost column reached and is indexed by each cell's last
        // column.
        if (size_t(column) > m_lastPlaced.size())
            m_lastPlaced.resize(size_t(column));
        LastPlaced &last = m_lastPlaced[size_t(column) - 1];
        // The same text, width, weight and alignment as the column's previous cell, common in
        // consecutive rows, reuses its placement without a lookup.
        if (last.laidOut && last.width == w && last.bold == cell.bold && last.align == cell.align
            && last.text == cell.text) {
            cell.laidOut = last.laidOut;
            cell.offset = last.offset;
        } else {
            place(cell, w);
            last = LastPlaced{cell.text, w, cell.bold, cell.align, cell.laidOut, cell.offset};
        }
        text = std::max(text, cell.laidOut->height);
    }
    row.height = text + 2 * m_padding + m_pen;
}

double RowTable::headerHeight() const
{
    double h = 0;
    for (const Row &row : m_header)
        h += row.height;
    return h;
}

double RowTable::digitsWidth(const QString &text, int bold) const
{
    // -1 means the number path cannot draw the text: no digit glyphs for this weight, an empty
    // text, or any character outside ASCII or without an advance. Only kDigits characters have an
    // advance, so "1,250" sums five advances.
    if (!m_hasDigits[bold] || text.isEmpty())
        return -1;
    double width = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 128 || m_digits[bold][c.unicode()].advance <= 0)
            return -1;
        width += m_digits[bold][c.unicode()].advance;
    }
    return width;
}

QFont RowTable::fontOf(const Cell &cell, double scale) const
{
    QFont font = cell.bold ? m_boldFont : m_font;
    // Only a scale below 1 changes the font, shrinking its point size.
    if (scale < 1)
        font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

const RowTable::Text &RowTable::lineOf(const Cell &cell, double scale) const
{
    const int bold = cell.bold ? 1 : 0;
    // Cached by weight and by the scale in steps of 1/10000, so 0.97 keys as 9700.
    TextCache &cache = m_oneLine[{bold, int(std::lround(scale * 10000))}];
    const auto found = cache.find(cell.text);
    if (found != cache.end())
        return found->second;

    Text text;
    QTextLayout layout(cell.text, fontOf(cell, scale), m_device);
    // Laid out right to left on one line of width 1e6. maxWidth is its natural width, and minWidth
    // is its widest word.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        text.runs.push_back(Glyphs{run.rawFont(), run.glyphIndexes(), run.positions()});
    text.height = cell.text.isEmpty() || !line.isValid() ? m_lineHeight[bold] : line.height();
    text.maxWidth = line.isValid() ? line.naturalTextWidth() : 0;
    // Qt would break a number after the separator that follows a single digit
    // ("2," over "104,450,000"): a text without spaces is one word, all of it.
    const bool spaced = std::any_of(cell.text.cbegin(), cell.text.cend(), [](QChar c) { return c.isSpace(); });
    text.minWidth = spaced ? layout.minimumWidth() : text.maxWidth;
    ++m_shapedCount;
    return cache.emplace(cell.text, std::move(text)).first->second;
}

const RowTable::Text &RowTable::linesOf(const Cell &cell, double width, double scale) const
{
    const int bold = cell.bold ? 1 : 0;
    // Cached also by alignment and by width in tenths.
    TextCache &cache =
        m_texts[{bold, int(cell.align), qint64(width * 10), int(std::lround(scale * 10000))}];
    const auto found = cache.find(cell.text);
    if (found != cache.end())
        return found->second;

    Text text;
    QTextLayout layout(cell.text, fontOf(cell, scale), m_device);
    QTextOption option(cell.align);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        text.maxWidth = std::max(text.maxWidth, line.naturalTextWidth());
        const int start = line.textStart();
        // whole is cleared when a line overruns the width by more than 0.01, or when a later line
        // begins without white space or a zero-width space before it, that is, inside a word.
        if (line.naturalTextWidth() > width + 0.01
            || (start > 0 && !cell.text.at(start - 1).isSpace() && cell.text.at(start - 1) != QChar(0x200B)))
            text.whole = false;
    }
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        text.runs.push_back(Glyphs{run.rawFont(), run.glyphIndexes(), run.positions()});
    // The text's height is the sum of its line heights.
    text.height = cell.text.isEmpty() ? m_lineHeight[bold] : y;
    text.minWidth = layout.minimumWidth();
    ++m_shapedCount;
    return cache.emplace(cell.text, std::move(text)).first->second;
}

void RowTable::place(Cell &cell, double width) const
{
    for (double scale = 1;;) {
        const Text &one = lineOf(cell, scale);
        cell.offset = 0;
        // A one-line fit is offset by the alignment's share of the spare room.
        if (one.maxWidth <= width) {
            cell.laidOut = &one;
            cell.offset = (width - one.maxWidth) * alignedShare(cell.align);
            return;
        }
        // When every word fits, the text is wrapped and kept if no word was broken. Below scale
        // 0.05 the wrapped text is taken as it is, which ends the loop.
        if (one.minWidth <= width || scale < 0.05) {
            const Text &lines = linesOf(cell, width, scale);
            if (lines.whole || scale < 0.05) {
                cell.laidOut = &lines;
                return;
            }
        }
        // Too narrow for its widest number or word (a page too small for all its
        // columns): smaller type, never a broken word.
        const double needed = one.minWidth > width ? one.minWidth : linesOf(cell, width, scale).maxWidth;
        // Each step shrinks the type by at least 3%. With width 100 and 150 needed, the factor is
        // min(0.97, 0.663) = 0.663; with 101 needed it is 0.97.
        scale *= std::min(0.97, 0.995 * width / std::max(needed, width));
    }
}

RowTable::Glyphs &RowTable::batchOf(const QRawFont &font) const
{
    // A linear search over batches by raw font; a new font appends a batch. Appending can move
    // m_batch, which is why the number path keeps batch indexes rather than references.
    for (Glyphs &g : m_batch) {
        if (g.font == font)
            return g;
    }
    m_batch.push_back(Glyphs{font, {}, {}});
    return m_batch.back();
}

void RowTable::paintRow(QPainter *painter, const Row &row, double y) const
{
    // Rules are collected rather than drawn: the row's top, the table's outer edge, and each
    // cell's left edge.
    std::vector<QLineF> *lines = &m_lines;
    qsizetype column = 0;
    lines->push_back(QLineF(0, y, m_width, y));
    lines->push_back(QLineF(m_width, y, m_width, y + row.height));
    for (const Cell &cell : row.cells) {
        const qsizetype last = std::min<qsizetype>(column + cell.span, m_edges.size() - 1);
        // Columns run from the right: x is m_width minus the edge, so column 0 is the rightmost.
        const double right = m_width - m_edges[size_t(std::min(column, last))];
        const double left = m_width - m_edges[size_t(last)];
        column += cell.span;
        QColor background = cell.background;
        // Bold cells of the first header row with no bgcolor take the th background from the
        // page's CSS.
        if (!background.isValid() && cell.bold && !m_header.empty() && &row == &m_header.front())
            background = m_headerBackground;
        if (background.isValid())
            painter->fillRect(QRectF(left, y, right - left, row.height), background);
        lines->push_back(QLineF(left, y, left, y + row.height));
        const int bold = cell.bold ? 1 : 0;
        const double inner = right - left - 2 * m_padding;
        if (!cell.laidOut) { // a number, measured to fit
            const double digits = cell.digitsWidth;
            const double x = left + m_padding + (inner - digits) * alignedShare(cell.align);
            // The baseline centres one line inside the row, leaving half a pen at the top.
            const double baseline = y + m_pen / 2 + (row.height - m_pen - m_lineHeight[bold]) / 2 + m_ascent[bold];
            double at = x;
            for (const QChar c : cell.text) {
                const Digit &d = m_digits[bold][c.unicode()];
                // Maps the digit's font index to its batch, looked up on first use within each
                // paint.
                int &batch = m_digitBatch[bold][size_t(d.font)];
                if (batch < 0)
                    batch = int(&batchOf(m_digitFonts[bold][size_t(d.font)]) - m_batch.data());
                Glyphs &into = m_batch[size_t(batch)];
                into.indexes << d.index;
                into.positions << QPointF(at, baseline);
                at += d.advance;
            }
            continue;
        }
        const Text &text = *cell.laidOut;
        // The text's glyph positions are relative to its layout, so each is moved by the cell's
        // origin and offset.
        const QPointF origin(left + m_padding + cell.offset, y + m_pen / 2 + (row.height - m_pen - text.height) / 2);
        for (const Glyphs &g : text.runs) {
            Glyphs &into = batchOf(g.font);
            into.indexes += g.indexes;
            for (const QPointF &p : g.positions)
                into.positions << p + origin;
        }
    }
}

void RowTable::paint(QPainter *painter, double y, qsizetype from, qsizetype to) const
{
    const std::lock_guard lock(m_using);
    // Laid out on another thread: a new layout on this thread at the same resolution reshapes the
    // texts here, and the heights come out the same, so the pagination stays valid.
    if (m_fontThread != threadSerial() && m_laidDpi > 0) {
        // Laid out last on another thread (a PDF written beside the preview): its
        // fonts may be gone with it. The same resolution gives the same row heights,
        // so the pages already counted stay as they are.
        PdfDevice probe(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), m_laidDpi);
        (void)const_cast<RowTable *>(this)->layoutHere(&probe, m_width, {});
    }
    // Batches are emptied but kept, with their fonts and memory.
    for (Glyphs &g : m_batch) {
        g.indexes.clear();
        g.positions.clear();
    }
    for (int bold = 0; bold < 2; ++bold)
        m_digitBatch[bold].assign(m_digitFonts[bold].size(), -1);
    m_lines.clear();
    std::vector<QLineF> &lines = m_lines;
    // The header rows are drawn on every call, above the rows from to to.
    boundCache();
    for (Row &row : m_header) {
        resolve(row);
        paintRow(painter, row, y);
        y += row.height;
    }
    for (qsizetype i = from; i < to; ++i) {
        Row &row = rowAt(i);
        resolve(row);
        paintRow(painter, row, y);
        y += row.height;
    }
    // Closes the table with a bottom rule.
    lines.push_back(QLineF(0, y, m_width, y));
    // Vertical rules of like rows in one stroke each.
    std::sort(lines.begin(), lines.end(), [](const QLineF &a, const QLineF &b) {
        // Horizontal rules come first, by y; vertical ones are ordered by x, then by y, so each
        // column edge forms one run.
        const bool av = a.x1() == a.x2(), bv = b.x1() == b.x2();
        if (av != bv)
            return av < bv;
        return av ? (a.x1() != b.x1() ? a.x1() < b.x1() : a.y1() < b.y1()) : a.y1() < b.y1();
    });
    std::vector<QLineF> merged;
    for (const QLineF &l : lines) {
        // A vertical rule starting where the previous one at the same x ends, within 0.01, extends
        // it. Stacked rows give one stroke per column edge.
        if (!merged.empty() && l.x1() == l.x2() && merged.back().x1() == merged.back().x2()
            && merged.back().x1() == l.x1() && std::abs(merged.back().y2() - l.y1()) < 0.01) {
            merged.back().setP2(l.p2());
            continue;
        }
        merged.push_back(l);
    }
    painter->save();
    painter->setPen(QPen(m_border, m_pen));
    painter->drawLines(merged.data(), int(merged.size()));
    painter->setPen(Qt::black);
    // A PdfDevice gets all batches in one call; any other device draws one glyph run per non-empty
    // batch, with positions already absolute.
    if (PdfDevice *pdf = PdfDevice::of(painter)) {
        std::vector<PdfDevice::GlyphRun> runs;
        for (const Glyphs &g : std::as_const(m_batch))
            runs.push_back({&g.font, &g.indexes, &g.positions});
        pdf->drawGlyphs(painter, runs);
        painter->restore();
        return;
    }
    for (const Glyphs &g : std::as_const(m_batch)) {
        if (g.indexes.isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(g.font);
        run.setGlyphIndexes(g.indexes);
        run.setPositions(g.positions);
        painter->drawGlyphRun(QPointF(0, 0), run);
    }
    painter->restore();
}
