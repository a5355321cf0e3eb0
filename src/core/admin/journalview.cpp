/*
 * Reads the two journal books, the weighing log (tblWeighLog) and the change audit (tblAudit), and
 * turns their rows into the text the grid and exports show. run builds one SELECT from a book's
 * column table and the filter; cellText formats a cell by its column's Shown kind and reads
 * sibling cells of the same row through a ValueAt callback. KeyNames caches, per referenced table,
 * the names behind tblMain's key columns, and detailText uses it to spell out the JSON change
 * detail. eachRow fills that cache before streaming the query into exportCsv or the xlsx path of
 * exportRows, reporting progress every 256 rows.
 */
#include "core/admin/journalview.h"

#include "core/texts/admin.h"
#include "core/reports/xlsxfile.h"

#include "core/indicator/indicatorwizard.h"
#include "core/store/journal.h"
#include "core/store/seal.h"
#include "core/texts/journal.h"
#include "core/tickets/ticketrules.h"
#include "core/base/shamsi.h"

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

// Failure messages built once: run reports readFailed, and the exports relabel every failure as
// notWritten.
const QString readFailed = Texts::Admin::BooksNotRead.str();
const QString notWritten = Texts::Admin::FileNotSaved.str();

// How cellText turns a column's raw value into text; each Column names exactly one of these.
enum class Shown { Plain, Number, NonZero, Plate, Weighing, Taken, Frame, Table, Change, Detail };

// One selected column: field is the SQL column name run selects, caption the header text, shown
// the formatting cellText applies.
struct Column
{
    const char16_t *field;
    const char16_t *caption;
    Shown shown;
};

// The weighing log's columns in the order run selects them, so an index here is also the index of
// that value in the query result; weighingAt and plateLetterAt below depend on this order.
constexpr Column weighingColumns[] = {
    {u"Seq", Texts::Journal::ColumnSeq.words, Shown::Number},
    {u"ShamsiDate", Texts::Journal::ColumnShamsiDate.words, Shown::Plain},
    {u"ShamsiTime", Texts::Journal::ColumnShamsiTime.words, Shown::Plain},
    {u"UserName", Texts::Journal::ColumnUserName.words, Shown::Plain},
    {u"Station", Texts::Journal::ColumnStation.words, Shown::Plain},
    {u"Serial", Texts::Journal::ColumnSerial.words, Shown::NonZero},
    {u"EmptyId", Texts::Journal::ColumnEmptyId.words, Shown::NonZero},
    {u"Weighing", Texts::Journal::ColumnWeighing.words, Shown::Weighing},
    {u"Plate", Texts::Journal::ColumnPlate.words, Shown::Plate},
    {u"Weight", Texts::Journal::ColumnWeight.words, Shown::Number},
    {u"Taken", Texts::Journal::ColumnTaken.words, Shown::Taken},
    {u"Profile", Texts::Journal::ColumnProfile.words, Shown::Plain},
    {u"Frame", Texts::Journal::ColumnFrame.words, Shown::Frame},
    {u"Remark", Texts::Journal::ColumnRemark.words, Shown::Plain},
    {u"PlateLetter", Texts::Journal::ColumnPlateLetter.words, Shown::Plain},
};
// Indexes into weighingColumns of Weighing (7) and PlateLetter (14), which cellText reads for the
// Taken and Plate cells; they must move with any reordering above.
constexpr int weighingAt = 7;
constexpr int plateLetterAt = 14;

// The change audit's columns, again in select order; tableAt and changeAt below index into this
// list.
constexpr Column changeColumns[] = {
    {u"Seq", Texts::Journal::ColumnSeq.words, Shown::Number},
    {u"ShamsiDate", Texts::Journal::ColumnShamsiDate.words, Shown::Plain},
    {u"ShamsiTime", Texts::Journal::ColumnShamsiTime.words, Shown::Plain},
    {u"UserName", Texts::Journal::ColumnUserName.words, Shown::Plain},
    {u"Station", Texts::Journal::ColumnStation.words, Shown::Plain},
    {u"TableName", Texts::Journal::ColumnTableName.words, Shown::Table},
    {u"RowKey", Texts::Journal::ColumnRowKey.words, Shown::Plain},
    {u"Serial", Texts::Journal::ColumnSerial.words, Shown::NonZero},
    {u"Change", Texts::Journal::ColumnChange.words, Shown::Change},
    {u"Detail", Texts::Journal::ColumnDetail.words, Shown::Detail},
};
// Indexes of TableName (5) and Change (8), which the Detail cell needs to read its JSON.
constexpr int tableAt = 5;
constexpr int changeAt = 8;

