#include "core/admin/journalview.h"

#include "core/texts/admin.h"
#include "core/reports/xlsxfile.h"

#include "core/indicator/indicatorwizard.h"
#include "core/store/journal.h"
#include "core/store/seal.h"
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

const QString readFailed = Texts::Admin::BooksNotRead.str();
const QString notWritten = Texts::Admin::FileNotSaved.str();

enum class Shown { Plain, Number, NonZero, Plate, Weighing, Taken, Frame, Table, Change, Detail };

struct Column
{
    const char16_t *field;
    const char16_t *caption;
    Shown shown;
};

constexpr Column weighingColumns[] = {
    {u"Seq", u"رديف", Shown::Number},
    {u"ShamsiDate", u"تاريخ", Shown::Plain},
    {u"ShamsiTime", u"ساعت", Shown::Plain},
    {u"UserName", u"كاربر", Shown::Plain},
    {u"Station", u"ايستگاه", Shown::Plain},
    {u"Serial", u"سريال قبض", Shown::NonZero},
    {u"EmptyId", u"رديف وزن خالي", Shown::NonZero},
    {u"Weighing", u"توزين", Shown::Weighing},
    {u"Plate", u"پلاك", Shown::Plate},
    {u"Weight", u"وزن", Shown::Number},
    {u"Taken", u"نحوه ثبت", Shown::Taken},
    {u"Profile", u"نمايشگر", Shown::Plain},
    {u"Frame", u"رشته دريافتي از نمايشگر", Shown::Frame},
    {u"Remark", u"توضيحات", Shown::Plain},
    {u"PlateLetter", u"حرف پلاك", Shown::Plain},
};
constexpr int weighingAt = 7;
constexpr int plateLetterAt = 14;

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
constexpr int tableAt = 5;
constexpr int changeAt = 8;

std::span<const Column> columnsOf(Book book)
{
    if (book == Book::Weighings)
        return weighingColumns;
    return changeColumns;
}

using Captions = QHash<QString, QString>;

// The line and profile values a station keeps, in its own row or the shared one.
const Captions stationCaptions = {
    {u"station"_s, u"ايستگاه"_s},
    {u"comport"_s, u"پورت"_s},
    {u"baudrate"_s, u"سرعت پورت"_s},
    {u"parity"_s, u"توازن"_s},
    {u"databit"_s, u"بيت داده"_s},
    {u"stopbit"_s, u"بيت توقف"_s},
    {u"sw"_s, u"شروع وزن در رشته"_s},
    {u"cn"_s, u"تعداد ارقام وزن"_s},
    {u"sgn"_s, u"كد پايان رشته"_s},
    {u"windicatorname"_s, u"نمايشگر"_s},
    {u"windicatorid"_s, u"شماره نمايشگر"_s},
    {u"countbyte"_s, u"طول رشته"_s},
    {u"reverse"_s, u"وارونه خواندن رشته"_s},
    {u"startcode"_s, u"كد آغاز رشته"_s},
    {u"signbyte"_s, u"جاي علامت"_s},
    {u"signmask"_s, u"ماسك علامت"_s},
};

