/*
 * Writes a rendered report as CSV. eachCsvRow walks the rows in the disk spool first and then
 * those held in csvRows, asking progress every 1024 rows. writeCsv passes each row through
 * csvField into a UTF-8 buffer that a QSaveFile receives. The file starts with a byte-order mark
 * and the header, and lines end in CRLF.
 */
#include "core/reports/reportengine.h"

#include "core/reports/reporttable.h"

#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

QString csvField(QString field)
{
    // A spreadsheet would run a field starting with one of these as a formula.
    static const QString risky = u"=+-@\t\r"_s;
    // A leading apostrophe makes such a field plain text, so "-5" is written as "'-5".
    if (!field.isEmpty() && risky.contains(field.front()))
        field.prepend(u'\'');
    // Commas, quotes, line breaks or edge spaces force double quotes, and inner quotes are
    // doubled, so a"b becomes "a""b".
    if (field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r')
        || field.startsWith(u' ') || field.endsWith(u' '))
        field = u'"' + field.replace(u'"', u"\"\""_s) + u'"';
    return field;
}

} // namespace

qsizetype RenderedReport::csvRowCount() const
{
    // Spooled rows count together with the kept ones; with no spool only csvRows count.
    return (csvSpool ? csvSpool->count() : 0) + csvRows.size();
}

Result<void> RenderedReport::eachCsvRow(const std::function<Result<void>(const QStringList &line)> &each,
                                        const ReportProgress &progress) const
{
    // The total is counted only when a progress is given.
    const qsizetype total = progress ? csvRowCount() : 0;
    qsizetype done = 0;
    auto next = [&](const QStringList &line) -> Result<void> {
        // The check comes before the increment, so progress is asked at rows 0, 1024, 2048 and so
        // on, and a false answer ends the walk as cancelled.
        if (progress && (done & 1023) == 0 && !progress(done, total))
            return ReportEngine::cancelled();
        ++done;
        return each(line);
    };
    if (csvSpool) {
        QStringList line;
        quint8 kind = 0;
        for (qint64 at = 0; at < csvSpool->size();) {
            // read returns the offset of the next record, or a negative value when reading fails.
            at = csvSpool->read(at, &kind, &line);
            if (at < 0)
                return Failure::io(u"Cannot read the report's rows: "_s + csvSpool->error());
            if (auto taken = next(line); !taken)
                return taken;
        }
    }
    for (const QStringList &line : csvRows) {
        if (auto taken = next(line); !taken)
            return taken;
    }
    return {};
}

Result<void> RenderedReport::writeCsv(const QString &path, const ReportProgress &progress) const
{
    QSaveFile file(path);
    auto notWritten = [&] { return Failure::io(u"Cannot write %1: %2"_s.arg(path, file.errorString())); };
    if (!file.open(QIODevice::WriteOnly))
        return notWritten();
    QByteArray bytes;
    auto add = [&bytes](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                bytes += ',';
            bytes += csvField(fields[i]).toUtf8();
        }
        bytes += "\r\n";
    };
    // The UTF-8 byte-order mark lets spreadsheet programs recognise the encoding of the Persian
    // text.
    bytes += "\xEF\xBB\xBF";
    add(csvHeader);
    // A long report's lines go out as they are read, a megabyte at a time. A stopped,
    // unreadable or failed write drops the save file unwritten.
    const Result<void> read = eachCsvRow(
        [&](const QStringList &line) -> Result<void> {
            add(line);
            if (bytes.size() >= (1 << 20)) {
                const bool written = file.write(bytes) == bytes.size();
                bytes.clear();
                if (!written)
                    return notWritten();
            }
            return {};
        },
        progress);
    if (!read)
        return read;
    // The last partial buffer is written, and only commit replaces the target, so any earlier
    // return leaves the old file in place.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return notWritten();
    return {};
}