// Any book other than Weighings gets the change columns.
std::span<const Column> columnsOf(Book book)
{
    if (book == Book::Weighings)
        return weighingColumns;
    return changeColumns;
}

using Captions = QHash<QString, QString>;

// The line and profile values a station keeps, in its own row or the shared one.
const Captions stationCaptions = {
    {u"station"_s, Texts::Journal::FieldStation.str()},
    {u"comport"_s, Texts::Journal::FieldComport.str()},
    {u"baudrate"_s, Texts::Journal::FieldBaudrate.str()},
    {u"parity"_s, Texts::Journal::FieldParity.str()},
    {u"databit"_s, Texts::Journal::FieldDatabit.str()},
    {u"stopbit"_s, Texts::Journal::FieldStopbit.str()},
    {u"sw"_s, Texts::Journal::FieldSw.str()},
    {u"cn"_s, Texts::Journal::FieldCn.str()},
    {u"sgn"_s, Texts::Journal::FieldSgn.str()},
    {u"windicatorname"_s, Texts::Journal::FieldWindicatorname.str()},
    {u"windicatorid"_s, Texts::Journal::FieldWindicatorid.str()},
    {u"countbyte"_s, Texts::Journal::FieldCountbyte.str()},
    {u"reverse"_s, Texts::Journal::FieldReverse.str()},
    {u"startcode"_s, Texts::Journal::FieldStartcode.str()},
    {u"signbyte"_s, Texts::Journal::FieldSignbyte.str()},
    {u"signmask"_s, Texts::Journal::FieldSignmask.str()},
};

