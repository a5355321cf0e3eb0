/*
 * Reads a report template file, with "key: value" header lines up to a "---" line and the body
 * after it, into a Template, and fills mustache texts from nested QVariant maps. readTemplate
 * walks the header lines and hands each key to readHeaderLine, which sets one Template field or
 * refuses the line. Values reach mustache through toMustache, and renderMustache escapes them with
 * escapeHtml only when the output is HTML. namesUsed scans the tags matched by templateTag and
 * keeps a stack of open sections, so it can tell which names the texts need and whether "rows" is
 * read inside "groups".
 */
#include "core/reports/reporttemplate.h"

#include "core/reports/reportengine.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ReportParts {

namespace {

// Splits at commas, trims each item and drops blank ones: "a, ,b," gives ["a", "b"], and an empty
// value gives an empty list.
QStringList listOf(const QString &value)
{
    QStringList items;
    for (const QString &item : value.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items << trimmed;
    }
    return items;
}

// Compares without regard to case; any other text, including an empty one, gives nullopt so that
// the caller can refuse it.
std::optional<bool> yesNo(const QString &value)
{
    if (value.compare(u"yes", Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(u"no", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// Long: one short branch per header key, read as the list of keys a template may use.
Result<void> readHeaderLine(Template *t, const QString &key, const QString &value)
{
    // Each refusal names the key, which readTemplate has already lowercased, and the raw value.
    auto bad = [&] { return Result<void>(Failure::refused(u"Report template: bad value for \"%1\": %2"_s.arg(key, value))); };
    if (key == u"title") {
        t->title = value;
    } else if (key == u"page") {
        // The words apply in order, so "A4 landscape" sets both fields and a later size or
        // orientation word overrides an earlier one; an empty value changes nothing.
        const QStringList words = value.split(u' ', Qt::SkipEmptyParts);
        for (const QString &w : words) {
            if (w.compare(u"A4", Qt::CaseInsensitive) == 0)
                t->pageSize = QPageSize::A4;
            else if (w.compare(u"A5", Qt::CaseInsensitive) == 0)
                t->pageSize = QPageSize::A5;
            else if (w.compare(u"portrait", Qt::CaseInsensitive) == 0)
                t->orientation = QPageLayout::Portrait;
            else if (w.compare(u"landscape", Qt::CaseInsensitive) == 0)
                t->orientation = QPageLayout::Landscape;
            else
                return bad();
        }
    } else if (key == u"margins") {
        bool ok = false;
        // The value must parse as a number from 0 to 50 inclusive: "abc" fails the parse and "60"
        // fails the range.
        t->marginMm = value.toDouble(&ok);
        if (!ok || t->marginMm < 0 || t->marginMm > 50)
            return bad();
    } else if (key == u"source") {
        // QrMain is the only source accepted, and the line sets no field.
        if (value.compare(u"QrMain", Qt::CaseInsensitive) != 0)
            return bad();
    } else if (key == u"order") {
        for (const QString &item : listOf(value)) {
            // Each item is a column, optionally followed by asc or desc: "date desc, plate" gives
            // (date, false) and (plate, true). listOf yields no blank items, so parts[0] always
            // exists here.
            const QStringList parts = item.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() > 2)
                return bad();
            bool ascending = true;
            if (parts.size() == 2) {
                if (parts[1].compare(u"desc", Qt::CaseInsensitive) == 0)
                    ascending = false;
                else if (parts[1].compare(u"asc", Qt::CaseInsensitive) != 0)
                    return bad();
            }
            // Appends rather than replaces, so several order lines add up.
            t->order.append({parts[0], ascending});
        }
    } else if (key == u"group") {
        t->group = value;
    } else if (key == u"selection") {
        t->selection = value;
    } else if (key == u"request-selection") {
        if (value.compare(u"use", Qt::CaseInsensitive) == 0)
            t->requestSelection = true;
        else if (value.compare(u"ignore", Qt::CaseInsensitive) == 0)
            t->requestSelection = false;
        else
            return bad();
    } else if (key == u"values") {
        t->values = listOf(value);
    } else if (key == u"totals") {
        t->totals = listOf(value);
    } else if (key == u"chart") {
        // An empty value clears the chart; "daily" is the only kind, and it must be written in
        // lowercase.
        if (!value.isEmpty() && value != u"daily")
            return bad();
        t->chart = value;
    } else if (key == u"csv") {
        for (const QString &item : listOf(value)) {
            // An item reads "field=heading", and without "=" the field is its own heading: "plate"
            // gives (plate, plate) and "sum = Total" gives (sum, Total). An item starting with "="
            // has an empty field and is refused.
            const qsizetype eq = item.indexOf(u'=');
            const QString field = (eq < 0 ? item : item.left(eq)).trimmed();
            const QString heading = eq < 0 ? field : item.mid(eq + 1).trimmed();
            if (field.isEmpty())
                return bad();
            t->csv.append({field, heading});
        }
    } else if (key == u"csv-rows") {
        // Unlike most keys, these words are compared with case.
        if (value == u"groups")
            t->csvOfGroups = true;
        else if (value == u"rows")
            t->csvOfGroups = false;
        else
            return bad();
    } else if (key == u"header") {
        t->runningHeader = value;
    } else if (key == u"page-numbers") {
        const auto yes = yesNo(value);
        if (!yes)
            return bad();
        t->pageNumbers = *yes;
    } else {
        // An unknown key is refused, not skipped, so a misspelt key stops the template.
        return Failure::refused(u"Report template: unknown header line \"%1\""_s.arg(key));
    }
    return {};
}


// Numeric references only: the document's HTML reader knows no "&apos;".
std::string escapeHtml(const std::string &s)
{
    // Reserves a quarter more room for the longer entities; it works byte by byte, and since all
    // five characters are ASCII, UTF-8 sequences of other letters pass through unchanged.
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (const char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

Result<Template> readTemplate(const QString &path)
{
    // Io when the file cannot be opened; every failure in the header is Refused.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure::io(u"Cannot open the report template %1: %2"_s.arg(path, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    Template t;
    // The title defaults to the file name without its last extension: "monthly.sales.tpl" gives
    // "monthly.sales". A title line overrides it.
    t.title = QFileInfo(path).completeBaseName();
    qsizetype pos = 0;
    bool sawEnd = false;
    while (pos < text.size()) {
        // The last line may lack a newline; then end is the text's size, and pos moves past the
        // end, which ends the loop.
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(pos, end - pos).trimmed();
        // After "---", pos is the start of the next line, so the body begins there; when "---"
        // ends the file, mid() past the end gives an empty body.
        pos = end + 1;
        if (line == u"---") {
            sawEnd = true;
            break;
        }
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype colon = line.indexOf(u':');
        // Refuses a line without a colon and one that starts with one (an empty key). Only the
        // first colon splits, so a value may hold colons of its own.
        if (colon <= 0)
            return Failure::refused(u"Report template %1: header line without \"key: value\": %2"_s.arg(path, line));
        // The key is lowercased, so "Title:" and "title:" are the same key.
        if (auto read = readHeaderLine(&t, line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()); !read)
            return read.failure();
    }
    // A header without a "---" line is refused even when every line of it is good.
    if (!sawEnd)
        return Failure::refused(u"Report template %1 has no \"---\" line after its header"_s.arg(path));
    t.body = text.mid(pos);
    return t;
}

QVariant lookup(const QVariantMap &map, const QString &path)
{
    // Each dotted part goes one map down: "a.b" on {a: {b: 1}} gives 1. A part that is missing
    // gives an invalid value, which fails the map check at the next part; a value that is not a
    // map partway also gives an invalid one.
    QVariant current = map;
    for (const QString &part : path.split(u'.')) {
        if (current.typeId() != QMetaType::QVariantMap)
            return {};
        current = current.toMap().value(part);
    }
    return current;
}

mustache::data toMustache(const QVariant &value)
{
    // Maps and lists recurse; booleans stay booleans, so sections can test them. Every other type,
    // numbers included, becomes its toString() text, and an invalid value becomes an empty text.
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        mustache::data object{mustache::data::type::object};
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.set(it.key().toStdString(), toMustache(it.value()));
        return object;
    }
    case QMetaType::QVariantList: {
        mustache::data list{mustache::data::type::list};
        for (const QVariant &item : value.toList())
            list.push_back(toMustache(item));
        return list;
    }
    case QMetaType::Bool:
        return mustache::data{value.toBool()};
    default:
        return mustache::data{value.toString().toStdString()};
    }
}

Result<QString> renderMustache(const QString &text, const mustache::data &data, bool html)
{
    // The template is handed over as UTF-8; output that is not HTML gets its values unchanged.
    mustache::mustache tmpl{text.toStdString()};
    if (html)
        tmpl.set_custom_escape(escapeHtml);
    else
        tmpl.set_custom_escape([](const std::string &s) { return s; });
    const std::string out = tmpl.render(data);
    // An invalid template gives Refused with mustache's own message, whatever render() returned.
    if (!tmpl.is_valid())
        return Failure::refused(u"Report template: "_s + QString::fromStdString(tmpl.error_message()));
    return QString::fromStdString(out);
}

Result<NamedValues> namedValues(const Template &t, const ReportRequest &request)
{
    NamedValues values;
    // Every name the template declares starts empty, in the template's order; the request can only
    // fill these, not add to them.
    for (const QString &name : t.values)
        values.append({name, QString()});
    // Not a structured binding: clang before 16, which builds the fuzz targets, cannot capture one.
    for (const auto &formulaValue : request.formulaValues) {
        const QString &name = formulaValue.first;
        const QString &literal = formulaValue.second;
        // Names match without regard to case; a name given twice in the request takes its last
        // value.
        auto it = std::find_if(values.begin(), values.end(),
                               [&](const auto &v) { return v.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (it == values.end())
            return Failure::refused(u"The report template has no value named \"%1\""_s.arg(name));
        // The literal must be at least two characters inside single quotes: "'abc'" gives abc and
        // "''" gives an empty text. Quotes inside it are kept as written.
        if (literal.size() < 2 || !literal.startsWith(u'\'') || !literal.endsWith(u'\''))
            return Failure::refused(u"The value of \"%1\" is not a quoted text: %2"_s.arg(name, literal));
        it->second = literal.mid(1, literal.size() - 2);
    }
    return values;
}

// A mustache tag: 1 an extra brace, 2 the sigil, 3 the name.
const QRegularExpression &templateTag()
{
    // "{{{ name }}}" captures "{", "" and "name", and "{{#rows}}" captures "", "#" and "rows"; the
    // name is matched lazily up to the closing braces, and a tag may span lines.
    static const QRegularExpression tag(uR"(\{\{(\{?)\s*([#^/!>&=]?)\s*(.*?)\s*\}?\}\})"_s,
                                        QRegularExpression::DotMatchesEverythingOption);
    return tag;
}

// Every name the tags of these texts use, each part of a dotted name on its own;
// "rows" only when the rows are read outside the groups (inside them each group
// brings its own).
QSet<QString> namesUsed(const QStringList &texts)
{
    QSet<QString> names;
    for (const QString &text : texts) {
        // A stack of open section names; a closing tag pops the last one, whatever name it
        // carries.
        QStringList open;
        for (const QRegularExpressionMatch &m : templateTag().globalMatch(text)) {
            const QString kind = m.captured(2);
            const QString name = m.captured(3).trimmed();
            if (kind == u"/"_s) {
                if (!open.isEmpty())
                    open.removeLast();
                continue;
            }
            // Inside a groups section, rows is recorded as groupRows and is not split.
            if (name == u"rows"_s && open.contains(u"groups"_s))
                names << u"groupRows"_s;
            else {
                // A dotted name records each part: "total.sum" adds total and sum.
                for (const QString &part : name.split(u'.'))
                    names << part;
            }
            // Normal and inverted sections both open a scope on the stack.
            if (kind == u"#"_s || kind == u"^"_s)
                open << name;
        }
    }
    return names;
}

} // namespace ReportParts
