#pragma once

// The table of figures the benchmark programs print, with each operation's verdict, and
// the options that choose their ticket counts.

#include <QCommandLineParser>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <optional>

namespace Bench {

// What an operation's median at the largest ticket count is held to; without a
// growth limit it is not compared with its median at the smallest count, and with
// one only when it read the same number of rows at both.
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
    // The same SQL on the raw engine, reading every column of the same number of rows.
    std::optional<double> engineMs;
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

// The title, then a column group per ticket count (smallest first) with the engine's
// time and the ratio to it, the ratio of the largest to the smallest when there are two
// or more, the goal and whether it was met.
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

// A "Vm…:  123 kB" line of /proc/<pid>/status ("self" for this process), in KiB; -1
// where there is none.
qint64 statusKiB(const QString &pid, const QByteArray &field);

// This program again with the arguments, in a process of its own so that what the
// parent holds is not counted; it is killed once its resident memory passes capMiB.
struct ChildRun
{
    bool started = false;
    bool stopped = false;    // killed at the cap
    qint64 seenPeakKiB = 0;  // the largest resident size seen while it ran
    double seconds = 0;
    int exitCode = -1;
    QByteArray output;       // its standard output
};
ChildRun runChild(const QStringList &arguments, double capMiB);

} // namespace Bench