// Each journalled table's columns by the captions its screen shows them with, by
// the table's and the column's names in lower case.
const QHash<QString, Captions> &captionsByTable()
{
    static const QHash<QString, Captions> tables = [] {
        QHash<QString, Captions> t;
        t.insert(u"tblmain"_s, {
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
        });
        t.insert(u"tblkala"_s, {{u"kalaid"_s, u"كليد"_s}, {u"kalacode"_s, u"كد كالا"_s},
                                {u"kalaname"_s, u"نام كالا"_s}, {u"ghaymat"_s, u"قيمت"_s}});
        t.insert(u"tblmoshtari"_s, {{u"moshtariid"_s, u"كليد"_s}, {u"moshtaricode"_s, u"كد مشتري"_s},
                                    {u"moshtariname"_s, u"نام مشتري"_s}, {u"mobile"_s, u"موبايل"_s}});
        t.insert(u"tblranande"_s, {{u"ranandeid"_s, u"كليد"_s}, {u"ranandecode"_s, u"كد راننده"_s},
                                   {u"ranandename"_s, u"نام راننده"_s}, {u"mobile"_s, u"موبايل"_s}});
        t.insert(u"tblmabdamaghsad"_s, {{u"mabdamaghsadid"_s, u"كليد"_s}, {u"mabdamaghsadcode"_s, u"كد مبدا و مقصد"_s},
                                        {u"mabdamaghsadname"_s, u"نام مبدا و مقصد"_s}});
        t.insert(u"tblkhodrotype"_s, {{u"khodroid"_s, u"كليد"_s}, {u"khodrocode"_s, u"كد نوع خودرو"_s},
                                      {u"khodroname"_s, u"نوع خودرو"_s}, {u"tarefetozin"_s, u"تعرفه توزين"_s}});
        t.insert(u"tblfixweight"_s, {{u"id"_s, u"كليد"_s},
                                     {u"pelakid"_s, u"پلاك"_s},
                                     {u"emptyweight"_s, u"وزن خالي"_s},
                                     {u"emptydate"_s, u"تاريخ وزن خالي"_s},
                                     {u"emptytime"_s, u"ساعت وزن خالي"_s},
                                     {u"emptytaken"_s, u"نحوه ثبت وزن خالي"_s}});
        t.insert(u"tblkarbar"_s, {{u"karbarid"_s, u"كليد"_s},
                                  {u"karbarname"_s, u"نام كاربر"_s},
                                  {u"password"_s, u"كلمه عبور"_s},
                                  {u"admin"_s, u"مدير"_s},
                                  {u"enterweight"_s, u"مجوز وارد كردن وزن به صورت دستي"_s},
                                  {u"editrecord"_s, u"مجوز ويرايش كالا ، مشتري و قبض"_s},
                                  {u"deleterecord"_s, u"مجوز حذف قبض ها"_s},
                                  // Kept from older databases; nothing reads them.
                                  {u"add"_s, u"مجوز افزودن"_s},
                                  {u"del"_s, u"مجوز حذف"_s},
                                  {u"print"_s, u"مجوز چاپ"_s}});
        Captions settings = stationCaptions;
        settings.insert(u"companyname"_s, u"نام شركت"_s);
        settings.insert(u"companydetail"_s, u"آدرس ، تلفن و فكس شركت"_s);
        t.insert(u"tblseting"_s, settings);
        t.insert(u"tblstation"_s, stationCaptions);
        t.insert(u"tblreports"_s, {{u"reportname"_s, u"نام گزارش"_s}, {u"rptname"_s, u"فايل گزارش"_s}});
        // The settings file's keys, as the settings screen names them.
        t.insert(u"weighbridge.ini"_s, {{u"scale/stablems"_s, u"مدت بررسي وزن ثابت (ميلي ثانيه)"_s},
                                        {u"scale/stableband"_s, u"حداكثر نوسان وزن ثابت (كيلوگرم)"_s},
                                        {u"scale/stablewaitms"_s, u"حداكثر انتظار براي وزن ثابت (ميلي ثانيه)"_s},
                                        {u"scale/requirestable"_s, u"فقط وزن ثابت خوانده شود"_s}});
        return t;
    }();
    return tables;
}

// The rows a ticket names by key: the table, its key, code and name columns. A user
// has no code.
struct Named
{
    const char16_t *table;
    const char16_t *key;
    const char16_t *code;
    const char16_t *name;
};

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

std::optional<Named> namedBy(const QString &table, const QString &column)
{
    if (table.compare(u"tblMain", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const auto found = namedColumns().constFind(column.toLower());
    if (found == namedColumns().constEnd())
        return std::nullopt;
    return *found;
}

QString jsonText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return u"(خالي)"_s;
    if (value.isString())
        return value.toString();
    return QString::fromUtf8(Seal::canonical(value.toVariant()));
}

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

int serialColumn(Book book)
{
    return book == Book::Weighings ? 5 : 7;
}

Result<void> run(QSqlQuery &query, Book book, const Filter &filter)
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
    if (!query.prepare(sql))
        return Failure::io(readFailed, query.lastError().text());
    for (const QVariant &value : std::as_const(values))
        query.addBindValue(value);
    if (!query.exec())
        return Failure::io(readFailed, query.lastError().text());
    return {};
}

QString columnText(const QString &table, const QString &column)
{
    const auto captions = captionsByTable().constFind(table.toLower());
    if (captions == captionsByTable().constEnd())
        return column;
    return captions->value(column.toLower(), column);
}

