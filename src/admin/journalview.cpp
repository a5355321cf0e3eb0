/*
 * Turns the weighing log and the change log into rows of text for display and export. Each book
 * has a fixed column table giving the field selected, its caption and how its value is shown. run
 * builds a SELECT from that table with the user's choices bound as values. cellText turns each raw
 * value into text by position in the same table, and eachRow hands those texts to the CSV or XLSX
 * writer. Because cellText reads neighbouring cells by fixed index (weighingAt, tableAt,
 * changeAt), the column tables, those indexes and serialColumn must change together.
 */
#include "admin/journalview.h"

#include "reports/xlsxfile.h"

#include "indicator/indicatorwizard.h"
#include "store/journal.h"
#include "store/seal.h"
#include "util/shamsi.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlError>

#include <span>

using namespace Qt::StringLiterals;

namespace JournalView {
namespace {

// The rule cellText uses to turn a column's raw value into text; each value has its own case in
// cellText's switch.
enum class Shown { Plain, Number, NonZero, Weighing, Taken, Frame, Table, Change, Detail };

// One column of a book: the SQL field selected, its caption, and its display rule, held as
// pointers to string literals so the tables can be constexpr.
struct Column
{
    const char16_t *field;
    const char16_t *caption;
    Shown shown;
};

// The order here is the SELECT order and so the query.value index: Serial must stay at 5
// (serialColumn) and Weighing at 7 (weighingAt).
constexpr Column weighingColumns[] = {
    {u"Seq", u"رديف", Shown::Number},
    {u"ShamsiDate", u"تاريخ", Shown::Plain},
    {u"ShamsiTime", u"ساعت", Shown::Plain},
    {u"UserName", u"كاربر", Shown::Plain},
    {u"Station", u"ايستگاه", Shown::Plain},
    {u"Serial", u"سريال قبض", Shown::NonZero},
    {u"EmptyId", u"رديف وزن خالي", Shown::NonZero},
    {u"Weighing", u"توزين", Shown::Weighing},
    {u"Plate", u"پلاك", Shown::NonZero},
    {u"Weight", u"وزن", Shown::Number},
    {u"Taken", u"نحوه ثبت", Shown::Taken},
    {u"Profile", u"نمايشگر", Shown::Plain},
    {u"Frame", u"رشته دريافتي از نمايشگر", Shown::Frame},
    {u"Remark", u"توضيحات", Shown::Plain},
};
// Index of Weighing in weighingColumns, read by the Taken cell to blank the log's opening and key
// rows.
constexpr int weighingAt = 7;

constexpr Column changeColumns[] = {
    {u"Seq", u"رديف", Shown::Number},
    {u"ShamsiDate", u"تاريخ", Shown::Plain},
    {u"ShamsiTime", u"ساعت", Shown::Plain},
    {u"UserName", u"كاربر", Shown::Plain},
    {u"Station", u"ايستگاه", Shown::Plain},
    {u"TableName", u"بخش", Shown::Table},
    {u"RowKey", u"كليد رديف", Shown::Plain},
    {u"Serial", u"سريال قبض", Shown::NonZero},
    {u"Change", u"نوع تغيير", Shown::Change},
    {u"Detail", u"شرح تغيير", Shown::Detail},
};
// Indexes of TableName and Change in changeColumns, read by the Detail cell; Serial in this table
// sits at 7 for serialColumn.
constexpr int tableAt = 5;
constexpr int changeAt = 8;

// Any book other than Weighings gets the change columns.
std::span<const Column> columnsOf(Book book)
{
    if (book == Book::Weighings)
        return weighingColumns;
    return changeColumns;
}

// Names of the ticket's columns as the ticket form calls them.
QString columnText(const QString &table, const QString &column)
{
    static const QHash<QString, QString> ticket = {
        {u"id"_s, u"سريال"_s},
        {u"tarikh"_s, u"تاريخ"_s},
        {u"kalaid"_s, u"كالا"_s},
        {u"moshtariid"_s, u"مشتري"_s},
        {u"ranandeid"_s, u"راننده"_s},
        {u"mabdaid"_s, u"مبدا"_s},
        {u"maghsadid"_s, u"مقصد"_s},
        {u"karbarid"_s, u"كاربر"_s},
        {u"khodroid"_s, u"پلاك"_s},
        {u"khodroharf"_s, u"حرف پلاك"_s},
        {u"khodrotypeid"_s, u"نوع خودرو"_s},
        {u"tarefe"_s, u"تعرفه"_s},
        {u"firstw"_s, u"توزين اول"_s},
        {u"datefw"_s, u"تاريخ توزين اول"_s},
        {u"timefw"_s, u"ساعت توزين اول"_s},
        {u"firstwtaken"_s, u"نحوه ثبت توزين اول"_s},
        {u"secendw"_s, u"توزين دوم"_s},
        {u"datesw"_s, u"تاريخ توزين دوم"_s},
        {u"timesw"_s, u"ساعت توزين دوم"_s},
        {u"secendwtaken"_s, u"نحوه ثبت توزين دوم"_s},
        {u"compelet"_s, u"تكميل شده"_s},
        {u"printcount"_s, u"تعداد چاپ"_s},
    };
    // Only tblMain keys are translated, matched without regard to case; any other table, or a
    // ticket column missing from the map, keeps the key as given.
    if (table.compare(u"tblMain", Qt::CaseInsensitive) != 0)
        return column;
    return ticket.value(column.toLower(), column);
}

// Null or missing values show as a fixed empty marker, strings appear unquoted, and anything else
// uses Seal's canonical encoding.
QString jsonText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return u"(خالي)"_s;
    if (value.isString())
        return value.toString();
    return QString::fromUtf8(Seal::canonical(value.toVariant()));
}

// Uses Seal::canonical, the same encoding jsonText uses for non-string values, rather than locale
// number formatting.
QString numberText(const QVariant &value)
{
    return QString::fromUtf8(Seal::canonical(value));
}

} // namespace

