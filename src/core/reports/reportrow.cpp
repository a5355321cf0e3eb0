/*
 * Turns the current row of a QrMain query into a flat list of texts addressed by slot numbers, and
 * formats numbers and sums the way the templates show them. RowReader's constructor gives a slot
 * to every query column, under the schema's spelling. It also gives slots to each name it derives:
 * n, the grouped weights, the Shamsi date text, the plate parts, the taken marks and the seal
 * names. For each derived name it records which slots feed it. read then fills these slots from
 * the query's current record, keeping the last day and its text between calls. totalsOf and
 * totalsFrom give each summed column three forms under name, name_f and name_t.
 */
#include "core/reports/reportrow.h"

#include "core/texts/reportengine.h"

#include "core/store/schema.h"
#include "core/tickets/ticketrules.h"
#include "core/base/shamsi.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace ReportParts {

namespace {

const QStringList kWeightColumns = {u"Firstw"_s, u"Secendw"_s, u"NetW"_s, u"Tarefe"_s};

QString plainNumber(double value)
{
    // Whole values below 1e15 print with no fraction, and the bound keeps them inside qlonglong:
    // 2500.0 gives "2500", 2500.5 gives "2500.50". NaN and infinities take the fixed-point path.
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qlonglong(value));
    return QString::number(value, 'f', 2);
}

QString tonnes(double kg)
{
    // Kilograms to tonnes with two places and English grouping: 1234567 gives "1,234.57".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(kg / 1000.0, 'f', 2);
}

QString textOf(const QVariant &v)
{
    // Null and invalid values become an empty text. Doubles go through plainNumber, so stored
    // numbers follow the same whole-number rule as the totals.
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::Double)
        return plainNumber(v.toDouble());
    return v.toString();
}

// The plate's seven digits as an Iranian plate reads them: 12 ب 345 | 67.
struct Plate
{
    QString two, three, region, letter, text;
};

// At most seven digits, not starting with '-', are left-padded with zeros and cut 2-3-2: "4567"
// pads to "0004567", giving two "00", three "045" and region "67". An empty, longer or negative
// text goes whole into three with no region.
Plate plateOf(const QString &digitsText, const QString &letter)
{
    QString digits = digitsText.trimmed();
    QString two, three, region;
    if (!digits.isEmpty() && digits.size() <= 7 && digits.front() != u'-') {
        digits = digits.rightJustified(7, u'0');
        two = digits.left(2);
        three = digits.mid(2, 3);
        region = digits.mid(5, 2);
    } else {
        three = digits;
    }
    bool number = false;
    // The full plate text comes from Plates::text only when a region was cut and the padded digits
    // parse as a number; otherwise it is the bare digits.
    const qint64 value = digits.toLongLong(&number);
    const QString text = region.isEmpty() || !number ? digits : Plates::text(value, letter);
    return Plate{two, three, region, letter, text};
}

// Beside a weight that was not read stable from the scale: typed by hand (2) or
// read while the scale moved (1).
QString takenMark(int taken)
{
    // Any value other than 1 or 2 gives an empty mark.
    switch (taken) {
    case 1:
        return Texts::ReportEngine::Unstable.str();
    case 2:
        return Texts::ReportEngine::Typed.str();
    default:
        return {};
    }
}

} // namespace

// Returns the list's own spelling, so a lookup for "tarikh" yields whatever case the database
// used; the first match wins.
QString columnIn(const QStringList &columns, const QString &name)
{
    for (const QString &column : columns) {
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return column;
    }
    return {};
}

// Lower case: a server folds the view's names so, and SQLite ignores the case of a name.
QString quoted(QString name)
{
    // A quote inside the name is doubled: a"b becomes "a""b".
    return u'"' + name.toLower().replace(u'"', u"\"\""_s) + u'"';
}

QString groupedNumber(double value)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Same whole-number test as plainNumber. Commas go before each digit i where (size - i) % 3 ==
    // 0: "1234567" has 7 digits, so commas fall before i = 1 and i = 4, giving "1,234,567"; -1000
    // gives "-1,000".
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15) {
        // As the English locale writes it, without its cost on every row.
        const QString digits = QString::number(qlonglong(std::abs(value)));
        QString out;
        // Room for the digits, one comma per three digits and a sign.
        out.reserve(digits.size() + digits.size() / 3 + 1);
        if (value < 0)
            out += u'-';
        for (qsizetype i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                out += u',';
            out += digits.at(i);
        }
        return out;
    }
    return english.toString(value, 'f', 2);
}

QVariantMap totalsOf(const QList<QVariantMap> &rows, const QStringList &columns)
{
    QVariantMap total;
    for (const QString &column : columns) {
        double sum = 0;
        for (const QVariantMap &row : rows)
            sum += row.value(column).toString().toDouble();
        total[column] = plainNumber(sum);
        total[column + u"_f"_s] = groupedNumber(sum);
        total[column + u"_t"_s] = tonnes(sum);
    }
    return total;
}

