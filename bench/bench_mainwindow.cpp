// How long the main window takes to show the first tickets of its list, on opening
// and after each search box changes, through the real window, model and grid, at a
// small and a large ticket count, each beside the same SQL on the raw engine; and the
// memory the program holds once the list was scrolled end to end and back, in a
// process of its own. Prints figures only; nothing here is a test.

#include "engine.h"
#include "fixture.h"
#include "report.h"

#include "screens/widgets/messages.h"
#include "core/station/station.h"
#include "core/indicator/serialsettings.h"
#include "screens/mainwindow/frmmain.h"
#include "core/store/connection.h"
#include "core/base/shamsi.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using namespace Bench;

// Goal for every timed figure at the largest ticket count; it is stored in each Figures entry and
// printed as the goal.
constexpr double kLimitMs = 50.0;
// Goal for the memory held after the scroll at the largest count; print compares the larger of the
// peak and the back-at-top figure to it, so 300 MiB held prints as 2.0x its limit.
constexpr double kScrolledLimitMiB = 150.0;
// Allowed ratio of a figure's median at the largest count to its median at the smallest; it is
// stored with kLimitMs in each Figures entry.
constexpr double kGrowthLimit = 3.0;
// Index of the Tab_Main page that holds the list; openWindow switches to it, and the switch is
// part of the timed opening.
constexpr int kListTab = 1;

// Paints of the grid's viewport, to tell whether the rows have reached the screen.
class PaintCounter : public QObject
{
public:
    using QObject::QObject;
    // Only ever grows; callers read it before a change and compare it afterwards, so only a
    // difference counts, not the value itself.
    int paints = 0;

protected:
    // Counts the paint but hands the event on to the base filter's answer, so the viewport still
    // paints as it would without the counter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// One timed run: until the change returned, until the first row was on screen, and the grid's rows.
struct Sample
{
    // Covers only the call that made the change, before any posted events were handled; ms minus
    // this is the time spent in events and painting.
    double changeMs = 0;
    // Stays -1 when the run never reached a painted row; callers test ms < 0 for failure.
    double ms = -1;
    // The model's row count at the time of the check, which need not be the total of the list.
    int rows = 0;
    double engineMs = -1; // the list's SQL on the raw engine, as many rows as the store fetched
    QString error;
};

// Finds a descendant by object name and type, returning null when there is none; callers use the
// result without a check, so each name passed must match a widget of that type.
template<typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// The station of the run and the user at the window: signed in, no rights.
Station &benchStation()
{
    // Function-local static, so the one Station lives for the whole process; the settings
    // useFixture writes are seen by every FrmMain built afterwards.
    static Station station;
    return station;
}

const User &benchUser()
{
    // A default-constructed User that every window of the run shares.
    static const User user;
    return user;
}

// The window as a user has it: shown, on the ticket list, with the grid counting its paints.
struct Window
{
    // Owns the window; grid and counter are raw pointers into it (counter is parented to grid), so
    // both become invalid once main is reset.
    std::unique_ptr<FrmMain> main;
    QTableView *grid = nullptr;
    PaintCounter *counter = nullptr;

    // Must run after main is created and before anything is timed; parenting the counter to the
    // grid lets Qt delete it with the window.
    void attach()
    {
        grid = child<QTableView>(main.get(), "Dtg_Main");
        counter = new PaintCounter(grid);
        grid->viewport()->installEventFilter(counter);
    }

