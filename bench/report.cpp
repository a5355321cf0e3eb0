/*
 * Turns benchmark figures into a fixed-width text table with a verdict per operation, reads the
 * ticket-count and run options, and runs this program again as a child while sampling its resident
 * memory. printFigures builds each column with cell and ms, takes operation names and goals from
 * the first SizeFigures and compares the last one against them, so it relies on readSizeOptions
 * having sorted the sizes. runChild checks the child's VmRSS through statusKiB about every 50 ms
 * while it waits.
 */
#include "report.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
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
    // Nearest rank: with 20 sorted values and share 0.95, rank is ceil(19) = 19, so index 18 is
    // returned; share 0 gives rank 0, which the clamp lifts to index 0.
    const qsizetype rank = qsizetype(std::ceil(share * double(sorted.size())));
    return sorted.at(std::clamp<qsizetype>(rank - 1, 0, sorted.size() - 1));
}

void printFigures(QTextStream &out, const QString &title, int nameWidth, const QVector<SizeFigures> &sizes)
{
    const QLocale english(QLocale::English);
    // sizes must not be empty; the first entry is the smallest ticket count and the last the
    // largest.
    const SizeFigures &base = sizes.first();
    const SizeFigures &large = sizes.last();
    const bool compare = sizes.size() > 1;

    out << Qt::endl << title << Qt::endl;
    QString header = u"operation"_s.leftJustified(nameWidth);
    QString under = u""_s.leftJustified(nameWidth);
    for (const SizeFigures &s : sizes) {
        // 55 is the sum of the six cells each size adds per row (10 + 9 + 9 + 8 + 10 + 9).
        header += cell(english.toString(s.tickets) + u" tickets"_s, 55);
        under += cell(u"median"_s, 10) + cell(u"p95"_s, 9) + cell(u"min"_s, 9) + cell(u"rows"_s, 8)
            + cell(u"engine"_s, 10) + cell(u"x engine"_s, 9);
    }
    if (compare) {
        header += cell(u"ratio"_s, 8);
        under += cell(u"large/small"_s, 12);
    }
    header += u"   goal"_s.leftJustified(27) + u"verdict"_s;
    out << header << Qt::endl << under << Qt::endl;

    // Row i of every size must be the same operation, and each size must hold at least as many
    // figures as the first.
    for (int i = 0; i < base.figures.size(); ++i) {
        const Figures &first = base.figures.at(i);
        QString line = first.name.leftJustified(nameWidth);
        for (const SizeFigures &s : sizes) {
            const Figures &fig = s.figures.at(i);
            line += cell(ms(fig.median), 10) + cell(ms(fig.p95), 9) + cell(ms(fig.min), 9)
                + cell(QString::number(fig.rows), 8);
            if (fig.engineMs)
                line += cell(ms(*fig.engineMs), 10)
                    + cell(QString::number(fig.median / std::max(*fig.engineMs, 1e-6), 'f', 1), 9);
            else
                line += cell(u"-"_s, 10) + cell(u"-"_s, 9);
        }
        const double median = large.figures.at(i).median;
        // Largest median over smallest, for example 3.0 ms over 1.5 ms gives 2.00; with a single
        // size both are the same entry.
        const double ratio = median / std::max(first.median, 1e-6);
        if (compare)
            line += cell(QString::number(ratio, 'f', 2), 12);
        // Growth is judged only when both sizes read the same rows, since otherwise the work
        // differs.
        const bool sameRows = first.rows == large.figures.at(i).rows;
        QString goal = u"<= "_s + QString::number(first.goal.limitMs) + u" ms"_s;
        if (compare && first.goal.growthLimit)
            goal += sameRows ? u", <= %1x"_s.arg(*first.goal.growthLimit) : u", rows differ"_s;
        line += u"   "_s + goal.leftJustified(24);
        QStringList misses;
        // Every limit comes from the smallest size's goal, for example a median of 30 ms against
        // 10 ms gives "3.0x its limit".
        if (median > first.goal.limitMs)
            misses.append(u"%1x its limit"_s.arg(median / first.goal.limitMs, 0, 'f', 1));
        if (compare && first.goal.growthLimit && sameRows && ratio > *first.goal.growthLimit)
            misses.append(u"grew %1x"_s.arg(ratio, 0, 'f', 1));
        line += misses.isEmpty() ? u"met"_s : u"MISSED ("_s + misses.join(u", "_s) + u')';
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
    // Empty pieces are skipped, so "10000,,1000000" gives two sizes, and spaces around a number
    // are trimmed.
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
    // Sorting puts the smallest first and the largest last, as printFigures expects; duplicates
    // are kept.
    std::sort(options.sizes.begin(), options.sizes.end());
    return options;
}

qint64 statusKiB(const QString &pid, const QByteArray &field)
{
    QFile status(u"/proc/"_s + pid + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // "VmRSS:   123456 kB" becomes "123456 kB" after the field and colon are cut and the text
        // trimmed, and the first word gives 123456.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

ChildRun runChild(const QStringList &arguments, double capMiB)
{
    ChildRun result;
    QProcess child;
    // The child's standard error goes straight to this process's, while its standard output is
    // kept for output.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // A child that cannot start leaves started false and every other field at its default.
    if (!child.waitForStarted())
        return result;
    result.started = true;
    const QString pid = QString::number(child.processId());
    // Memory is sampled only between 50 ms waits, so a short peak can go unseen; a -1 from
    // statusKiB never lowers the peak, which starts at 0.
    while (!child.waitForFinished(50)) {
        result.seenPeakKiB = std::max(result.seenPeakKiB, statusKiB(pid, "VmRSS"));
        // With capMiB 512, the child is killed once more than 524288 KiB has been seen.
        if (double(result.seenPeakKiB) / 1024 > capMiB) {
            child.kill();
            child.waitForFinished(-1);
            result.stopped = true;
            break;
        }
    }
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    // A killed or crashed child reports -1 in place of an exit code.
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.output = child.readAllStandardOutput();
    return result;
}

} // namespace Bench