// Each journalled table's columns by the captions its screen shows them with, by
// the table's and the column's names in lower case.
const QHash<QString, Captions> &captionsByTable()
{
    // Built on the first call only; keys are lower case because columnText lowers both the table
    // and the column before looking up.
    static const QHash<QString, Captions> tables = [] {
        QHash<QString, Captions> t;
        t.insert(u"tblmain"_s, {
            {u"id"_s, Texts::Journal::FieldId.str()},
            {u"tarikh"_s, Texts::Journal::FieldTarikh.str()},
            {u"kalaid"_s, Texts::Journal::FieldKalaid.str()},
            {u"moshtariid"_s, Texts::Journal::FieldMoshtariid.str()},
            {u"ranandeid"_s, Texts::Journal::FieldRanandeid.str()},
            {u"mabdaid"_s, Texts::Journal::FieldMabdaid.str()},
            {u"maghsadid"_s, Texts::Journal::FieldMaghsadid.str()},
            {u"karbarid"_s, Texts::Journal::FieldKarbarid.str()},
            {u"khodroid"_s, Texts::Journal::FieldKhodroid.str()},
            {u"khodroharf"_s, Texts::Journal::FieldKhodroharf.str()},
            {u"khodrotypeid"_s, Texts::Journal::FieldKhodrotypeid.str()},
            {u"tarefe"_s, Texts::Journal::FieldTarefe.str()},
            {u"firstw"_s, Texts::Journal::FieldFirstw.str()},
            {u"datefw"_s, Texts::Journal::FieldDatefw.str()},
            {u"timefw"_s, Texts::Journal::FieldTimefw.str()},
            {u"firstwtaken"_s, Texts::Journal::FieldFirstwtaken.str()},
            {u"secendw"_s, Texts::Journal::FieldSecendw.str()},
            {u"datesw"_s, Texts::Journal::FieldDatesw.str()},
            {u"timesw"_s, Texts::Journal::FieldTimesw.str()},
            {u"secendwtaken"_s, Texts::Journal::FieldSecendwtaken.str()},
            {u"compelet"_s, Texts::Journal::FieldCompelet.str()},
            {u"printcount"_s, Texts::Journal::FieldPrintcount.str()},
        });
        t.insert(u"tblkala"_s, {{u"kalaid"_s, Texts::Journal::FieldKalaKalaid.str()}, {u"kalacode"_s, Texts::Journal::FieldKalacode.str()},
                                {u"kalaname"_s, Texts::Journal::FieldKalaname.str()}, {u"ghaymat"_s, Texts::Journal::FieldGhaymat.str()}});
        t.insert(u"tblmoshtari"_s, {{u"moshtariid"_s, Texts::Journal::FieldMoshtariMoshtariid.str()}, {u"moshtaricode"_s, Texts::Journal::FieldMoshtaricode.str()},
                                    {u"moshtariname"_s, Texts::Journal::FieldMoshtariname.str()}, {u"mobile"_s, Texts::Journal::FieldMobile.str()}});
        t.insert(u"tblranande"_s, {{u"ranandeid"_s, Texts::Journal::FieldRanandeRanandeid.str()}, {u"ranandecode"_s, Texts::Journal::FieldRanandecode.str()},
                                   {u"ranandename"_s, Texts::Journal::FieldRanandename.str()}, {u"mobile"_s, Texts::Journal::FieldMobile.str()}});
        t.insert(u"tblmabdamaghsad"_s, {{u"mabdamaghsadid"_s, Texts::Journal::FieldMabdamaghsadid.str()}, {u"mabdamaghsadcode"_s, Texts::Journal::FieldMabdamaghsadcode.str()},
                                        {u"mabdamaghsadname"_s, Texts::Journal::FieldMabdamaghsadname.str()}});
        t.insert(u"tblkhodrotype"_s, {{u"khodroid"_s, Texts::Journal::FieldKhodrotypeKhodroid.str()}, {u"khodrocode"_s, Texts::Journal::FieldKhodrocode.str()},
                                      {u"khodroname"_s, Texts::Journal::FieldKhodroname.str()}, {u"tarefetozin"_s, Texts::Journal::FieldTarefetozin.str()}});
        t.insert(u"tblfixweight"_s, {{u"id"_s, Texts::Journal::FieldFixweightId.str()},
                                     {u"pelakid"_s, Texts::Journal::FieldPelakid.str()},
                                     {u"emptyweight"_s, Texts::Journal::FieldEmptyweight.str()},
                                     {u"emptydate"_s, Texts::Journal::FieldEmptydate.str()},
                                     {u"emptytime"_s, Texts::Journal::FieldEmptytime.str()},
                                     {u"emptytaken"_s, Texts::Journal::FieldEmptytaken.str()}});
        t.insert(u"tblkarbar"_s, {{u"karbarid"_s, Texts::Journal::FieldKarbarKarbarid.str()},
                                  {u"karbarname"_s, Texts::Journal::FieldKarbarname.str()},
                                  {u"password"_s, Texts::Journal::FieldPassword.str()},
                                  {u"admin"_s, Texts::Journal::FieldAdmin.str()},
                                  {u"enterweight"_s, Texts::Journal::FieldEnterweight.str()},
                                  {u"editrecord"_s, Texts::Journal::FieldEditrecord.str()},
                                  {u"deleterecord"_s, Texts::Journal::FieldDeleterecord.str()},
                                  // Kept from older databases; nothing reads them.
                                  {u"add"_s, Texts::Journal::FieldAdd.str()},
                                  {u"del"_s, Texts::Journal::FieldDel.str()},
                                  {u"print"_s, Texts::Journal::FieldPrint.str()}});
        // The shared settings row holds the station values plus the company's name and detail,
        // while tblstation holds only the station values.
        Captions settings = stationCaptions;
        settings.insert(u"companyname"_s, Texts::Journal::FieldCompanyname.str());
        settings.insert(u"companydetail"_s, Texts::Journal::FieldCompanydetail.str());
        t.insert(u"tblseting"_s, settings);
        t.insert(u"tblstation"_s, stationCaptions);
        t.insert(u"tblreports"_s, {{u"reportname"_s, Texts::Journal::FieldReportname.str()}, {u"rptname"_s, Texts::Journal::FieldRptname.str()}});
        // The settings file's keys, as the settings screen names them.
        t.insert(u"weighbridge.ini"_s, {{u"scale/stablems"_s, Texts::Journal::FieldScaleStablems.str()},
                                        {u"scale/stableband"_s, Texts::Journal::FieldScaleStableband.str()},
                                        {u"scale/stablewaitms"_s, Texts::Journal::FieldScaleStablewaitms.str()},
                                        {u"scale/requirestable"_s, Texts::Journal::FieldScaleRequirestable.str()}});
        return t;
    }();
    return tables;
}