    // Lets the window handle what the change posted, paints the grid if that did not,
    // and reads the first row on screen through the model.
    bool showFirstRows(int paintsBefore, Sample &sample)
    {
        // Delivers what the change posted, such as the model's reset and any paint it scheduled,
        // before the paint count is checked.
        QApplication::processEvents();
        // No paint arrived on its own, so a synchronous repaint is forced; the second check below
        // fails only if even that did not reach the filter.
        if (counter->paints == paintsBefore)
            grid->viewport()->repaint();
        if (counter->paints == paintsBefore) {
            sample.error = u"the grid did not paint"_s;
            return false;
        }
        // rowAt(0) is the row at the top of the viewport, or -1 when the viewport holds no row, so
        // both an empty model and an unplaced grid fail here.
        sample.rows = grid->model()->rowCount();
        const int top = grid->rowAt(0);
        if (sample.rows == 0 || top < 0) {
            sample.error = u"the grid shows no rows (list: %1)"_s.arg(main->Adodc2.sql().toString());
            return false;
        }
        // Reads columns 0 and 3 of the top row through the model, so the model has to produce the
        // values the user would see, not only a row count.
        if (!grid->model()->index(top, 0).data().isValid() || !grid->model()->index(top, 3).data().isValid()) {
            sample.error = u"the first row shown has no values"_s;
            return false;
        }
        return true;
    }
};

// Times building the window, showing it and switching to the list, then the first painted rows; on
// failure ms stays -1, kept is untouched and the half-made window is destroyed on return.
Sample openWindow(std::unique_ptr<Window> &kept)
{
    Sample sample;
    auto window = std::make_unique<Window>();
    QElapsedTimer timer;
    timer.start();
    // The window is built inside the timed span, so its constructor's own queries count toward the
    // opening.
    window->main = std::make_unique<FrmMain>(benchStation(), benchUser());
    window->attach();
    window->main->show();
    child<QTabWidget>(window->main.get(), "Tab_Main")->setCurrentIndex(kListTab);
    // changeMs here covers construction, show and the tab switch, before any posted events were
    // handled.
    sample.changeMs = double(timer.nsecsElapsed()) / 1e6;
    // Zero paints before, since the counter was only just attached.
    if (!window->showFirstRows(0, sample))
        return sample;
    sample.ms = double(timer.nsecsElapsed()) / 1e6;
    // The window is handed out only once its rows were shown.
    kept = std::move(window);
    return sample;
}

// A search box: how a value goes in and how the box is emptied again.
struct Search
{
    // Used as the label of the figures and in error messages.
    QString name;
    // Draws a value to type into the box; it may keep its own state between calls, as the plate
    // box does.
    std::function<QString(QRandomGenerator &)> value;
    // Writes a text into the box; an empty text empties it, which is how clear brings the whole
    // list back.
    std::function<void(const QString &)> set;
};

// The SQL the list ran, on the raw engine, reading as many rows as the store fetched.
bool addEngine(Engine &engine, const Window &window, Sample &sample)
{
    // Runs the SQL the list last ran and reads as many rows as the store had fetched, so the
    // engine does the same amount of reading as the window; the engine's error text goes into the
    // sample.
    const auto raw = engine.run(window.main->Adodc2.sql().toString(), window.main->Adodc2.fetchedCount(),
                                &sample.error);
    if (!raw)
        return false;
    sample.engineMs = raw->ms;
    return true;
}

// Same as openWindow for one typed value on the open window; the paint count is taken before the
// change so that only paints it caused count, and a failure's message gets the box name and value
// in front, as plate "1234": the grid did not paint.
Sample change(Window &window, const Search &search, const QString &value)
{
    Sample sample;
    const int before = window.counter->paints;
    QElapsedTimer timer;
    timer.start();
    search.set(value);
    sample.changeMs = double(timer.nsecsElapsed()) / 1e6;
    if (!window.showFirstRows(before, sample)) {
        sample.error = search.name + u" \""_s + value + u"\": "_s + sample.error;
        return sample;
    }
    sample.ms = double(timer.nsecsElapsed()) / 1e6;
    return sample;
}

// Plates of randomly chosen tickets, so that every plate searched for has some.
std::optional<QVector<qint32>> platesWithTickets(const Fixture &fixture, int count, QRandomGenerator &rng,
                                                 QString *error)
{
    // One prepared query is bound and run again for each drawn id.
    QSqlQuery query(Store::database(fixture.connection, error));
    if (!query.prepare(u"SELECT Khodroid FROM tblMain WHERE id = ?"_s)) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QVector<qint32> plates;
    // Draws ids from 1 to lastId (bounded gives 0 to lastId-1, plus one); an id with no row adds
    // nothing and the loop draws again, and the same plate may come out twice.
    while (plates.size() < count) {
        query.bindValue(0, 1 + qint64(rng.bounded(quint64(fixture.lastId))));
        if (!query.exec()) {
            *error = query.lastError().text();
            return std::nullopt;
        }
        if (query.next())
            plates.append(query.value(0).toInt());
    }
    return plates;
}

// Each Search captures widget pointers from this window and a pointer to the fixture, so the
// returned list is usable only while both live.
QVector<Search> searches(Window &window, const Fixture &fixture, const QVector<qint32> &plates)
{
    FrmMain *main = window.main.get();
    auto *serial = child<QLineEdit>(main, "Txt_serial");
    auto *date = child<QLineEdit>(main, "Mask_date");
    auto *plate = child<QLineEdit>(main, "Txt_Pelak");
    auto *customers = child<QComboBox>(main, "DtaC_Moshtari");
    auto *goods = child<QComboBox>(main, "DtaC_Kala");
    const Fixture *f = &fixture;
    // Held by a shared pointer because std::function copies its lambda; every copy of the plate
    // search then steps the same counter instead of each restarting at zero.
    auto nextPlate = std::make_shared<int>(0);
    return {
        {u"serial"_s,
         [f](QRandomGenerator &rng) { return QString::number(1 + qint64(rng.bounded(quint64(f->lastId)))); },
         [serial](const QString &text) { serial->setText(text); }},
        {u"date"_s, [f](QRandomGenerator &rng) { return ShamsiFuction::ShamsiText(pick(rng, f->days)); },
         [date](const QString &text) { date->setText(text); }},
        {u"plate"_s,
         [plates, nextPlate](QRandomGenerator &) {
             // Walks the plates in turn, wrapping with the modulo: with 4 plates the calls take
             // indexes 0, 1, 2, 3, 0, and so on.
             return QString::number(plates.at((*nextPlate)++ % int(plates.size())));
         },
         [plate](const QString &text) { plate->setText(text); }},
        {u"customer"_s,
         [f](QRandomGenerator &rng) { return customerName(1 + int(rng.bounded(int(f->customers.size())))); },
         [customers](const QString &text) { customers->setEditText(text); }},
        {u"goods"_s, [f](QRandomGenerator &rng) { return goodsName(1 + int(rng.bounded(int(f->goods.size())))); },
         [goods](const QString &text) { goods->setEditText(text); }},
    };
}

// Empties the box (the whole list comes back) and lets the grid show it; not timed.
void clear(Window &window, const Search &search)
{
    // Untimed, and always followed by a forced repaint, so the next change starts from the full
    // list already painted.
    search.set(QString());
    QApplication::processEvents();
    window.grid->viewport()->repaint();
}

// The list scrolled to its end and back as a user does it (Ctrl+End held, then Ctrl+Home).
struct Scrolled
{
    // True only when the child started and printed its result line, or when it was stopped at the
    // cap.
    bool ran = false;
    bool stopped = false; // killed at the memory cap
    // The cap the parent passed to runChild, kept so print can name it.
    double capMiB = 0;
    // The child's own figure when its result line was read, otherwise the run time runChild
    // measured.
    double seconds = 0;
    qint64 rows = 0;      // the last row reached
    double openMiB = 0;   // resident with the list open
    // The child's VmHWM from its result line, or the highest the parent saw when the child was
    // stopped.
    double peakMiB = 0;
    double backMiB = 0;   // back at the top
    double reopenedMiB = 0; // after a new window replaced it
    QString error;
};

// Everything measured at one ticket count; print lines up the entries of different counts by
// position.
struct SizeResult
{
    qint64 tickets = 0;
    double buildSeconds = 0;
    Scrolled scrolled;
    // Opening first, then one entry per search box in the order searches returns them, the same at
    // every count.
    QVector<Figures> figures;
    QVector<double> changeMedians; // one per figures entry: ms until the change returned
};

// Takes the samples by value and sorts them by ms; the median is the element at size/2, so 5
// samples give index 2 and 4 samples give the upper middle, index 2. change and rows are sorted on
// their own, so their medians need not come from the same run as the time's. Samples must not be
// empty.
void addFigures(SizeResult &result, const QString &name, QVector<Sample> samples)
{
    auto byMs = [](const Sample &a, const Sample &b) { return a.ms < b.ms; };
    std::sort(samples.begin(), samples.end(), byMs);
    QVector<double> change;
    QVector<int> rows;
    for (const Sample &s : std::as_const(samples)) {
        change.append(s.changeMs);
        rows.append(s.rows);
    }
    std::sort(change.begin(), change.end());
    std::sort(rows.begin(), rows.end());
    const auto middle = samples.size() / 2;
    QVector<double> times, engine;
    for (const Sample &s : std::as_const(samples)) {
        // times comes out ascending because it is taken from the samples already sorted by ms.
        times.append(s.ms);
        // Runs without an engine figure keep their -1 and are left out of the engine median.
        if (s.engineMs >= 0)
            engine.append(s.engineMs);
    }
    std::sort(engine.begin(), engine.end());
    // The median time, the 95th percentile, the fastest run (first after the sort), the median
    // rows, and the engine median when at least one run had one.
    result.figures.append({name, {kLimitMs, kGrowthLimit}, samples.at(middle).ms, percentile(times, 0.95),
                           samples.first().ms, rows.at(middle),
                           engine.isEmpty() ? std::nullopt : std::optional(engine.at(engine.size() / 2))});
    result.changeMedians.append(change.at(middle));
}

// The station on the fixture, with no indicator attached.
void useFixture(const Fixture &fixture, const QString &home)
{
    // Points the shared station at the fixture's database, so every window opened afterwards reads
    // it.
    Station &station = benchStation();
    station.DbConnectionString = fixture.connection;
    station.port = {u"1"_s, u"9600"_s, u"n"_s, u"8"_s, u"1"_s};
    // Port 1's setting names a file under the home directory that the code never creates, so no
    // indicator is reached; main answers the message that reports it.
    SerialSettings::portSetting(1).setValue(home + u"/no-such-port"_s);
}

double residentMiB()
{
    // Current resident size of this process (VmRSS, in KiB) turned into MiB.
    return double(statusKiB(u"self"_s, "VmRSS")) / 1024;
}

// First word of the line a child prints with its figures; the parent takes the first line that
// starts with it and ignores all other output.
const QString kResultTag = u"result"_s;

// In a process of its own: opens the window on the list, holds Ctrl+End until the last
// row is current, then Ctrl+Home, and prints what it held.
int scrollChild(const QString &home, qint64 tickets)
{
    QTextStream out(stdout);
    QString error;
    const auto fixture = build(home, tickets, {}, &error);
    if (!fixture) {
        out << "Cannot open the database: " << error << Qt::endl;
        return 1;
    }
    useFixture(*fixture, home);
    std::unique_ptr<Window> window;
    Sample opened = openWindow(window);
    if (opened.ms < 0) {
        out << "Cannot open the window: " << opened.error << Qt::endl;
        return 1;
    }
    // Lets the open settle before the resident size is read as the open figure.
    QApplication::processEvents();
    const double openMiB = residentMiB();
    QElapsedTimer clock;
    clock.start();
    QTableView *grid = window->grid;
    QAbstractItemModel *model = grid->model();
    // Sends the key down and up straight to the grid, then handles what they posted, so any fetch
    // the move started has run before the loop looks at the model.
    auto press = [grid](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(grid, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(grid, &up);
        QApplication::processEvents();
    };
    grid->setFocus();
    // Ends only when the current row is the model's last and the model reports nothing more to
    // fetch; while either fails, Ctrl+End is pressed again.
    for (;;) {
        press(Qt::Key_End);
        const bool atEnd = grid->currentIndex().row() == model->rowCount() - 1;
        if (atEnd && !model->canFetchMore(QModelIndex()))
            break;
    }
    // Current row plus one, so a current row of 999 gives 1,000 rows.
    const qint64 rows = grid->currentIndex().row() + 1;
    if (!model->index(int(rows - 1), 0).data().isValid()) {
        out << "The last row has no values" << Qt::endl;
        return 1;
    }
    press(Qt::Key_Home);
    grid->viewport()->repaint();
    // Covers only the key presses and the repaint at the top, not the opening.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double backMiB = residentMiB();
    // Destroys the window and handles the deferred deletions before a new one is opened, so
    // reopenedMiB shows what the process still holds after a fresh window replaced the scrolled
    // one.
    window.reset();
    QApplication::processEvents();
    opened = openWindow(window);
    QApplication::processEvents();
    const double reopenedMiB = residentMiB();
    // Seven fields in the order scrollInChild reads them: tag, seconds, rows, open, peak (VmHWM),
    // back at the top and reopened, the memory figures in MiB.
    out << kResultTag << ' ' << seconds << ' ' << rows << ' ' << openMiB << ' '
        << double(statusKiB(u"self"_s, "VmHWM")) / 1024 << ' ' << backMiB << ' ' << reopenedMiB << Qt::endl;
    window.reset();
    Store::closeAll();
    return 0;
}

// Runs this program again with the hidden --scroll-child option; runChild stops it past capMiB.
// Its seconds and seen peak stay in place when the child was stopped or printed nothing usable,
// and are replaced by the child's own figures once a result line is read.
Scrolled scrollInChild(const QString &home, qint64 tickets, double capMiB)
{
    Scrolled scrolled;
    scrolled.capMiB = capMiB;
    const ChildRun child = runChild({u"--scroll-child"_s, home, u"--sizes"_s, QString::number(tickets)}, capMiB);
    scrolled.seconds = child.seconds;
    scrolled.peakMiB = double(child.seenPeakKiB) / 1024;
    if (!child.started) {
        scrolled.error = u"cannot start"_s;
        return scrolled;
    }
    scrolled.ran = true;
    scrolled.stopped = child.stopped;
    if (child.stopped)
        return scrolled;
    for (const QByteArray &line : child.output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        // fields.value(0) gives an empty array for a blank line, so blank lines and lines of fewer
        // than seven fields never match.
        if (fields.value(0) == kResultTag.toLatin1() && fields.size() >= 7) {
            scrolled.seconds = fields.at(1).toDouble();
            scrolled.rows = fields.at(2).toLongLong();
            scrolled.openMiB = fields.at(3).toDouble();
            scrolled.peakMiB = fields.at(4).toDouble();
            scrolled.backMiB = fields.at(5).toDouble();
            scrolled.reopenedMiB = fields.at(6).toDouble();
            return scrolled;
        }
    }
    // A child that ran to its end without a result line counts as failed; the error carries all
    // its output and exit code.
    scrolled.ran = false;
    scrolled.error = QString::fromUtf8(child.output.trimmed()) + u" (exit %1)"_s.arg(child.exitCode);
    return scrolled;
}

// Builds or reuses the fixture, times openings, then each search box, then closes the window,
// store and engine before scrolling in a child. Any failure returns nullopt with *error set.
std::optional<SizeResult> measure(qint64 tickets, int runs, const QString &keep, double capMiB, bool scroll,
                                  QString *error)
{
    std::optional<QTemporaryDir> temporary;
    const auto home = prepareHome(keep, tickets, temporary, error);
    if (!home)
        return std::nullopt;

    QTextStream out(stdout);
    out << "Building " << QLocale(QLocale::English).toString(tickets) << " tickets in " << *home << " ..." << Qt::endl;
    const auto fixture = build(*home, tickets, {}, error);
    if (!fixture)
        return std::nullopt;
    out << (fixture->reused ? "  kept from an earlier run, built in " : "  built in ")
        << QString::number(fixture->buildSeconds, 'f', 1) << " s" << Qt::endl;

    useFixture(*fixture, *home);
    Engine engine;
    if (!engine.open(fixture->file, error))
        return std::nullopt;

    // Seeded by the ticket count, so each count draws its own values, and a second run of the
    // bench at that count draws the same ones.
    QRandomGenerator rng(kSeed + quint32(tickets));
    SizeResult result;
    result.tickets = fixture->tickets;
    result.buildSeconds = fixture->buildSeconds;
    // Sets the error, closes every store connection and returns nullopt; each failure after the
    // engine is open returns through it.
    auto finish = [&](const QString &failure) {
        *error = failure;
        Store::closeAll();
        return std::nullopt;
    };

    // Each opening on a window of its own; the first is a warm-up.
    QVector<Sample> openings;
    std::unique_ptr<Window> window;
    // runs+1 passes with pass 0 dropped, so runs 15 means 16 openings and 15 samples; the window
    // of the last pass stays open for the search boxes.
    for (int pass = 0; pass <= runs; ++pass) {
        // The previous window goes first, and processEvents runs its deferred deletions, before
        // the next one is timed.
        window.reset();
        QApplication::processEvents();
        Sample sample = openWindow(window);
        if (sample.ms < 0 || !addEngine(engine, *window, sample))
            return finish(u"opening: "_s + sample.error);
        if (pass > 0)
            openings.append(sample);
    }
    addFigures(result, u"opening"_s, openings);

    // One plate per pass, warm-up included, so with the shared counter each pass searches a
    // different drawn plate.
    const auto plates = platesWithTickets(*fixture, runs + 1, rng, error);
    if (!plates)
        return finish(*error);
    const QVector<Search> boxes = searches(*window, *fixture, *plates);
    // One list of samples per box, at the same index as boxes.
    QVector<QVector<Sample>> samples(boxes.size());
    // Interleaved passes, so that no box has the cache to itself; the first is a warm-up.
    for (int pass = 0; pass <= runs; ++pass) {
        for (int i = 0; i < boxes.size(); ++i) {
            // Values are drawn in box order within each pass, so with the same seed the sequence
            // is the same.
            Sample sample = change(*window, boxes.at(i), boxes.at(i).value(rng));
            if (sample.ms < 0 || !addEngine(engine, *window, sample))
                return finish(sample.error);
            // Clears after every change, so each box starts from the full list rather than from
            // the previous box's filter.
            clear(*window, boxes.at(i));
            if (pass > 0)
                samples[i].append(sample);
        }
    }
    for (int i = 0; i < boxes.size(); ++i)
        addFigures(result, boxes.at(i).name + u" box"_s, samples.at(i));
    window.reset();
    Store::closeAll();
    engine.close();
    // The scroll runs only after this process has closed its window, stores and engine.
    if (scroll) {
        out << "  scrolling the list end to end in a process of its own ..." << Qt::endl;
        result.scrolled = scrollInChild(*home, tickets, capMiB);
    }
    return result;
}

// Expects at least one result and the same figures order in every result; the first result is the
// base and the last the large one.
void print(const QVector<SizeResult> &results)
{
    QTextStream out(stdout);
    const QLocale english(QLocale::English);
    const SizeResult &base = results.first();
    const SizeResult &large = results.last();
    // The growth goal is printed only when there are at least two counts to compare.
    const bool compare = results.size() > 1;

    QVector<SizeFigures> table;
    for (const SizeResult &r : results)
        table.append({r.tickets, r.figures});
    printFigures(out,
                 u"Times in ms until the grid has painted its first rows (rows: median of the rows the grid holds; "
                 "engine: the list's SQL through libsqlite3, reading every column of as many rows as the store "
                 "fetched)."_s,
                 16, table);

    out << Qt::endl
        << "Goal at " << english.toString(large.tickets) << " tickets: each at most " << kLimitMs << " ms";
    if (compare)
        out << ", and one that showed the same rows at both counts at most " << kGrowthLimit << "x its "
            << english.toString(base.tickets) << "-ticket median";
    out << '.' << Qt::endl << Qt::endl;

    out << "Median ms until the change returned (the list reopened), and the rest of the median (events, paint):"
        << Qt::endl;
    // One line per figure with, for each count, the change median and the remainder of the overall
    // median: a median of 40 with a change median of 25 prints as 25 + 15.
    for (int i = 0; i < base.figures.size(); ++i) {
        QString line = base.figures.at(i).name.leftJustified(16);
        for (const SizeResult &r : results) {
            const double changeMedian = r.changeMedians.at(i);
            line += cell(ms(changeMedian), 10) + u" + "_s + ms(r.figures.at(i).median - changeMedian).leftJustified(8);
        }
        out << line << Qt::endl;
    }
    out << Qt::endl;
    for (const SizeResult &r : results) {
        out << english.toString(r.tickets).rightJustified(12) << " tickets: built in "
            << QString::number(r.buildSeconds, 'f', 1) << " s" << Qt::endl;
    }
    out << Qt::endl << "Memory (MiB resident) of the program with the list scrolled end to end (Ctrl+End held) and "
        "back (Ctrl+Home); goal <= " << kScrolledLimitMiB << " MiB after scrolling at " << english.toString(large.tickets)
        << " tickets:" << Qt::endl;
    for (const SizeResult &r : results) {
        const Scrolled &s = r.scrolled;
        QString line = english.toString(r.tickets).rightJustified(12) + u" tickets: "_s;
        // Neither ran nor stopped: an empty error means the scroll was skipped, anything else
        // means it failed.
        if (!s.ran && !s.stopped) {
            out << line << (s.error.isEmpty() ? u"not measured"_s : u"failed: "_s + s.error) << Qt::endl;
            continue;
        }
        if (s.stopped) {
            out << line << "stopped after " << QString::number(s.seconds, 'f', 1) << " s at "
                << QString::number(s.peakMiB, 'f', 0) << " MiB, past the " << s.capMiB << " MiB cap";
            // Only the largest count gets a verdict; a stopped child was killed before the end, so
            // its peak over the limit is a lower bound, as 2,500 MiB over 150 gives at least
            // 16.7x.
            if (&r == &large)
                out << "   MISSED (at least " << QString::number(s.peakMiB / kScrolledLimitMiB, 'f', 1)
                    << "x its limit)";
            out << Qt::endl;
            continue;
        }
        out << line << english.toString(s.rows) << " rows in " << QString::number(s.seconds, 'f', 1)
            << " s; open " << QString::number(s.openMiB, 'f', 0) << ", peak " << QString::number(s.peakMiB, 'f', 0)
            << ", back at the top " << QString::number(s.backMiB, 'f', 0) << ", reopened "
            << QString::number(s.reopenedMiB, 'f', 0);
        if (&r == &large) {
            // The larger of the peak and the back-at-top figure is judged, so memory that is freed
            // again after the scroll still counts at its peak.
            const double held = std::max(s.peakMiB, s.backMiB);
            out << (held <= kScrolledLimitMiB ? u"   met"_s
                                              : u"   MISSED (%1x its limit)"_s.arg(held / kScrolledLimitMiB, 0, 'f', 1));
        }
        out << Qt::endl;
    }
}

// The offscreen platform warns of every window it cannot size by hints; that is noise here.
QtMessageHandler previousHandler = nullptr;
// Drops messages with this prefix and hands every other one to the handler that was installed
// before it.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(u"This plugin does not support propagateSizeHints"))
        return;
    previousHandler(type, context, message);
}

} // namespace