// sums is matched to columns by position and must hold at least as many entries.
QVariantMap totalsFrom(const QList<double> &sums, const QStringList &columns)
{
    QVariantMap total;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        total[columns[i]] = plainNumber(sums[i]);
        total[columns[i] + u"_f"_s] = groupedNumber(sums[i]);
        total[columns[i] + u"_t"_s] = tonnes(sums[i]);
    }
    return total;
}

QString escapedHtml(const QString &s)
{
    // Returns the input itself when none of the five characters occurs, so most cells are not
    // copied.
    if (std::none_of(s.cbegin(), s.cend(), [](QChar c) {
            return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
        }))
        return s;
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

RowReader::RowReader(const QSqlRecord &record, const QStringList &columns)
{
    // m_fields[i] is the slot of query column i. Derived names are slotted after the columns, so a
    // derived name spelled like a column reuses that column's slot, and read writes over it.
    for (int i = 0; i < record.count(); ++i)
        m_fields << slot(Schema::spelling(u"QrMain"_s, record.fieldName(i)));
    m_n = slot(u"n"_s);
    for (const QString &name : kWeightColumns) {
        const QString column = columnIn(columns, name);
        if (!column.isEmpty()) {
            // Each weight records its value slot, the slot of its _f name, and the query column
            // holding that slot (-1 when none does), so read can take the stored double.
            const int from = m_index.value(column, -1);
            m_weights.append({from, slot(name + u"_f"_s), int(m_fields.indexOf(from))});
        }
    }
    const QString dateColumn = columnIn(columns, u"Tarikh"_s);
    // The Shamsi text is derived only when no column already supplies StrTarikh.
    if (!m_index.contains(u"StrTarikh"_s) && !dateColumn.isEmpty())
        m_shamsi = {m_index.value(dateColumn, -1), slot(u"StrTarikh"_s)};
    const QString completeColumn = columnIn(columns, u"Compelet"_s);
    if (!completeColumn.isEmpty())
        m_complete = m_index.value(completeColumn, -1);
    // An absent column gives an empty name, which maps to -1, and read's at() then yields an empty
    // text.
    m_id = m_index.value(columnIn(columns, u"Khodroid"_s), -1);
    m_letter = m_index.value(columnIn(columns, u"Khodroharf"_s), -1);
    for (const QString &name : {u"PlateTwo"_s, u"PlateThree"_s, u"PlateRegion"_s, u"PlateLetter"_s, u"PlateText"_s})
        m_plate << slot(name);
    for (const auto &[taken, mark] : {std::pair{u"FirstwTaken"_s, u"FirstwMark"_s}, {u"SecendwTaken"_s, u"SecendwMark"_s}}) {
        const QString column = columnIn(columns, taken);
        if (!column.isEmpty())
            m_taken.append({m_index.value(column, -1), slot(mark)});
    }
    m_ticket = m_index.value(columnIn(columns, u"ID"_s), -1);
    for (const QString &name : sealNames())
        m_seal << slot(name);
    // isOpen is a flag, not text: it stays out of the names.
    m_index.remove(u"isOpen"_s);
    m_hasOpen = !completeColumn.isEmpty();
    // By default every query column is converted; readOnly narrows m_read.
    for (int i = 0; i < m_fields.size(); ++i)
        m_read << i;
}

void RowReader::read(const QSqlQuery &query, qsizetype n, QStringList *values, bool *isOpen) const
{
    values->resize(m_names.size());
    for (const int i : m_read)
        (*values)[m_fields[i]] = textOf(query.value(i));
    // -1 stands for an absent column and reads as an empty text, so each derived name degrades to
    // empty instead of indexing out of range.
    auto at = [&](int index) { return index < 0 ? QString() : values->at(index); };
    (*values)[m_n] = QString::number(n);
    // From the stored number, not its text: reading text back costs more than the rest of the row.
    for (const auto &[from, to, field] : m_weights)
        (*values)[to] = groupedNumber(field >= 0 ? query.value(field).toDouble() : at(from).toDouble());
    if (m_shamsi.second >= 0) {
        // Most rows share their day with the row before.
        const int day = at(m_shamsi.first).toInt();
        // The day text is recomputed only when the day number changes, or on the first row while
        // the text is still null. Three consecutive rows of one day call ShamsiText once.
        if (day != m_lastDay || m_lastDayText.isNull()) {
            m_lastDay = day;
            m_lastDayText = ShamsiFuction::ShamsiText(day);
        }
        (*values)[m_shamsi.second] = m_lastDayText;
    }
    *isOpen = m_hasOpen && at(m_complete).toInt() == 0;
    Plate plate = plateOf(at(m_id), at(m_letter));
    (*values)[m_plate[0]] = std::move(plate.two);
    (*values)[m_plate[1]] = std::move(plate.three);
    (*values)[m_plate[2]] = std::move(plate.region);
    (*values)[m_plate[3]] = std::move(plate.letter);
    (*values)[m_plate[4]] = std::move(plate.text);
    for (const auto &[from, to] : m_taken)
        (*values)[to] = takenMark(at(from).toInt());
}

} // namespace ReportParts