// The rows a ticket names by key: the table, its key, code and name columns. A user
// has no code.
struct Named
{
    // Raw names that rowsOf puts straight into its SELECT; code is null for a table with no code
    // column.
    const char16_t *table;
    const char16_t *key;
    const char16_t *code;
    const char16_t *name;
};

// Keyed by tblMain's column name in lower case. mabdaid and maghsadid point to the same table, so
// the per-table cache of rowsOf reads it only once.
const QHash<QString, Named> &namedColumns()
{
    static const QHash<QString, Named> columns = {
        {u"kalaid"_s, {u"tblkala", u"kalaid", u"kalaCode", u"kalaname"}},
        {u"moshtariid"_s, {u"tblmoshtari", u"moshtariid", u"moshtaricode", u"moshtariname"}},
        {u"ranandeid"_s, {u"tblRanande", u"Ranandeid", u"RanandeCode", u"RanandeName"}},
        {u"mabdaid"_s, {u"tblmabdamaghsad", u"Mabdamaghsadid", u"MabdamaghsadCode", u"MabdamaghsadName"}},
        {u"maghsadid"_s, {u"tblmabdamaghsad", u"Mabdamaghsadid", u"MabdamaghsadCode", u"MabdamaghsadName"}},
        {u"khodrotypeid"_s, {u"tblkhodrotype", u"KhodroID", u"KhodroCode", u"KhodroName"}},
        {u"karbarid"_s, {u"tblkarbar", u"karbarid", nullptr, u"karbarname"}},
    };
    return columns;
}

// Only tblMain's columns refer to other rows; the column is matched case-insensitively, e.g.
// ("TBLMAIN", "KalaID") finds the tblkala entry, while any other table gives nullopt.
std::optional<Named> namedBy(const QString &table, const QString &column)
{
    if (table.compare(u"tblMain", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const auto found = namedColumns().constFind(column.toLower());
    if (found == namedColumns().constEnd())
        return std::nullopt;
    return *found;
}

// Null or undefined values read as the NoValue text and strings as they are; numbers, booleans,
// arrays and objects go through Seal::canonical, the same form numberText gives.
QString jsonText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return Texts::Journal::NoValue.str();
    if (value.isString())
        return value.toString();
    return QString::fromUtf8(Seal::canonical(value.toVariant()));
}

QString numberText(const QVariant &value)
{
    return QString::fromUtf8(Seal::canonical(value));
}

} // namespace

// Header texts in column order, used by both the CSV and the xlsx exports.
QStringList captions(Book book)
{
    QStringList texts;
    for (const Column &column : columnsOf(book))
        texts.append(QString::fromUtf16(column.caption));
    return texts;
}

// Index of the Serial column in each book's list: 5 in weighingColumns, 7 in changeColumns.
int serialColumn(Book book)
{
    return book == Book::Weighings ? 5 : 7;
}

// Selects every column of the book in list order, newest first by Seq. The conditions are joined
// with AND, e.g. a from-date plus serial 42 gives "WHERE ShamsiDate >= ? AND Serial = ?" with the
// two values bound in that order.
Result<void> run(QSqlQuery &query, Book book, const Filter &filter)
{
    QStringList fields;
    for (const Column &column : columnsOf(book))
        fields.append(QString::fromUtf16(column.field));
    // Every condition is a fixed text; what the user chose goes in as a bound value.
    QStringList where;
    QVariantList values;
    // Both date bounds are bound as ShamsiText of the chosen day and compared with the stored
    // ShamsiDate text.
    if (filter.fromDate) {
        where << u"ShamsiDate >= ?"_s;
        values << ShamsiFuction::ShamsiText(*filter.fromDate);
    }
    if (filter.toDate) {
        where << u"ShamsiDate <= ?"_s;
        values << ShamsiFuction::ShamsiText(*filter.toDate);
    }
    // A user id takes precedence; the name filters only when no id is given.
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
    // The weighing filter applies only to the weighing book and the change filter only to the
    // change book; each is ignored for the other book.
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
    // A failed prepare or exec is reported as readFailed with the driver's error text.
    if (!query.prepare(sql))
        return Failure::io(readFailed, query.lastError().text());
    // Binding order matches the placeholders because where and values always grow together.
    for (const QVariant &value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec())
        return Failure::io(readFailed, query.lastError().text());
    return {};
}

