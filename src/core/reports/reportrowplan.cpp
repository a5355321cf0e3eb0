/*
 * Decides whether a template's row section can be filled straight from the query, and if so cuts
 * it into a RowPlan. planRows scans every tag with templateTag(), counting section depth, to find
 * exactly one top-level {{#rows}}…{{/rows}} inside the table marked data-report="rows". When a
 * group is set it leaves the template to planGroups, which does the same for {{#groups}} holding
 * {{#rows}} one level down. sectionOf turns the matched tags into text ranges, and rowPieceOf
 * splits a section's inner text into literal pieces and names, checking that it is a single <tr>.
 * Any doubt returns nullopt, so the template goes the general way.
 */
#include "core/reports/reportrowplan.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace ReportParts {

namespace {

// Where a tag's region starts and ends: a tag alone on its line takes the line with
// it, as mustache has it.
qsizetype regionStartOf(const QString &body, qsizetype at)
{
    // Walks back over spaces and tabs. The tag stands alone at its start only if this reaches the
    // body's start or a newline; the line's start is then returned, otherwise -1.
    qsizetype p = at;
    while (p > 0 && (body.at(p - 1) == u' ' || body.at(p - 1) == u'\t'))
        --p;
    return p == 0 || body.at(p - 1) == u'\n' ? p : qsizetype(-1);
}

qsizetype regionEndOf(const QString &body, qsizetype at)
{
    // Walks forward over spaces, tabs and carriage returns. Reaching the body's end, or a newline
    // (returned past it), means alone, so "  {{#rows}}\r\n" is taken with its indentation and line
    // break.
    qsizetype p = at;
    while (p < body.size() && (body.at(p) == u' ' || body.at(p) == u'\t' || body.at(p) == u'\r'))
        ++p;
    if (p == body.size())
        return p;
    return body.at(p) == u'\n' ? p + 1 : qsizetype(-1);
}

// The text a section's open and close tags take, and the text between them.
struct Section
{
    qsizetype regionStart, innerStart, innerEnd, regionEnd;
};

std::optional<Section> sectionOf(const QString &body, const QRegularExpressionMatch &open,
                                 const QRegularExpressionMatch &close)
{
    // A tag counts as alone only when both its sides do. Only then does its region widen to the
    // whole line; otherwise the region is exactly the tag's text.
    const bool openAlone =
        regionStartOf(body, open.capturedStart()) >= 0 && regionEndOf(body, open.capturedEnd()) >= 0;
    const bool closeAlone =
        regionStartOf(body, close.capturedStart()) >= 0 && regionEndOf(body, close.capturedEnd()) >= 0;
    Section section;
    section.regionStart = openAlone ? regionStartOf(body, open.capturedStart()) : open.capturedStart();
    section.innerStart = openAlone ? regionEndOf(body, open.capturedEnd()) : open.capturedEnd();
    section.innerEnd = closeAlone ? regionStartOf(body, close.capturedStart()) : close.capturedStart();
    section.regionEnd = closeAlone ? regionEndOf(body, close.capturedEnd()) : close.capturedEnd();
    // Refuses a pair whose widened regions would leave the inner text running backwards.
    if (section.innerEnd < section.innerStart)
        return std::nullopt;
    return section;
}

// Exactly one table row with plain tags (dotted names only for a group's rows).
std::optional<RowPiece> rowPieceOf(const QString &inner, bool dottedNames)
{
    // Each tag splits the text, so pieces ends with one entry more than names.
    RowPiece piece;
    QString shape;
    qsizetype at = 0;
    for (auto it = templateTag().globalMatch(inner); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A tag with anything in its first or second capture, an empty name, or a dot where dotted
        // names are not allowed makes the piece unfit.
        if (!m.captured(1).isEmpty() || !m.captured(2).isEmpty() || m.captured(3).isEmpty()
            || (!dottedNames && m.captured(3).contains(u'.')))
            return std::nullopt;
        piece.pieces << inner.mid(at, m.capturedStart() - at);
        // In shape, each tag becomes the single character kSlot plus its index: names "a", "b"
        // give kSlot and kSlot+1. This lets the table reader see which cell each value lands in.
        shape += piece.pieces.back() + QChar(char16_t(RowTable::kSlot + piece.names.size()));
        piece.names << m.captured(3);
        at = m.capturedEnd();
    }
    piece.pieces << inner.mid(at);
    shape += piece.pieces.back();
    // At most 0x1000 tags, the range shapeOf counts as slots. Text already holding the marker is
    // refused, since the marker must be unique.
    if (piece.names.size() >= 0x1000 || inner.contains(kMarker))
        return std::nullopt;

    // The table reads rows by their <tr>.
    static const QRegularExpression trOpen(uR"(<tr\b)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trClose(uR"(</tr\s*>)"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch first = trOpen.match(shape);
    const QRegularExpressionMatch last = trClose.match(shape);
    // Exactly one <tr and one </tr>, with only white space outside them.
    if (!first.hasMatch() || !last.hasMatch() || trOpen.match(shape, first.capturedEnd()).hasMatch()
        || trClose.match(shape, last.capturedEnd()).hasMatch()
        || !shape.left(first.capturedStart()).trimmed().isEmpty() || !shape.mid(last.capturedEnd()).trimmed().isEmpty())
        return std::nullopt;
    // shapeOf reads the row as the table would and refuses it when a slot falls outside every
    // cell.
    const auto rowShape = RowTable::shapeOf(shape.mid(first.capturedStart(), last.capturedEnd() - first.capturedStart()));
    if (!rowShape)
        return std::nullopt;
    piece.shape = *rowShape;
    return piece;
}

// The marked table, when it holds no other table: its start and end in the body.
std::optional<std::pair<qsizetype, qsizetype>> markedTableOf(const QString &body)
{
    static const QRegularExpression marked(uR"(<table\b[^>]*\bdata-report\s*=\s*"rows")"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    // Only the first marked table is taken. A "<table" before its first "</table" means a nested
    // table, which is refused rather than matched by depth; table + 6 skips the table's own
    // "<table".
    const qsizetype table = marked.match(body).capturedStart();
    if (table < 0)
        return std::nullopt;
    const qsizetype tableEnd = body.indexOf(u"</table"_s, table, Qt::CaseInsensitive);
    const qsizetype nested = body.indexOf(u"<table"_s, table + 6, Qt::CaseInsensitive);
    if (tableEnd < 0 || (nested >= 0 && nested < tableEnd))
        return std::nullopt;
    return std::pair{table, tableEnd};
}

// A grouped table: {{#groups}} at the top of the marked table holding at most a row
// before the members, the members' {{#rows}} section and a row after them.
std::optional<RowPlan> planGroups(const Template &t)
{
    // planGroups runs one pass over every tag. groups must open at depth 0 and rows at depth 1,
    // each exactly once, and each must close at one level deeper than where it opened.
    const QString &body = t.body;
    const auto table = markedTableOf(body);
    if (!table)
        return std::nullopt;
    int depth = 0;
    QRegularExpressionMatch groupsOpen, groupsClose, rowsOpen, rowsClose;
    for (auto it = templateTag().globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString sigil = m.captured(2);
        const QString name = m.captured(3);
        // A tag that changes delimiters would leave the rest of the scan unreadable.
        if (sigil == u"=")
            return std::nullopt;
        if (name == u"groups" || name == u"rows") {
            const bool groups = name == u"groups";
            QRegularExpressionMatch &open = groups ? groupsOpen : rowsOpen;
            QRegularExpressionMatch &close = groups ? groupsClose : rowsClose;
            const int at = groups ? 0 : 1; // members stand in their group, groups at the top
            // A groups tag inside an open rows section is refused, and so is a rows tag outside an
            // open groups section.
            if (groups ? rowsOpen.hasMatch() && !rowsClose.hasMatch() : !groupsOpen.hasMatch() || groupsClose.hasMatch())
                return std::nullopt;
            if (sigil == u"#" && depth == at && !open.hasMatch()) {
                open = m;
                ++depth;
            } else if (sigil == u"/" && open.hasMatch() && !close.hasMatch() && depth == at + 1) {
                close = m;
                --depth;
            } else {
                return std::nullopt;
            }
            continue;
        }
        // Any other section inside an open group is refused. Elsewhere, only the depth is counted,
        // which keeps groups at the top.
        if (sigil == u"#" || sigil == u"^") {
            if (groupsOpen.hasMatch() && !groupsClose.hasMatch())
                return std::nullopt; // other sections inside a group: the general way
            ++depth;
        } else if (sigil == u"/") {
            --depth;
        }
    }
    // Both groups tags must lie between the marked table's start and its "</table".
    if (!groupsOpen.hasMatch() || !groupsClose.hasMatch() || groupsOpen.capturedStart() < table->first
        || groupsClose.capturedEnd() > table->second)
        return std::nullopt;
    const auto groups = sectionOf(body, groupsOpen, groupsClose);
    if (!groups)
        return std::nullopt;

    RowPlan plan;
    plan.grouped = true;
    // Without a rows section, the whole inner text of groups is the head.
    QString head = body.mid(groups->innerStart, groups->innerEnd - groups->innerStart), tail;
    if (rowsOpen.hasMatch()) {
        const auto rows = sectionOf(body, rowsOpen, rowsClose);
        if (!rows || rows->regionStart < groups->innerStart || rows->regionEnd > groups->innerEnd)
            return std::nullopt;
        const auto members = rowPieceOf(body.mid(rows->innerStart, rows->innerEnd - rows->innerStart), false);
        if (!members)
            return std::nullopt;
        plan.pieces = members->pieces;
        plan.names = members->names;
        plan.shape = members->shape;
        // The head is the text between the groups opening and the rows region; the tail runs from
        // the end of the rows region to the groups close.
        head = body.mid(groups->innerStart, rows->regionStart - groups->innerStart);
        tail = body.mid(rows->regionEnd, groups->innerEnd - rows->regionEnd);
    } else {
        plan.hasRows = false;
    }
    // The head and tail may use dotted names (first.*, total.*), and each that is not blank must
    // be a single row.
    if (!head.trimmed().isEmpty() && !(plan.head = rowPieceOf(head, true)))
        return std::nullopt;
    if (!tail.trimmed().isEmpty() && !(plan.tail = rowPieceOf(tail, true)))
        return std::nullopt;
    // A groups section with nothing to show is refused.
    if (!plan.head && !plan.tail && !plan.hasRows)
        return std::nullopt;
    // The whole groups region, including lone tag lines, gives way to kMarkerRow.
    plan.body = body.left(groups->regionStart) + kMarkerRow + body.mid(groups->regionEnd);
    return plan;
}

} // namespace

std::optional<RowPlan> planRows(const Template &t)
{
    // These match any tag form naming rows or groups, such as {{rows}}, {{&rows}} or {{#rows}}.
    static const QRegularExpression rowsTag(uR"(\{\{[{#^/&]?\s*rows\b)"_s);
    static const QRegularExpression groupsTag(uR"(\{\{[{#^/&]?\s*groups\b)"_s);
    const QString &body = t.body;
    // Rows drawn outside mustache cannot serve a running header that refers to them.
    if (t.runningHeader.contains(rowsTag) || t.runningHeader.contains(groupsTag))
        return std::nullopt;
    if (!t.group.isEmpty())
        return planGroups(t);
    const auto table = markedTableOf(body);
    if (!table)
        return std::nullopt;
    qsizetype references = 0;
    for (auto it = rowsTag.globalMatch(body); it.hasNext(); it.next())
        ++references;
    // Exactly two references, the opening and the closing tag; a third rows tag of any kind
    // anywhere refuses.
    if (references != 2)
        return std::nullopt;

    // Sections open where the row section starts: it must stand at the top.
    int depth = 0;
    QRegularExpressionMatch open, close;
    for (auto it = templateTag().globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString sigil = m.captured(2);
        if (m.captured(3) == u"rows" && (sigil == u"#" || sigil == u"/")) {
            // The opening must stand at depth 0 and come first, and the closing must follow it.
            // Any other rows tag refuses.
            if (sigil == u"#" && depth == 0 && !open.hasMatch())
                open = m;
            else if (sigil == u"/" && open.hasMatch() && !close.hasMatch())
                close = m;
            else
                return std::nullopt;
            continue;
        }
        if (sigil == u"=")
            return std::nullopt; // other delimiters: not worth reading here
        if (sigil == u"#" || sigil == u"^")
            ++depth;
        else if (sigil == u"/")
            --depth;
    }
    // The section must lie wholly within the marked table.
    if (!open.hasMatch() || !close.hasMatch() || open.capturedStart() < table->first
        || close.capturedEnd() > table->second)
        return std::nullopt;
    const auto section = sectionOf(body, open, close);
    if (!section)
        return std::nullopt;
    const auto piece = rowPieceOf(body.mid(section->innerStart, section->innerEnd - section->innerStart), false);
    if (!piece)
        return std::nullopt;
    RowPlan plan;
    plan.pieces = piece->pieces;
    plan.names = piece->names;
    plan.shape = piece->shape;
    // Only the section's region, lone tag lines included, is replaced; the rest of the body is
    // kept for mustache.
    plan.body = body.left(section->regionStart) + kMarkerRow + body.mid(section->regionEnd);
    return plan;
}

} // namespace ReportParts