// A QT_QPA_PLATFORM already set in the environment is kept.
int main(int argc, char *argv[])
{
    // The window is measured, not looked at.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Installed once the application exists, and the earlier handler is kept for quietHandler to
    // pass messages on to.
    previousHandler = qInstallMessageHandler(quietHandler);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Times the main window's opening and search boxes, until the grid shows rows, at several ticket counts."_s);
    parser.addHelpOption();
    Bench::addSizeOptions(parser, 15);
    parser.addOption({u"memory-cap"_s, u"Stop the scroll past this many MiB (default 2500)."_s, u"MIB"_s,
                      u"2500"_s});
    parser.addOption({u"skip-scroll"_s, u"Leave out the scroll end to end."_s});
    QCommandLineOption scrollChildOption(u"scroll-child"_s, u"(internal) Scroll the list of HOME."_s, u"HOME"_s);
    scrollChildOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(scrollChildOption);
    parser.process(app);

    QTextStream err(stderr);
    const auto options = Bench::readSizeOptions(parser, err);
    if (!options)
        return 2;
    const QVector<qint64> &sizes = options->sizes;
    const int runs = options->runs;

    // Every opening reports the missing port; a real box would wait for a click.
    Messages::setHandler([](const Messages::Message &message) {
        return message.buttons == Messages::Buttons::YesNo ? Messages::Answer::No : Messages::Answer::Ok;
    });
    Program::setEndHandler([] {});
    // A child process takes only the first size and returns before anything is measured here.
    if (parser.isSet(scrollChildOption))
        return scrollChild(parser.value(scrollChildOption), sizes.first());

    QVector<SizeResult> results;
    for (const qint64 size : std::as_const(sizes)) {
        QString error;
        // The memory cap text is turned into a double for runChild, 2500 unless given.
        const auto result = measure(size, runs, parser.value(u"keep"_s), parser.value(u"memory-cap"_s).toDouble(),
                                    !parser.isSet(u"skip-scroll"_s), &error);
        if (!result) {
            err << "At " << size << " tickets: " << error << Qt::endl;
            // The first count that fails ends the run with exit code 1 before anything is printed.
            return 1;
        }
        results.append(*result);
    }
    print(results);
    return 0;
}