// Unknown tables or columns fall back to the name as given, e.g. ("TBLKALA", "KalaName") gives the
// FieldKalaname caption, while ("tblX", "a") gives "a".
QString columnText(const QString &table, const QString &column)
{
    const auto captions = captionsByTable().constFind(table.toLower());
    if (captions == captionsByTable().constEnd())
        return column;
    return captions->value(column.toLower(), column);
}

// Returns the cached key-to-text map for a table, reading it on first use. Each row becomes
// NameWithCode filled with the name and the code, or the name alone when there is no code column,
// keyed by the key column as a 64-bit integer.
const QHash<qint64, QString> &KeyNames::rowsOf(const char16_t *table, const char16_t *key, const char16_t *code,
                                                 const char16_t *name)
{
    const QString tableName = QString::fromUtf16(table);
    auto read = m_read.find(tableName);
    if (read != m_read.end())
        return *read;
    // The empty map is cached before reading, so a closed database or a failed query leaves it
    // empty and later calls do not read again.
    read = m_read.insert(tableName, {});
    if (!m_db.isOpen())
        return *read;
    // The tables are short; one read each serves every row of the books.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Selecting NULL in place of a missing code keeps the three-column shape, so value(2) is
    // always the name.
    const QString codeColumn = code ? QString::fromUtf16(code) : u"NULL"_s;
    if (!query.exec(u"SELECT %1, %2, %3 FROM %4"_s.arg(QString::fromUtf16(key), codeColumn, QString::fromUtf16(name),
                                                        tableName))) {
        qWarning("Audit names: %s", qPrintable(query.lastError().text()));
        return *read;
    }
    while (query.next()) {
        const QString text = code ? Texts::Journal::NameWithCode.str().arg(query.value(2).toString(), query.value(1).toString())
                                  : query.value(2).toString();
        read->insert(query.value(0).toLongLong(), text);
    }
    return *read;
}

// Fills the cache for every referenced table up front; the place table, named twice, is read once.
void KeyNames::readAll()
{
    for (const Named &named : namedColumns())
        rowsOf(named.table, named.key, named.code, named.name);
}

// An empty result means the column names no row, or the key is not a number, so detailText falls
// back to the raw value. A null key or 0 gives NoValue; a key absent from the table gives
// KeyOfRemovedRow, e.g. kalaid 17 missing from tblkala reads as that text with 17.
QString KeyNames::text(const QString &table, const QString &column, const QVariant &key)
{
    const std::optional<Named> named = namedBy(table, column);
    if (!named)
        return {};
    bool number = false;
    const qint64 value = key.toLongLong(&number);
    // A ticket starts with no row chosen.
    if (key.isNull() || (number && value == 0))
        return Texts::Journal::NoValue.str();
    if (!number)
        return {};
    const QString text = rowsOf(named->table, named->key, named->code, named->name).value(value);
    return text.isEmpty() ? Texts::Journal::KeyOfRemovedRow.str().arg(value) : text;
}

// Values outside the enum fall through to the plain number, e.g. 9 reads "9".
QString weighingText(int weighing)
{
    switch (Journal::Weighing(weighing)) {
    case Journal::Weighing::Started:
        return Texts::Journal::WeighingStarted.str();
    case Journal::Weighing::First:
        return Texts::Journal::WeighingFirst.str();
    case Journal::Weighing::Second:
        return Texts::Journal::WeighingSecond.str();
    case Journal::Weighing::Empty:
        return Texts::Journal::WeighingEmpty.str();
    case Journal::Weighing::KeyReplaced:
        return Texts::Journal::NewSealKey.str();
    }
    return QString::number(weighing);
}

// 0 is a stable reading, 1 an unstable one and 2 a typed one; any other code is shown as its
// number.
QString takenText(int taken)
{
    switch (taken) {
    case 0:
        return Texts::Journal::TakenStable.str();
    case 1:
        return Texts::Journal::TakenUnstable.str();
    case 2:
        return Texts::Journal::TakenTyped.str();
    }
    return QString::number(taken);
}

// Keyed by the Change text as stored; unknown kinds are shown unchanged.
QString changeText(const QString &change)
{
    static const QHash<QString, QString> texts = {
        {Journal::changeName(Journal::Change::Insert), Texts::Journal::ChangeInsert.str()},
        {Journal::changeName(Journal::Change::Update), Texts::Journal::ChangeUpdate.str()},
        {Journal::changeName(Journal::Change::Delete), Texts::Journal::ChangeDelete.str()},
        {QString::fromUtf16(Journal::SettingChange), Texts::Journal::ChangeSettings.str()},
        {QString::fromUtf16(Journal::KeyChange), Texts::Journal::NewSealKey.str()},
        {QString::fromUtf16(Journal::RestoreChange), Texts::Journal::ChangeRestore.str()},
    };
    return texts.value(change, change);
}

