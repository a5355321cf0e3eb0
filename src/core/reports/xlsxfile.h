#pragma once

#include "core/base/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A spreadsheet of one right-to-left sheet, written row by row in bounded memory:
// the header row bold and frozen, numbers stored as numbers (with their thousands
// grouping as the cell's format), columns as wide as their widest text. The file
// appears whole at finish() or not at all.
class XlsxFile
{
public:
    explicit XlsxFile(const QString &path, const QString &sheetName = QString());
    ~XlsxFile(); // without finish(), nothing is left behind
    XlsxFile(const XlsxFile &) = delete;
    XlsxFile &operator=(const XlsxFile &) = delete;

    Result<void> open();
    void addHeader(const QStringList &headings);
    void addRow(const QStringList &cells);
    Result<void> finish();

    // Whether a cell's text is stored as a number, and its value: plain or grouped
    // digits, a sign and a fraction; not a code with leading zeros, a date or a plate.
    static bool numberOf(const QString &text, double *value, bool *grouped, int *decimals);

    // The whole table at once. A progress (rows done, of all) that returns false stops
    // it (Cancelled), and nothing is left behind.
    static Result<void> write(const QString &path, const QStringList &header, const QList<QStringList> &rows,
                              const std::function<bool(qint64, qint64)> &progress = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
