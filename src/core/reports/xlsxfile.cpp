/*
 * Writes a spreadsheet through libxlsxwriter into a PartFile beside the target, and commit() turns
 * that into the real file only after the workbook closes cleanly. Calls go open(), then
 * addHeader(), then addRow() for each row, then finish(). Impl holds the workbook, the current
 * row, the cached number formats and each column's widest text, and it remembers any failed cell
 * write so that finish() refuses the file. An XlsxFile destroyed before finish() closes its
 * workbook into the part file, which goes with it.
 */
#include "core/reports/xlsxfile.h"

#include "core/base/partfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

struct XlsxFile::Impl
{
    QString path, sheetName;
    std::unique_ptr<PartFile> part;
    QByteArray tempFolder;
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *bold = nullptr;
    // Each pair is made on first use and added to the workbook once, however many cells use it.
    lxw_format *formats[2][4] = {}; // by grouping and decimals (0 to 3)
    std::vector<double> widths;
    lxw_row_t row = 0;
    bool failed = false;

    lxw_format *formatOf(bool grouped, int decimals)
    {
        // Only the shown pattern stops at three decimals; the stored value keeps all its digits.
        // Grouped with 2 decimals gives "#,##0.00".
        decimals = std::clamp(decimals, 0, 3);
        lxw_format *&format = formats[grouped][decimals];
        if (!format) {
            format = workbook_add_format(book);
            QByteArray pattern = grouped ? "#,##0" : "0";
            if (decimals > 0)
                pattern += '.' + QByteArray(decimals, '0');
            format_set_num_format(format, pattern.constData());
        }
        return format;
    }

    void note(lxw_col_t column, const QString &text)
    {
        if (widths.size() <= column)
            widths.resize(column + 1, 0);
        // A character is about one unit of the sheet's width; Persian letters joined
        // run a little narrower, digits and Latin letters about one.
        widths[column] = std::max(widths[column], std::min(80.0, text.size() * 1.1 + 2));
    }

    void cell(lxw_col_t column, const QString &text, lxw_format *format = nullptr)
    {
        double value = 0;
        bool grouped = false;
        int decimals = 0;
        lxw_error result;
        // A given format (the bold header) always writes text, so a numeric heading stays a
        // heading. An empty cell is skipped and cannot fail.
        if (!format && numberOf(text, &value, &grouped, &decimals))
            result = worksheet_write_number(sheet, row, column, value, formatOf(grouped, decimals));
        else if (text.isEmpty())
            result = LXW_NO_ERROR;
        else
            result = worksheet_write_string(sheet, row, column, text.toUtf8().constData(), format);
        // Once set, failed stays set, and the cell is still measured for its column's width.
        failed = failed || result != LXW_NO_ERROR;
        note(column, text);
    }
};

XlsxFile::XlsxFile(const QString &path, const QString &sheetName) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->sheetName = sheetName;
}

XlsxFile::~XlsxFile()
{
    if (d->book)
        workbook_close(d->book); // into the part file, removed with it
}

Result<void> XlsxFile::open()
{
    const QFileInfo target(d->path);
    d->part = std::make_unique<PartFile>(d->path);
    if (const auto opened = d->part->open(); !opened)
        return opened.failure();
    // Its working files go beside the target too: /tmp may be small or in memory.
    d->tempFolder = QFile::encodeName(target.absolutePath());
    lxw_workbook_options options = {};
    // In constant-memory mode each row goes to disk once it is done, so rows must be added in
    // order, header first.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = d->tempFolder.data();
    d->book = workbook_new_opt(QFile::encodeName(d->part->fileName()).constData(), &options);
    // A sheet name may hold at most 31 characters; an empty name lets the library choose its
    // default.
    const QByteArray name = d->sheetName.left(31).toUtf8();
    d->sheet = d->book ? workbook_add_worksheet(d->book, name.isEmpty() ? nullptr : name.constData()) : nullptr;
    if (!d->sheet)
        return Failure::io(u"Cannot write %1"_s.arg(d->path));
    worksheet_right_to_left(d->sheet);
    d->bold = workbook_add_format(d->book);
    format_set_bold(d->bold);
    return {};
}

void XlsxFile::addHeader(const QStringList &headings)
{
    for (qsizetype i = 0; i < headings.size(); ++i)
        d->cell(lxw_col_t(i), headings[i], d->bold);
    worksheet_freeze_panes(d->sheet, d->row + 1, 0);
    ++d->row;
}

void XlsxFile::addRow(const QStringList &cells)
{
    for (qsizetype i = 0; i < cells.size(); ++i)
        d->cell(lxw_col_t(i), cells[i]);
    ++d->row;
}

Result<void> XlsxFile::finish()
{
    // Widths are set here because only now is each column's widest text known.
    for (size_t i = 0; i < d->widths.size(); ++i)
        worksheet_set_column(d->sheet, lxw_col_t(i), lxw_col_t(i), d->widths[i], nullptr);
    const lxw_error closed = workbook_close(d->book);
    // Cleared so that the destructor does not close the workbook a second time.
    d->book = nullptr;
    // A failed cell fails the whole file even when the close succeeds, and the part file is then
    // never committed.
    if (closed != LXW_NO_ERROR || d->failed)
        return Failure::io(u"Cannot write %1: %2"_s.arg(d->path, QString::fromUtf8(lxw_strerror(closed))));
    if (const auto committed = d->part->commit(); !committed)
        return committed.failure();
    return {};
}

bool XlsxFile::numberOf(const QString &text, double *value, bool *grouped, int *decimals)
{
    // Accepts 0, 1234, 1,234,567 and -12.50; refuses 0042, 1,23 and 12,3456. Capture 2 is
    // non-empty only when the digits are grouped, and capture 4 holds the decimals.
    static const QRegularExpression number(uR"(^-?(0|[1-9][0-9]{0,2}(,[0-9]{3})+|[1-9][0-9]*)(\.([0-9]+))?$)"_s);
    const QRegularExpressionMatch match = number.match(text);
    // Beyond 15 digits a number is a code: a spreadsheet would round it.
    if (!match.hasMatch() || text.size() > 15)
        return false;
    *grouped = !match.captured(2).isEmpty();
    *decimals = int(match.captured(4).size());
    bool ok = false;
    *value = QString(text).remove(u',').toDouble(&ok);
    return ok;
}

Result<void> XlsxFile::write(const QString &path, const QStringList &header, const QList<QStringList> &rows,
                             const std::function<bool(qint64, qint64)> &progress)
{
    XlsxFile file(path);
    if (auto opened = file.open(); !opened)
        return opened;
    file.addHeader(header);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Progress is asked at row 0 and then every 1024 rows. A refusal returns before finish(),
        // so the destructor drops the part file.
        if (progress && (i & 1023) == 0 && !progress(i, rows.size()))
            return Failure::cancelled(u"stopped"_s);
        file.addRow(rows[i]);
    }
    return file.finish();
}