// Matched in lower case; seal.key is listed alongside the tables, and unknown names are shown
// unchanged.
QString tableText(const QString &table)
{
    static const QHash<QString, QString> texts = {
        {u"tblmain"_s, Texts::Journal::TableTicket.str()},
        {u"tblfixweight"_s, Texts::Journal::TableEmptyWeight.str()},
        {u"tblkala"_s, Texts::Journal::TableGoods.str()},
        {u"tblmoshtari"_s, Texts::Journal::TableCustomer.str()},
        {u"tblranande"_s, Texts::Journal::TableDriver.str()},
        {u"tblmabdamaghsad"_s, Texts::Journal::TablePlaces.str()},
        {u"tblkhodrotype"_s, Texts::Journal::TableVehicleType.str()},
        {u"tblkarbar"_s, Texts::Journal::TableUsers.str()},
        {u"tblseting"_s, Texts::Journal::TableSettings.str()},
        {u"tblstation"_s, Texts::Journal::TableStation.str()},
        {u"tblreports"_s, Texts::Journal::TableReports.str()},
        {u"seal.key"_s, Texts::Journal::TableSealKey.str()},
    };
    return texts.value(table.toLower(), table);
}

// Detail that is not a JSON object is shown raw. Each key becomes "caption: value". For updates
// and setting changes, a two-element array is read as old and new, e.g. {"KalaID":[3,5]} on
// tblMain gives "caption: name of 3 ← name of 5", and the parts are joined with PairsSeparator
// instead of PartsSeparator.
QString detailText(const QString &table, const QString &change, const QString &json, KeyNames *names)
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
        // A name lookup wins first, then tblMain's Tarikh read as a date when the number is a
        // valid Shamsi date, and otherwise jsonText.
        const auto shown = [&](const QJsonValue &value) {
            const QString named = names ? names->text(table, it.key(), value.toVariant()) : QString();
            if (!named.isEmpty())
                return named;
            // The ticket's day is kept as a number: read as the date it is.
            if (value.isDouble() && table.compare(u"tblMain", Qt::CaseInsensitive) == 0
                && it.key().compare(u"Tarikh", Qt::CaseInsensitive) == 0
                && ShamsiFuction::IsValidShamsiDate(int32_t(value.toInteger())))
                return ShamsiFuction::ShamsiText(int32_t(value.toInteger()));
            return jsonText(value);
        };
        QString value;
        const QJsonArray pair = it.value().toArray();
        // Arrays of another size, or any array under an insert or delete, are shown whole through
        // jsonText.
        if (pairs && it.value().isArray() && pair.size() == 2)
            value = shown(pair.at(0)) + u" ← "_s + shown(pair.at(1));
        else
            value = shown(it.value());
        parts.append(columnText(table, it.key()) + u": "_s + value);
    }
    return parts.join(pairs ? Texts::Journal::PairsSeparator.str() : Texts::Journal::PartsSeparator.str());
}

// An out-of-range column gives empty text. valueAt must return any column of the same row by its
// list index, because the Plate, Taken and Detail cells also read other columns; names may be
// null, and then detail keys are not turned into names.
QString cellText(Book book, int column, const ValueAt &valueAt, KeyNames *names)
{
    const std::span<const Column> columns = columnsOf(book);
    if (column < 0 || column >= int(columns.size()))
        return {};
    const QVariant value = valueAt(column);
    switch (columns[column].shown) {
    case Shown::Plain:
        return value.toString();
    case Shown::Number:
        return numberText(value);
    case Shown::NonZero:
        // Zero, and anything that does not convert to a number, reads as blank.
        return value.toLongLong() == 0 ? QString() : numberText(value);
    case Shown::Plate:
        // Rows logged before letters were kept have none: the plate reads with "-".
        return value.toLongLong() == 0 ? QString()
                                       : Plates::shown(value.toLongLong(), valueAt(plateLetterAt).toString());
    case Shown::Weighing:
        return value.isNull() ? QString() : weighingText(value.toInt());
    // Blank for null values and for the Started and KeyReplaced rows, which have no reading.
    case Shown::Taken: {
        // A log's opening row weighs nothing.
        const int weighing = valueAt(weighingAt).toInt();
        if (value.isNull() || weighing == int(Journal::Weighing::Started)
            || weighing == int(Journal::Weighing::KeyReplaced))
            return {};
        return takenText(value.toInt());
    }
    case Shown::Frame:
        // The indicator's raw frame bytes, made readable by IndicatorWizard.
        return IndicatorWizard::visibleText(value.toByteArray());
    case Shown::Table:
        return tableText(value.toString());
    case Shown::Change:
        return changeText(value.toString());
    case Shown::Detail:
        return detailText(valueAt(tableAt).toString(), valueAt(changeAt).toString(), value.toString(), names);
    }
    return {};
}

