#include "report.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Bench {

QString cell(const QString &text, int width)
{
    return text.rightJustified(width);
}

QString ms(double value)
{
    return QString::number(value, 'f', 2);
}

double percentile(const QVector<double> &sorted, double share)
{
    const qsizetype rank = qsizetype(std::ceil(share * double(sorted.size())));
    return sorted.at(std::clamp<qsizetype>(rank - 1, 0, sorted.size() - 1));
}

void printFigures(QTextStream &out, const QString &title, int nameWidth, const QVector<SizeFigures> &sizes)
{
    const QLocale english(QLocale::English);
    const SizeFigures &base = sizes.first();
    const SizeFigures &large = sizes.last();
    const bool compare = sizes.size() > 1;

    out << Qt::endl << title << Qt::endl;
    QString header = u"operation"_s.leftJustified(nameWidth);
    QString under = u""_s.leftJustified(nameWidth);
    for (const SizeFigures &s : sizes) {
        header += cell(english.toString(s.tickets) + u" tickets"_s, 36);
        under += cell(u"median"_s, 10) + cell(u"p95"_s, 9) + cell(u"min"_s, 9) + cell(u"rows"_s, 8);
    }
    if (compare) {
        header += cell(u"ratio"_s, 8);
        under += cell(u"large/small"_s, 12);
    }
    header += u"   goal"_s;
    out << header << Qt::endl << under << Qt::endl;

    for (int i = 0; i < base.figures.size(); ++i) {
        const Figures &first = base.figures.at(i);
        QString line = first.name.leftJustified(nameWidth);
        for (const SizeFigures &s : sizes) {
            const Figures &fig = s.figures.at(i);
            line += cell(ms(fig.median), 10) + cell(ms(fig.p95), 9) + cell(ms(fig.min), 9)
                + cell(QString::number(fig.rows), 8);
        }
        const double median = large.figures.at(i).median;
        const double ratio = median / std::max(first.median, 1e-6);
        if (compare)
            line += cell(QString::number(ratio, 'f', 2), 12);
        QStringList misses;
        if (median > first.goal.limitMs)
            misses.append(u"over %1 ms"_s.arg(first.goal.limitMs));
        if (compare && first.goal.growthLimit && ratio > *first.goal.growthLimit)
            misses.append(u"over %1x"_s.arg(*first.goal.growthLimit));
        line += misses.isEmpty() ? u"   met"_s : u"   MISSED ("_s + misses.join(u", "_s) + u')';
        out << line << Qt::endl;
    }
}

void addSizeOptions(QCommandLineParser &parser, int defaultRuns)
{
    parser.addOption({u"sizes"_s, u"Ticket counts, comma separated (default 10000,1000000)."_s, u"LIST"_s,
                      u"10000,1000000"_s});
    parser.addOption({u"runs"_s, u"Measured runs of each operation (default %1)."_s.arg(defaultRuns), u"N"_s,
                      QString::number(defaultRuns)});
    parser.addOption({u"keep"_s, u"Build the databases under DIR/<size> and keep them."_s, u"DIR"_s});
}

std::optional<SizeOptions> readSizeOptions(const QCommandLineParser &parser, QTextStream &err)
{
    SizeOptions options;
    for (const QString &piece : parser.value(u"sizes"_s).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 size = piece.trimmed().toLongLong(&ok);
        if (!ok || size < 100) {
            err << "Unreadable size: " << piece << Qt::endl;
            return std::nullopt;
        }
        options.sizes.append(size);
    }
    bool runsOk = false;
    options.runs = parser.value(u"runs"_s).toInt(&runsOk);
    if (options.sizes.isEmpty() || !runsOk || options.runs < 1) {
        err << "Give --sizes as numbers of at least 100 and --runs of at least 1." << Qt::endl;
        return std::nullopt;
    }
    std::sort(options.sizes.begin(), options.sizes.end());
    return options;
}

} // namespace Bench
