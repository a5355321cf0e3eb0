#include "core/reports/reportengine.h"

#include "core/reports/xlsxfile.h"

Result<void> RenderedReport::writeXlsx(const QString &path, const ReportProgress &progress) const
{
    XlsxFile file(path, title);
    if (auto opened = file.open(); !opened)
        return opened;
    file.addHeader(csvHeader);
    // A stopped or failed write leaves no file: the part file goes with `file`.
    const Result<void> read = eachCsvRow(
        [&file](const QStringList &line) -> Result<void> {
            file.addRow(line);
            return {};
        },
        progress);
    if (!read)
        return read;
    return file.finish();
}