// Quotes a field containing a comma, quote, CR or LF and doubles any inner quotes, e.g. a"b,c
// becomes "a""b,c"; the fields are UTF-8 and the line ends in CRLF.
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

// Every row the filter lets through, as the grid shows it, to `each`; how many.
Result<qint64> eachRow(QSqlDatabase &db, Book book, const Filter &filter,
                       const std::function<bool(qint64, qint64)> &progress,
                       const std::function<void(const QStringList &)> &each)
{
    // Counts the rows handed to each; progress gets (rows, 0) every 256 rows, and a false answer
    // stops with cancelled after the rows already handed over.
    qint64 rows = 0;
    KeyNames names(db);
    // Before the rows stream: a server's connection runs one query at a time.
    names.readAll();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (const Result<void> ran = run(query, book, filter); !ran)
        return Failure::io(notWritten, ran.failure().detail);
    const int count = int(columnsOf(book).size());
    // Reads the query's current row, so it is valid only inside the loop below.
    const ValueAt valueAt = [&query](int column) { return query.value(column); };
    QStringList texts;
    while (query.next()) {
        texts.clear();
        for (int column = 0; column < count; ++column)
            texts.append(cellText(book, column, valueAt, &names));
        each(texts);
        ++rows;
        if (progress && rows % 256 == 0 && !progress(rows, 0))
            return Failure::cancelled();
    }
    // A read error in the middle of the stream ends the loop like the last row, so it is checked
    // here.
    if (query.lastError().isValid())
        return Failure::io(notWritten, query.lastError().text());
    return rows;
}

} // namespace

// QSaveFile writes to a temporary file and replaces path only on commit, so a cancelled or failed
// export leaves any existing file as it was.
Result<qint64> exportCsv(QSqlDatabase &db, Book book, const Filter &filter, const QString &path,
                         const std::function<bool(qint64, qint64)> &progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure::io(notWritten, file.errorString());
    // A UTF-8 byte order mark goes ahead of the header line.
    file.write("\xEF\xBB\xBF");
    file.write(csvLine(captions(book)));
    const Result<qint64> rows =
        eachRow(db, book, filter, progress, [&file](const QStringList &texts) { file.write(csvLine(texts)); });
    if (!rows) {
        file.cancelWriting();
        return rows;
    }
    // The rows were all written, but the file is reported as not saved if the final replace fails.
    if (!file.commit())
        return Failure::io(notWritten, file.errorString());
    return rows;
}

// Any path not ending in .xlsx, in any case, is written as CSV; otherwise the sheet is named after
// the book.
Result<qint64> exportRows(QSqlDatabase &db, Book book, const Filter &filter, const QString &path,
                          const std::function<bool(qint64, qint64)> &progress)
{
    if (!path.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        return exportCsv(db, book, filter, path, progress);
    XlsxFile file(path, book == Book::Weighings ? Texts::Journal::SheetWeighings.str() : Texts::Journal::SheetChanges.str());
    if (auto opened = file.open(); !opened)
        return Failure::io(notWritten, opened.failure().logText());
    file.addHeader(captions(book));
    // A stopped or failed export leaves no file: the part file goes with `file`.
    const Result<qint64> rows =
        eachRow(db, book, filter, progress, [&file](const QStringList &texts) { file.addRow(texts); });
    // A cancelled or failed stream returns without finish.
    if (!rows)
        return rows;
    if (auto finished = file.finish(); !finished)
        return Failure::io(notWritten, finished.failure().logText());
    return rows;
}

} // namespace JournalView