const QHash<qint64, QString> &KeyNames::rowsOf(const char16_t *table, const char16_t *key, const char16_t *code,
                                                 const char16_t *name)
{
    const QString tableName = QString::fromUtf16(table);
    auto read = m_read.find(tableName);
    if (read != m_read.end())
        return *read;
    read = m_read.insert(tableName, {});
    if (!m_db.isOpen())
        return *read;
    // The tables are short; one read each serves every row of the books.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString codeColumn = code ? QString::fromUtf16(code) : u"NULL"_s;
    if (!query.exec(u"SELECT %1, %2, %3 FROM %4"_s.arg(QString::fromUtf16(key), codeColumn, QString::fromUtf16(name),
                                                        tableName))) {
        qWarning("Audit names: %s", qPrintable(query.lastError().text()));
        return *read;
    }
    while (query.next()) {
        const QString text = code ? u"%1 (كد %2)"_s.arg(query.value(2).toString(), query.value(1).toString())
                                  : query.value(2).toString();
        read->insert(query.value(0).toLongLong(), text);
    }
    return *read;
}

void KeyNames::readAll()
{
    for (const Named &named : namedColumns())
        rowsOf(named.table, named.key, named.code, named.name);
}

QString KeyNames::text(const QString &table, const QString &column, const QVariant &key)
{
    const std::optional<Named> named = namedBy(table, column);
    if (!named)
        return {};
    bool number = false;
    const qint64 value = key.toLongLong(&number);
    // A ticket starts with no row chosen.
    if (key.isNull() || (number && value == 0))
        return u"(خالي)"_s;
    if (!number)
        return {};
    const QString text = rowsOf(named->table, named->key, named->code, named->name).value(value);
    return text.isEmpty() ? u"كليد %1 (رديف آن حذف شده است)"_s.arg(value) : text;
}

QString weighingText(int weighing)
{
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
    return texts.value(table.toLower(), table);
}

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
        if (pairs && it.value().isArray() && pair.size() == 2)
            value = shown(pair.at(0)) + u" ← "_s + shown(pair.at(1));
        else
            value = shown(it.value());
        parts.append(columnText(table, it.key()) + u": "_s + value);
    }
    return parts.join(pairs ? u"؛ "_s : u"، "_s);
}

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
        return value.toLongLong() == 0 ? QString() : numberText(value);
    case Shown::Plate:
        // Rows logged before letters were kept have none: the plate reads with "-".
        return value.toLongLong() == 0 ? QString()
                                       : Plates::shown(value.toLongLong(), valueAt(plateLetterAt).toString());
    case Shown::Weighing:
        return value.isNull() ? QString() : weighingText(value.toInt());
    case Shown::Taken: {
        // A log's opening row weighs nothing.
        const int weighing = valueAt(weighingAt).toInt();
        if (value.isNull() || weighing == int(Journal::Weighing::Started)
            || weighing == int(Journal::Weighing::KeyReplaced))
            return {};
        return takenText(value.toInt());
    }
    case Shown::Frame:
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
    qint64 rows = 0;
    KeyNames names(db);
    // Before the rows stream: a server's connection runs one query at a time.
    names.readAll();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (const Result<void> ran = run(query, book, filter); !ran)
        return Failure::io(notWritten, ran.failure().detail);
    const int count = int(columnsOf(book).size());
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
    if (query.lastError().isValid())
        return Failure::io(notWritten, query.lastError().text());
    return rows;
}

} // namespace

Result<qint64> exportCsv(QSqlDatabase &db, Book book, const Filter &filter, const QString &path,
                         const std::function<bool(qint64, qint64)> &progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure::io(notWritten, file.errorString());
    file.write("\xEF\xBB\xBF");
    file.write(csvLine(captions(book)));
    const Result<qint64> rows =
        eachRow(db, book, filter, progress, [&file](const QStringList &texts) { file.write(csvLine(texts)); });
    if (!rows) {
        file.cancelWriting();
        return rows;
    }
    if (!file.commit())
        return Failure::io(notWritten, file.errorString());
    return rows;
}

Result<qint64> exportRows(QSqlDatabase &db, Book book, const Filter &filter, const QString &path,
                          const std::function<bool(qint64, qint64)> &progress)
{
    if (!path.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        return exportCsv(db, book, filter, path, progress);
    XlsxFile file(path, book == Book::Weighings ? u"دفتر توزين"_s : u"دفتر تغييرات"_s);
    if (auto opened = file.open(); !opened)
        return Failure::io(notWritten, opened.failure().logText());
    file.addHeader(captions(book));
    // A stopped or failed export leaves no file: the part file goes with `file`.
    const Result<qint64> rows =
        eachRow(db, book, filter, progress, [&file](const QStringList &texts) { file.addRow(texts); });
    if (!rows)
        return rows;
    if (auto finished = file.finish(); !finished)
        return Failure::io(notWritten, finished.failure().logText());
    return rows;
}

} // namespace JournalView
