// A ticket save through the sealing service beside the same save sealed with a key
// file, on one station on files: the service adds a socket round trip and a synced
// write of its heads to every sealed row. Prints figures; asserts nothing.
#include "core/config/apppaths.h"
#include "core/station/startup.h"
#include "core/store/connection.h"
#include "core/store/recordset.h"
#include "core/store/sealerclient.h"
#include "core/store/sealerservice.h"
#include "core/store/sqltext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Times kSaves first weighings on a fresh station home twice, once sealed with the station's key
// file and once through a sealing service that runs on a thread of this process, and prints p50,
// p99, max and failures for each. Which sealer is used depends only on the
// WEIGHBRIDGE_SEALER_SOCKET variable: it is cleared for the first run and set to the service's
// socket for the second. Each run prepares its own databases in its own folder of one temporary
// directory, so neither run sees the other's rows.
constexpr int kSaves = 300;
// Only the service run's p99 is held to this limit; the key file run is the baseline beside it.
constexpr double kGoalP99Ms = 20.0;

struct Figures
{
    // Times are in ms over the saves that succeeded. failed counts the saves that did not, and is
    // set to kSaves when the databases cannot be prepared, which misses the goal.
    double p50 = 0, p99 = 0, max = 0;
    int failed = 0;
};

// Saves first weighings on a fresh station and times each.
Figures measure(const QString &home)
{
    // Set before preparing, so that the databases and their connections come from this home.
    AppPaths::setHome(home);
    Figures figures;
    if (const auto prepared = Startup::prepareDatabases(); !prepared) {
        QTextStream(stderr) << "cannot prepare: " << prepared.failure().text << Qt::endl;
        figures.failed = kSaves;
        return figures;
    }
    QList<double> times;
    for (int n = 0; n < kSaves; ++n) {
        QElapsedTimer clock;
        clock.start();
        RecordSet ticket;
        // The open only provides a record set on tblMain to add the new row to. A failed open
        // makes saved false, and the && chain then skips every later step.
        bool saved = ticket.open(Startup::businessConnection(), SqlText("select * from tblMain where id=", 0));
        ticket.addNew();
        saved = saved && ticket.setValue(u"Khodroid", 1000000 + n) && ticket.setValue(u"Firstw", 30000 + n)
                && ticket.setValue(u"Datefw", u"1403/01/05"_s) && ticket.setValue(u"Timefw", u"10:20:30"_s)
                && ticket.update();
        // Only successful saves are timed. The clock covers the open, the new row, its values and
        // the update, and each save uses its own Khodroid, 1000000 + n.
        if (saved)
            times.append(double(clock.nsecsElapsed()) / 1e6);
        else
            ++figures.failed;
    }
    // Closing every connection lets the next measure open the databases of another home.
    Store::closeAll();
    std::sort(times.begin(), times.end());
    if (!times.isEmpty()) {
        figures.p50 = times.at(times.size() / 2);
        // Takes the 99th percentile by index, capped at the last element: with 300 times it is
        // index 297.
        figures.p99 = times.at(std::min<qsizetype>(times.size() - 1, qsizetype(times.size() * 0.99)));
        figures.max = times.last();
    }
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir work;

    // Cleared so that the baseline seals with the key file even when the calling environment
    // already names a socket.
    qunsetenv("WEIGHBRIDGE_SEALER_SOCKET");
    const Figures keyFile = measure(work.path() + u"/keyfile"_s);

    // The service in this process, on a socket and state of its own.
    const QString stateFolder = work.path() + u"/sealer"_s;
    QDir().mkpath(stateFolder);
    auto state = SealerService::State::open(stateFolder);
    if (!state) {
        out << "cannot start the service: " << state.failure().text << Qt::endl;
        return 1;
    }
    const QString socket = work.path() + u"/socket"_s;
    std::atomic_bool stop{false};
    // The service runs on its own thread until stop is set; the saves in measure reach it through
    // the socket named in the variable below.
    std::thread serving([&] { (void)SealerService::serve(socket, **state, stop); });
    qputenv("WEIGHBRIDGE_SEALER_SOCKET", socket.toLocal8Bit());
    const Figures service = measure(work.path() + u"/service"_s);
    // Setting stop lets the service end, and join waits for the serving thread before anything is
    // printed.
    stop = true;
    serving.join();

    const auto row = [&](const QString &name, const Figures &f) {
        // Prints one table row: the name in 24 columns, each time with two decimals in 9 columns,
        // and the failures in 8.
        out << name.leftJustified(24) << QString::number(f.p50, 'f', 2).rightJustified(9)
            << QString::number(f.p99, 'f', 2).rightJustified(9) << QString::number(f.max, 'f', 2).rightJustified(9)
            << QString::number(f.failed).rightJustified(8) << Qt::endl;
    };
    out << "ticket save (first weighing, its log and audit rows sealed), " << kSaves << " saves, ms; goal p99 < "
        << kGoalP99Ms << " ms through the service" << Qt::endl;
    out << u"sealed by"_s.leftJustified(24) << u"p50"_s.rightJustified(9) << u"p99"_s.rightJustified(9)
        << u"max"_s.rightJustified(9) << u"failed"_s.rightJustified(8) << Qt::endl;
    row(u"key file (baseline)"_s, keyFile);
    row(u"sealing service"_s, service);
    out << (service.failed == 0 && service.p99 < kGoalP99Ms ? "goal met" : "GOAL MISSED") << Qt::endl;
    return 0;
}
