#pragma once

// The table of figures the benchmark programs print, with each operation's verdict, and
// the options that choose their ticket counts.

#include <QCommandLineParser>
#include <QString>
#include <QTextStream>
#include <QVector>

#include <optional>

namespace Bench {

// What an operation's median at the largest ticket count is held to; without a
// growth limit it is not compared with its median at the smallest count.
struct Goal
{
    double limitMs = 0;
    std::optional<double> growthLimit;
};

// One operation at one ticket count: times in ms over the measured runs, and the
// median of the rows it read.
struct Figures
{
    QString name;
    Goal goal;
    double median = 0;
    double p95 = 0;
    double min = 0;
    int rows = 0;
};

// The value below which this share of the sorted values lies (nearest rank).
double percentile(const QVector<double> &sorted, double share);

// Every operation at one ticket count, in the same order at each count.
struct SizeFigures
{
    qint64 tickets = 0;
    QVector<Figures> figures;
};

QString cell(const QString &text, int width);
QString ms(double value);

// The title, then a column group per ticket count (smallest first), the ratio of the
// largest to the smallest when there are two or more, and whether each goal was met.
void printFigures(QTextStream &out, const QString &title, int nameWidth, const QVector<SizeFigures> &sizes);

// Adds --sizes, --runs (with its default) and --keep to a parser.
void addSizeOptions(QCommandLineParser &parser, int defaultRuns);
// The ticket counts (smallest first) and runs asked for; nullopt after telling err why not.
struct SizeOptions
{
    QVector<qint64> sizes;
    int runs = 0;
};
std::optional<SizeOptions> readSizeOptions(const QCommandLineParser &parser, QTextStream &err);

} // namespace Bench
