#include "core/reports/reportengine.h"

#include "core/reports/reporterror.h"
#include "core/reports/reporttable.h"

#include <QSaveFile>

using namespace Qt::StringLiterals;
using ReportParts::fail;

namespace {

QString csvField(QString field)
{
    // A spreadsheet would run a field starting with one of these as a formula.
    static const QString risky = u"=+-@\t\r"_s;
    if (!field.isEmpty() && risky.contains(field.front()))
        field.prepend(u'\'');
    if (field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r')
        || field.startsWith(u' ') || field.endsWith(u' '))
        field = u'"' + field.replace(u'"', u"\"\""_s) + u'"';
    return field;
}

} // namespace

qsizetype RenderedReport::csvRowCount() const
{
    return (csvSpool ? csvSpool->count() : 0) + csvRows.size();
}

bool RenderedReport::eachCsvRow(const std::function<bool(const QStringList &line)> &each, QString *error,
                                const ReportProgress &progress) const
{
    const qsizetype total = progress ? csvRowCount() : 0;
    qsizetype done = 0;
    bool stopped = false;
    auto next = [&](const QStringList &line) {
        if (progress && (done & 1023) == 0 && !progress(done, total)) {
            stopped = true;
            return false;
        }
        ++done;
        return each(line);
    };
    if (csvSpool) {
        QStringList line;
        quint8 kind = 0;
        for (qint64 at = 0; at < csvSpool->size();) {
            at = csvSpool->read(at, &kind, &line);
            if (at < 0)
                return fail(error, u"Cannot read the report's rows: "_s + csvSpool->error());
            if (!next(line))
                return stopped ? fail(error, ReportEngine::cancelledText()) : false;
        }
    }
    for (const QStringList &line : csvRows) {
        if (!next(line))
            return stopped ? fail(error, ReportEngine::cancelledText()) : false;
    }
    return true;
}

bool RenderedReport::writeCsv(const QString &path, QString *error, const ReportProgress &progress) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, u"Cannot write %1: %2"_s.arg(path, file.errorString()));
    QByteArray bytes;
    auto add = [&bytes](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                bytes += ',';
            bytes += csvField(fields[i]).toUtf8();
        }
        bytes += "\r\n";
    };
    bytes += "\xEF\xBB\xBF";
    add(csvHeader);
    bool written = true;
    // A long report's lines go out as they are read, a megabyte at a time.
    const bool read = eachCsvRow(
        [&](const QStringList &line) {
            add(line);
            if (bytes.size() >= (1 << 20)) {
                written = file.write(bytes) == bytes.size();
                bytes.clear();
            }
            return written;
        },
        error, progress);
    if (!read && written)
        return false; // stopped or unreadable: the save file is dropped unwritten
    if (!written || file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, u"Cannot write %1: %2"_s.arg(path, file.errorString()));
    return true;
}
