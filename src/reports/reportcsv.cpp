#include "reports/reportengine.h"

#include "reports/reporterror.h"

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

bool RenderedReport::writeCsv(const QString &path, QString *error, const ReportProgress &progress) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, u"Cannot write %1: %2"_s.arg(path, file.errorString()));
    auto line = [](const QStringList &fields) {
        QStringList out;
        for (const QString &f : fields)
            out << csvField(f);
        return out.join(u',') + u"\r\n"_s;
    };
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += line(csvHeader).toUtf8();
    for (qsizetype i = 0; i < csvRows.size(); ++i) {
        if (progress && (i & 1023) == 0 && !progress(i, csvRows.size()))
            return fail(error, ReportEngine::cancelledText()); // the save file is dropped unwritten
        bytes += line(csvRows[i]).toUtf8();
    }
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, u"Cannot write %1: %2"_s.arg(path, file.errorString()));
    return true;
}