QStringList captions(Book book)
{
    QStringList texts;
    for (const Column &column : columnsOf(book))
        texts.append(QString::fromUtf16(column.caption));
    return texts;
}

// Position of Serial in each column table (5 for weighings, 7 for changes); it must move with
// those tables.
int serialColumn(Book book)
{
    return book == Book::Weighings ? 5 : 7;
}

// Selects the book's fields, adds only the conditions the filter sets, and orders newest first by
// Seq. Each ? is appended in the same order as its value, so binding by position lines up. A user
// id, when set, is used instead of the user name. Weighing filters only the weighing book and
// change only the change book. Returns false with *error if prepare or exec fails.
bool run(QSqlQuery &query, Book book, const Filter &filter, QString *error)
{
    QStringList fields;
    for (const Column &column : columnsOf(book))
        fields.append(QString::fromUtf16(column.field));
    // Every condition is a fixed text; what the user chose goes in as a bound value.
    QStringList where;
    QVariantList values;
    if (filter.fromDate) {
        where << u"ShamsiDate >= ?"_s;
        values << ShamsiFuction::ShamsiText(*filter.fromDate);
    }
    if (filter.toDate) {
        where << u"ShamsiDate <= ?"_s;
        values << ShamsiFuction::ShamsiText(*filter.toDate);
    }
    if (filter.userId) {
        where << u"UserId = ?"_s;
        values << *filter.userId;
    } else if (!filter.userName.isEmpty()) {
        where << u"UserName = ?"_s;
        values << filter.userName;
    }
    if (filter.serial) {
        where << u"Serial = ?"_s;
        values << *filter.serial;
    }
    if (book == Book::Weighings && filter.weighing) {
        where << u"Weighing = ?"_s;
        values << *filter.weighing;
    }
    if (book == Book::Changes && !filter.change.isEmpty()) {
        where << u"Change = ?"_s;
        values << filter.change;
    }
    QString sql = u"SELECT "_s + fields.join(u", "_s)
        + (book == Book::Weighings ? u" FROM tblWeighLog"_s : u" FROM tblAudit"_s);
    if (!where.isEmpty())
        sql += u" WHERE "_s + where.join(u" AND "_s);
    sql += u" ORDER BY Seq DESC"_s;
    if (!query.prepare(sql)) {
        *error = query.lastError().text();
        return false;
    }
    for (const QVariant &value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

QString weighingText(int weighing)
{
    // A number matching no case below falls through and is shown as the number itself.
    switch (Journal::Weighing(weighing)) {
    case Journal::Weighing::Started:
        return u"آغاز دفتر"_s;
    case Journal::Weighing::First:
        return u"توزين اول"_s;
    case Journal::Weighing::Second:
        return u"توزين دوم"_s;
    case Journal::Weighing::Empty:
        return u"وزن خالي ذخيره شده"_s;
    case Journal::Weighing::KeyReplaced:
        return u"كليد مهر تازه"_s;
    }
    return QString::number(weighing);
}

QString takenText(int taken)
{
    // Codes other than 0, 1 and 2 show as their number.
    switch (taken) {
    case 0:
        return u"از نمايشگر، وزن ثابت"_s;
    case 1:
        return u"از نمايشگر، وزن ناپايدار"_s;
    case 2:
        return u"دستي"_s;
    }
    return QString::number(taken);
}

QString changeText(const QString &change)
{
    // Keys come from Journal's own change names, so stored names map to Persian text; an unknown
    // name is shown as stored.
    static const QHash<QString, QString> texts = {
        {Journal::changeName(Journal::Change::Insert), u"افزودن"_s},
        {Journal::changeName(Journal::Change::Update), u"ويرايش"_s},
        {Journal::changeName(Journal::Change::Delete), u"حذف"_s},
        {QString::fromUtf16(Journal::SettingChange), u"تغيير تنظيمات"_s},
        {QString::fromUtf16(Journal::KeyChange), u"كليد مهر تازه"_s},
    };
    return texts.value(change, change);
}

QString tableText(const QString &table)
{
    static const QHash<QString, QString> texts = {
        {u"tblmain"_s, u"قبض"_s},
        {u"tblfixweight"_s, u"وزن خالي"_s},
        {u"tblkala"_s, u"كالا"_s},
        {u"tblmoshtari"_s, u"مشتري"_s},
        {u"tblranande"_s, u"راننده"_s},
        {u"tblmabdamaghsad"_s, u"مبدا و مقصد"_s},
        {u"tblkhodrotype"_s, u"نوع خودرو"_s},
        {u"tblkarbar"_s, u"كاربران"_s},
        {u"tblseting"_s, u"تنظيمات"_s},
        {u"tblstation"_s, u"تنظيمات ايستگاه"_s},
        {u"tblreports"_s, u"گزارش ها"_s},
        {u"seal.key"_s, u"كليد مهر"_s},
    };
    // Lookup is lower-cased, so the table name's case in the log does not matter; unknown names
    // pass through unchanged.
    return texts.value(table.toLower(), table);
}

// Only a JSON object is broken into parts; bad JSON or any other JSON is shown raw. For an update
// or a setting change, a two-element array is read as old and new, so {"kalaid":["a","b"]} on
// tblMain becomes "كالا: a ← b". Otherwise each value is shown alone. Parts are joined with a
// Persian semicolon for pairs and a Persian comma otherwise.
QString detailText(const QString &table, const QString &change, const QString &json)
{
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        return json;
    const QJsonObject detail = document.object();
    const bool pairs = change == Journal::changeName(Journal::Change::Update)
        || change == QString::fromUtf16(Journal::SettingChange);
    QStringList parts;
    for (auto it = detail.constBegin(); it != detail.constEnd(); ++it) {
        QString value;
        const QJsonArray pair = it.value().toArray();
        if (pairs && it.value().isArray() && pair.size() == 2)
            value = jsonText(pair.at(0)) + u" ← "_s + jsonText(pair.at(1));
        else
            value = jsonText(it.value());
        parts.append(columnText(table, it.key()) + u": "_s + value);
    }
    return parts.join(pairs ? u"؛ "_s : u"، "_s);
}

QString cellText(Book book, int column, const ValueAt &valueAt)
{
    const std::span<const Column> columns = columnsOf(book);
    // A column outside the table gives empty text without calling valueAt.
    if (column < 0 || column >= int(columns.size()))
        return {};
    const QVariant value = valueAt(column);
    switch (columns[column].shown) {
    case Shown::Plain:
        return value.toString();
    case Shown::Number:
        return numberText(value);
    case Shown::NonZero:
        // A zero, a null or a non-numeric value converts to 0 and shows blank, e.g. a ticket with
        // no serial.
        return value.toLongLong() == 0 ? QString() : numberText(value);
    case Shown::Weighing:
        return value.isNull() ? QString() : weighingText(value.toInt());
    case Shown::Taken: {
        // A log's opening row weighs nothing.
        const int weighing = valueAt(weighingAt).toInt();
        // A null Taken is blanked too, and the key-replacement row is blanked the same way as the
        // opening row.
        if (value.isNull() || weighing == int(Journal::Weighing::Started)
            || weighing == int(Journal::Weighing::KeyReplaced))
            return {};
        return takenText(value.toInt());
    }
    case Shown::Frame:
        // Raw indicator bytes, made readable by the wizard's visibleText.
        return IndicatorWizard::visibleText(value.toByteArray());
    case Shown::Table:
        return tableText(value.toString());
    case Shown::Change:
        return changeText(value.toString());
    case Shown::Detail:
        // The detail needs its own row's table and change kind, read from columns 5 and 8 of the
        // same row.
        return detailText(valueAt(tableAt).toString(), valueAt(changeAt).toString(), value.toString());
    }
    return {};
}

// Joins fields with commas and quotes a field only if it holds a comma, a quote or a line break,
// doubling inner quotes: a"b,c becomes "a""b,c". Each line is UTF-8 and ends in CRLF.
QByteArray csvLine(const QStringList &fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        QString field = fields.at(i);
        if (field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r')) {
            field.replace(u"\""_s, u"\"\""_s);
            field = u'"' + field + u'"';
        }
        line += field.toUtf8();
    }
    return line + "\r\n";
}

namespace {

// Every row the filter lets through, as the grid shows it, to `each`. False with
// *error, or with an empty *error when the progress stopped it.
bool eachRow(QSqlDatabase &db, Book book, const Filter &filter, qint64 *rows, QString *error,
             const std::function<bool(qint64, qint64)> &progress, const std::function<void(const QStringList &)> &each)
{
    *rows = 0;
    QSqlQuery query(db);
    // Rows are read once, in order, so the forward-only query needs no cache of earlier rows.
    query.setForwardOnly(true);
    if (!run(query, book, filter, error))
        return false;
    const int count = int(columnsOf(book).size());
    // cellText reads the current row through this, so it is valid only while the query is on a
    // row.
    const ValueAt valueAt = [&query](int column) { return query.value(column); };
    QStringList texts;
    while (query.next()) {
        texts.clear();
        for (int column = 0; column < count; ++column)
            texts.append(cellText(book, column, valueAt));
        each(texts);
        ++*rows;
        // Progress is asked every 256 rows, with 0 as the total because the total is not known. A
        // false answer stops the export and clears *error, which marks it as stopped rather than
        // failed.
        if (progress && *rows % 256 == 0 && !progress(*rows, 0)) {
            error->clear();
            return false;
        }
    }
    // next() returns false both at the end and on an error; lastError tells the two apart.
    if (query.lastError().isValid()) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

bool exportCsv(QSqlDatabase &db, Book book, const Filter &filter, const QString &path, qint64 *rows, QString *error,
               const std::function<bool(qint64, qint64)> &progress)
{
    // QSaveFile replaces path only on commit, so a failed or stopped export leaves any earlier
    // file at path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // A UTF-8 byte-order mark before the header, marking the file's encoding for readers that look
    // for it.
    file.write("\xEF\xBB\xBF");
    file.write(csvLine(captions(book)));
    if (!eachRow(db, book, filter, rows, error, progress, [&file](const QStringList &texts) { file.write(csvLine(texts)); })) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool exportRows(QSqlDatabase &db, Book book, const Filter &filter, const QString &path, qint64 *rows, QString *error,
                const std::function<bool(qint64, qint64)> &progress)
{
    // Any path not ending in .xlsx, in any letter case, is written as CSV.
    if (!path.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        return exportCsv(db, book, filter, path, rows, error, progress);
    XlsxFile file(path, book == Book::Weighings ? u"دفتر توزين"_s : u"دفتر تغييرات"_s);
    if (!file.open(error))
        return false;
    file.addHeader(captions(book));
    // A stopped or failed export leaves no file: the part file goes with `file`.
    return eachRow(db, book, filter, rows, error, progress, [&file](const QStringList &texts) { file.addRow(texts); })
        && file.finish(error);
}

} // namespace JournalView
