/*
 * Drives the main weighbridge window, FrmMain, through Qt Test against a store that init seeds
 * with two customers, two goods and six completed tickets. The tests check the ticket list, its
 * filters, the scale readout, the buttons that open other screens, and the help and about screens.
 * Most tests build their own FrmMain on the TestHome station and the shared m_user. They read the
 * list back through the Dtg_Main grid model and through the SQL of the window's Adodc2 record set.
 * Messages go to a MessageRecorder, whose queued answers stand in for the user's replies, and the
 * program's end handler is swapped for a counter. cleanup puts the end handler back, drops the
 * home and, for the one test that runs a server of its own, stops that server and restores the
 * shared server's address.
 */
#include "core/config/identity.h"
#include "core/texts/admin.h"
#include "core/texts/main.h"
#include "core/texts/station.h"
#include "core/store/seal.h"
#include "core/texts/reports.h"
#include "core/texts/widgets.h"
#include "screens/widgets/shell.h"
#include "core/station/startup.h"
#include "core/indicator/serialsettings.h"
#include "screens/mainwindow/frmabout.h"
#include "screens/mainwindow/frmhelp.h"
#include "screens/mainwindow/frmmain.h"
#include "screens/reports/frmghabzprint.h"
#include "screens/reports/frmwaiting.h"
#include "scalesupport.h"
#include "screensupport.h"
#include "core/store/connection.h"
#include "testsupport.h"
#include "screens/widgets/platedelegate.h"
#include "core/base/logfile.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QStyledItemDelegate>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTextDocument>
#include <QTableView>
#include <QTreeView>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The list's SQL when no filter applies, newest ticket first; tests compare it character for
// character, so its doubled spaces must match what the window builds.
const QString fullList = u"select * from QrMain  order  by  id desc"_s;
// First line of the critical message expected when a window opens, because init points port 1 at a
// device path that does not exist.
const QString serialPortMessage = u"خطايي در پورت سريال رخ داده است پورت سريال سيستم را بررسي کنيد "_s;

// Tickets 1..6: (date, plate, customer, goods).
const struct
{
    // Digits of a yyyymmdd date; ticket 6's 14030107 is drawn in the grid as 1403/01/07.
    int date;
    // 1234567 is on tickets 1, 3 and 5, and 7654321 is on tickets 2 and 6; the plate filter tests
    // rely on these sets.
    int plate;
    // 2 on tickets 1, 3, 5 and 6, and 3 on tickets 2 and 4; the customer filter for the second
    // name inserted gives Moshtariid=3 and tickets 4, 2.
    int customer;
    // 3 on tickets 3, 4 and 6, which is what the goods filter returns.
    int goods;
} tickets[] = {
    {14030105, 1234567, 2, 2}, {14030105, 7654321, 3, 2}, {14030106, 1234567, 2, 3},
    {14030106, 5555555, 3, 3}, {14030107, 1234567, 2, 2}, {14030107, 7654321, 2, 3},
};

// Gives a text's id as a QByteArray, so QCOMPARE can match it against the titleId or textId of a
// recorded message.
QByteArray id(const Text &text)
{
    return QByteArray(text.id);
}

} // namespace

// Each private slot is a test; init and cleanup run around every one of them, so each test starts
// from the same six tickets and no rights.
class TstFrmMain : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Who works at the window: no rights unless a test gives them.
    User m_user;
    // Holds what the window shows in `shown` and the replies to give in `answers`; init makes a
    // new one, so no test sees another's messages.
    std::unique_ptr<MessageRecorder> m_messages;
    // The end handler that was in place before init; cleanup installs it again.
    std::function<void()> m_previousEnd;
    // Counts calls to the swapped end handler; 0 means nothing asked the program to end.
    int m_ended = 0;
    // A server of the test's own, for a test that stops and starts it under the window.
    QString m_ownServer;
    // The value WEIGHBRIDGE_TEST_PG had before the own server replaced it; cleanup writes it back.
    QByteArray m_sharedServer;

    // Runs the PGSERVER tool with a command and a data folder. It returns true only if the tool
    // exits normally with code 0 within 60 seconds; a timeout, a crash or any other code counts as
    // failure.
    static bool serverTool(const QString &command, const QString &dir)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral(PGSERVER), {command, dir});
        return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // As a click on a row does.
    static void pick(FrmMain &main, int row)
    {
        // Setting the current index is what a click does to the selection, so the window's own
        // reaction to a changed row runs.
        auto *grid = child<QTableView>(main, "Dtg_Main");
        grid->setCurrentIndex(grid->model()->index(row, 0));
        // Checks that the window's record set followed the grid to the same row. A failure here
        // returns from pick only, but it still marks the test failed.
        QCOMPARE(main.Adodc2.position(), row);
    }

    // A tooltip as the reader sees it.
    static QString tipText(const QModelIndex &cell)
    {
        // Tooltips are HTML; a QTextDocument turns them into the plain text a reader sees, so tags
        // never enter a comparison.
        QTextDocument tip;
        tip.setHtml(cell.data(Qt::ToolTipRole).toString());
        return tip.toPlainText();
    }

    // The SQL the window last gave its record set; the filter tests compare it exactly.
    static QString listSql(FrmMain &main) { return main.Adodc2.sql().toString(); }

    // Ids in the order the grid shows them, read from column 0, the serial column.
    static QList<int> listedIds(FrmMain &main)
    {
        QList<int> ids;
        auto *grid = child<QTableView>(main, "Dtg_Main");
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            ids.append(grid->model()->index(row, 0).data().toInt());
        return ids;
    }

private Q_SLOTS:
    // Runs before every test. The own-server branch runs first, so that everything below it, the
    // home included, is made against that server.
    void init()
    {
        // Only this one test pauses and resumes a server, so only it gets a server of its own.
        if (qstrcmp(QTest::currentTestFunction(), "listHearsTheServerAgain") == 0) {
            if (!onServer())
                QSKIP("needs the test server (WEIGHBRIDGE_TEST_PG)");
            // The data folder carries the process id, so two runs on one machine do not share it.
            m_ownServer = u"/tmp/wb-restart-%1"_s.arg(QCoreApplication::applicationPid());
            QVERIFY(serverTool(u"start"_s, m_ownServer));
            m_sharedServer = qgetenv("WEIGHBRIDGE_TEST_PG");
            // Points the test server variable at the own server, with its folder as host and port
            // 5432; this is the form the log later names.
            qputenv("WEIGHBRIDGE_TEST_PG", "host=" + QFile::encodeName(m_ownServer) + ";port=5432");
            // Drops the admin connection already made against the shared server, so the next one
            // is made to the server now named.
            QSqlDatabase::removeDatabase(u"wb-test-admin"_s);
        }
        // A new home per test; prepare must succeed before any fixture row is written.
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        exec(u"INSERT INTO tblmoshtari (moshtaricode, moshtariname) VALUES (1, 'شرکت الف'), (2, 'شرکت ب')"_s);
        exec(u"INSERT INTO tblkala (kalaCode, kalaname) VALUES (1, 'گندم'), (2, 'سيمان')"_s);
        // Six tickets, each completed, with first weight 38240 and second weight 14250, so each
        // net weight is 23990.
        for (const auto &t : tickets) {
            exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Moshtariid, Kalaid, Firstw, Secendw, Compelet) "
                 "VALUES (%1, %2, %3, %4, 38240, 14250, 1)"_s.arg(t.date).arg(t.plate).arg(t.customer).arg(t.goods));
        }
        // Together with the next lines, this gives port 1 a path that does not exist, so each
        // window reports the serial error at opening unless a test clears the setting.
        m_home->station().port = {u"1"_s, u"9600"_s, u"n"_s, u"8"_s, u"1"_s};
        // A user with no rights; tests that need a right set it on m_user or log another user in.
        m_user = User{};
        SerialSettings::portSetting(1).setValue(m_home->path() + u"/no-such-port"_s);
        m_messages = std::make_unique<MessageRecorder>();
        m_ended = 0;
        // Ending the program only counts, so a test can press exit without quitting the test run;
        // the handler it replaces is kept for cleanup.
        m_previousEnd = Program::setEndHandler([this] { ++m_ended; });
    }

    void cleanup()
    {
        // Restored first, so nothing after this can reach the test's counter.
        Program::setEndHandler(m_previousEnd);
        m_messages.reset();
        // The folder's database is dropped over a connection made after the restarts.
        if (!m_ownServer.isEmpty())
            QSqlDatabase::removeDatabase(u"wb-test-admin"_s);
        // The home goes while the own server still runs, over the connection made fresh just
        // above.
        m_home.reset();
        if (!m_ownServer.isEmpty()) {
            QSqlDatabase::removeDatabase(u"wb-test-admin"_s);
            // Stops the own server and restores the shared address; clearing m_ownServer keeps
            // later tests out of both own-server branches.
            serverTool(u"stop"_s, m_ownServer);
            qputenv("WEIGHBRIDGE_TEST_PG", m_sharedServer);
            m_ownServer.clear();
        }
    }

    // On a server, a list running while the server goes away says it may be stale, and
    // once the server is back it hears other stations again and reads what it missed.
    // The log tells the connection's loss and return.
    void listHearsTheServerAgain()
    {
        QTemporaryDir logDir;
        // The log goes to a temporary file, so the connection's losses and returns can be counted;
        // the guard uninstalls it even when a check fails.
        QVERIFY(LogFile::install(logDir.filePath(u"weighbridge.log"_s)).ok());
        const auto noLog = qScopeGuard([] { LogFile::uninstall(); });
        // Saves a ticket as another station would, over a named connection of its own. The inner
        // braces end the QSqlDatabase handle before removeDatabase, which Qt needs so it can drop
        // the connection while nothing still holds it.
        const auto saveElsewhere = [](int plate) {
            {
                QString error;
                QSqlDatabase other = Store::openNamed(Startup::businessConnection(), u"other station"_s, &error);
                QVERIFY2(other.isOpen(), qPrintable(error));
                QSqlQuery insert(other);
                QVERIFY(insert.exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Moshtariid, Kalaid, Firstw, Secendw, "
                                    "Compelet) VALUES (14030301, %1, 2, 2, 30000, 12000, 1)"_s.arg(plate)));
            }
            QSqlDatabase::removeDatabase(u"other station"_s);
        };
        // The window is shown, so its own timers run; it must list all six tickets and not call
        // the list stale yet.
        FrmMain main(m_home->station(), m_user);
        main.show();
        auto *stale = child<QLabel>(main, "Lbl_ListStale");
        QCOMPARE(listedIds(main).size(), 6);
        QVERIFY(stale->isHidden());

        // Restarted: the next ticket another station saves is heard.
        QVERIFY(serverTool(u"pause"_s, m_ownServer));
        // Paused and resumed at once, before the window could notice, so the list must not turn
        // stale.
        QVERIFY(serverTool(u"resume"_s, m_ownServer));
        saveElsewhere(7000001);
        // Up to eight seconds for ticket 7, saved after the restart, to reach the top of the
        // newest-first list.
        QTRY_COMPARE_WITH_TIMEOUT(listedIds(main).first(), 7, 8000);
        saveElsewhere(7000002);
        // A second save shows the window keeps hearing after the restart, not just once.
        QTRY_COMPARE_WITH_TIMEOUT(listedIds(main).first(), 8, 5000);
        QVERIFY(stale->isHidden());

        // Down for a while: the list says so; back, it reads what was saved meanwhile.
        QVERIFY(serverTool(u"pause"_s, m_ownServer));
        // Paused long enough for the window to notice: the stale label appears within five
        // seconds, with the stale text.
        QTRY_VERIFY_WITH_TIMEOUT(!stale->isHidden(), 5000);
        QCOMPARE(stale->text(), Texts::Main::ListStale.str());
        QVERIFY(serverTool(u"resume"_s, m_ownServer));
        saveElsewhere(7000003);
        // Once resumed, the label hides again and ticket 9 reaches the top, then ticket 10.
        QTRY_VERIFY_WITH_TIMEOUT(stale->isHidden(), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(listedIds(main).first(), 9, 5000);
        saveElsewhere(7000004);
        QTRY_COMPARE_WITH_TIMEOUT(listedIds(main).first(), 10, 5000);

        QFile log(LogFile::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString told = QString::fromUtf8(log.readAll());
        const QString where = u"Database connection to %1 on %2:5432"_s.arg(m_home->databaseName(), m_ownServer);
        // Two pauses, each logged once as lost and once as made again. The expected line is built
        // from the database name and the own server's folder.
        QCOMPARE(told.count(where + u" lost"_s), 2);
        QCOMPARE(told.count(where + u" made again"_s), 2);
    }

    // A ticket another program saves in the same file (a second station) reaches the
    // list by itself, but not under an open dialog, which may be reading the list's row.
    void anotherProgramsTicketReachesTheList()
    {
        // A completed ticket saved over a connection of its own, as another station saves.
        const auto saveElsewhere = [](int day, int plate) {
            {
                QString error;
                QSqlDatabase other = Store::openNamed(Startup::businessConnection(), u"other station"_s, &error);
                QSqlQuery insert(other);
                QVERIFY(insert.exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Moshtariid, Kalaid, Firstw, Secendw, "
                                    "Compelet) VALUES (%1, %2, 2, 2, 30000, 12000, 1)"_s.arg(day).arg(plate)));
            }
            QSqlDatabase::removeDatabase(u"other station"_s);
        };
        // Not shown, so only the explicit checkForChanges calls and the window's timer move the
        // list.
        FrmMain main(m_home->station(), m_user);
        QCOMPARE(listedIds(main).size(), 6);
        QString error;
        {
            // This connection stays open for the whole block and makes the insert under the
            // dialog.
            QSqlDatabase other = Store::openNamed(Startup::businessConnection(), u"other station"_s, &error);
            QVERIFY2(other.isOpen(), qPrintable(error));
            // A first check before anything changes gives the window its baseline.
            main.checkForChanges();
            QDialog dialog(&main);
            dialog.setModal(true);
            dialog.show();
            // Waits until the dialog really is the active modal widget, so the window sees a
            // dialog open when it next checks.
            QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
            QSqlQuery insert(other);
            QVERIFY(insert.exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Moshtariid, Kalaid, Firstw, Secendw, Compelet) "
                                "VALUES (14030201, 7777777, 2, 2, 30000, 12000, 1)"_s));
            main.checkForChanges();
            QTest::qWait(300); // a server's word of it arrives meanwhile
            // Still six: while a modal dialog is open, the list is not read again even though a
            // change is known.
            QCOMPARE(listedIds(main).size(), 6);
            dialog.close();
            QTRY_VERIFY(!QApplication::activeModalWidget());
            // With the dialog gone, a check reads the list again and the other station's ticket 7
            // is on top.
            main.checkForChanges();
            QTRY_COMPARE(listedIds(main).first(), 7);
            // Its own saves move nothing: the list was read again only for the other's.
            const QList<int> before = listedIds(main);
            // A change made over the test's own connection, to the settings table; the whole list
            // must stay as it was.
            exec(u"UPDATE tblseting SET CompanyName = 'x'"_s);
            main.checkForChanges();
            QCOMPARE(listedIds(main), before);
        }
        // Removed only after the block, so no handle to the connection remains.
        QSqlDatabase::removeDatabase(u"other station"_s);
        // And by itself, on the window's own timer.
        saveElsewhere(14030202, 8888888);
        // No checkForChanges call here: the window's own timer must bring ticket 8 within five
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(listedIds(main).first(), 8, 5000);
        // A window made again on the same connection (another user's) hears too.
        FrmMain again(m_home->station(), m_user);
        saveElsewhere(14030203, 6666666);
        QTRY_COMPARE_WITH_TIMEOUT(listedIds(again).first(), 9, 5000);
        // Its connection closed and made again (a restore that did not go ahead): still heard.
        RecordSet::stopReading(Startup::businessConnection());
        Store::closeAll();
        again.checkForChanges();
        saveElsewhere(14030204, 5555555);
        QTRY_COMPARE_WITH_TIMEOUT(listedIds(again).first(), 10, 5000);
    }

    // Who seals the books shows beside the weight; a station that cannot seal says so,
    // and an administrator is told at once why nothing will be saved.
    void showsWhoSeals_data()
    {
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("told");
        // The words an administrator should see when no key seals: the SealLostText message filled
        // with the NoSealing reason.
        const QString lost = say(Texts::Station::SealLostText, Texts::Station::NoSealing.str()).words;
        // With the station's key, the label shows the own-key text and no seal message is shown.
        QTest::newRow("own key") << true << true << Texts::Station::SealedByOwnKey.str() << QStringList{};
        QTest::newRow("none, administrator") << false << true << Texts::Station::SealLost.str() << QStringList{lost};
        QTest::newRow("none, operator") << false << false << Texts::Station::SealLost.str() << QStringList{};
    }
    void showsWhoSeals()
    {
        QFETCH(bool, key);
        QFETCH(bool, admin);
        QFETCH(QString, shown);
        QFETCH(QStringList, told);
        // Clears the port path init set; the filter below keeps only seal messages in any case.
        SerialSettings::portSetting(1).setValue(QString());
        // The installation key is saved and put back by the guard even on failure; rows without a
        // key run with an empty one.
        const QByteArray held = Seal::installationKey();
        const auto restore = qScopeGuard([&] { Seal::setInstallationKey(held); });
        if (!key)
            Seal::setInstallationKey({});
        m_user.IsAdmin = admin;
        FrmMain main(m_home->station(), m_user);
        QCOMPARE(child<QLabel>(main, "Lbl_SealState")->text(), shown);
        QStringList texts;
        // Keeps only messages containing the part of SealLost before its first colon, so the
        // serial error and other messages do not count.
        for (const auto &message : std::as_const(m_messages->shown)) {
            if (message.text.contains(Texts::Station::SealLost.str().section(u':', 0, 0)))
                texts << message.text;
        }
        // An administrator without a key gets exactly one such message; an operator gets none.
        QCOMPARE(texts, told);
    }

    void loadsNewestFirstAndReportsThePort()
    {
        // Gives ticket 6 a letter, so the top row shows a letter in the plate and the next row
        // shows the dash.
        exec(u"UPDATE tblMain SET Khodroharf = 'ب' WHERE id = 6"_s);
        FrmMain main(m_home->station(), m_user);
        QCOMPARE(listSql(main), fullList);
        QCOMPARE(listedIds(main), (QList<int>{6, 5, 4, 3, 2, 1}));
        // Exactly one message at opening, the critical serial port error under the Error title.
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), id(Texts::Main::Error));
        QCOMPARE(m_messages->shown.at(0).text.section(u'\n', 0, 0), serialPortMessage);
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Critical);
        // With no reading from the port, the weight button shows five zeros and the state shows no
        // connection.
        QCOMPARE(child<QPushButton>(main, "Btn_Weight")->text(), u"00000"_s);
        QCOMPARE(child<QLabel>(main, "Lbl_ScaleState")->text(), Texts::Widgets::ScaleNoConnection.str());

        // Captions, in order, with the weights as "#,##0" and the plate as on the
        // vehicle, its letter in its place (a ticket without one shows "-").
        auto *grid = child<QTableView>(main, "Dtg_Main");
        const QStringList captions{Texts::Main::ColumnSerial.str(),      Texts::Main::ColumnDate.str(),
                                   Texts::Main::ColumnPlate.str(),       Texts::Main::ColumnCustomer.str(),
                                   Texts::Main::ColumnGoods.str(),       Texts::Main::ColumnFirstWeight.str(),
                                   Texts::Main::ColumnSecondWeight.str(), Texts::Main::ColumnNet.str()};
        for (int c = 0; c < captions.size(); ++c)
            QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), captions.at(c));
        // Reads a cell the way the grid draws it, through that column's delegate, on row 0, which
        // is ticket 6.
        auto shown = [grid](int column) {
            const QModelIndex index = grid->model()->index(0, column);
            auto *delegate = qobject_cast<QStyledItemDelegate *>(grid->itemDelegateForIndex(index));
            return delegate->displayText(index.data(), QLocale());
        };
        QCOMPARE(shown(1), u"1403/01/07"_s);
        const auto plate = [grid](int row) {
            const QModelIndex index = grid->model()->index(row, 2);
            // Bidi marks are stripped, so the comparison sees only the plate's characters; if the
            // column has no PlateDelegate, the empty string fails the check.
            auto *delegate = dynamic_cast<PlateDelegate *>(grid->itemDelegateForIndex(index));
            return delegate ? withoutBidiMarks(delegate->text(index)) : QString();
        };
        // The digits 7654321 group as 76, 543 and 21, with the letter after the first two; ticket
        // 5 has no letter and shows a dash in that place.
        QCOMPARE(plate(0), u"76 ب 543 - 21"_s);
        QCOMPARE(plate(1), u"12 - 345 - 67"_s);
        QCOMPARE(shown(3), u"شرکت الف"_s);
        QCOMPARE(shown(5), u"38,240"_s);
        // The net weight is 38240 − 14250 = 23990, drawn with a thousands separator.
        QCOMPARE(shown(7), u"23,990"_s);
    }

    // Tickets a check at opening found fault with are red, with the findings as
    // their tooltip; the marks follow the ticket whatever the list shows.
    void ticketsWithAFindingAreMarked()
    {
        // Ticket 7 is saved through the program's own RecordSet, with its first weight, date and
        // time, so the opening check finds nothing wrong with it.
        RecordSet ticket;
        QVERIFY(ticket.open(Startup::businessConnection(), SqlText("select * from tblMain")));
        ticket.addNew();
        QVERIFY(ticket.setValue(u"Firstw", 20000) && ticket.setValue(u"Datefw", u"1403/01/08"_s)
                && ticket.setValue(u"Timefw", u"09:00:00"_s));
        QVERIFY2(ticket.update(), qPrintable(ticket.errorString()));

        FrmMain main(m_home->station(), m_user);
        // The evidence check runs after the window opens; the marks are read only once it has
        // finished.
        QTRY_VERIFY(!main.isCheckingEvidence());
        auto *grid = child<QTableView>(main, "Dtg_Main");
        // One line per row: the id, red or plain by the first cell's background, "(part)" if the
        // last cell disagrees, and the tooltip as plain text.
        auto marks = [grid] {
            QStringList rows;
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                const QModelIndex first = grid->model()->index(row, 0);
                const QModelIndex last = grid->model()->index(row, grid->model()->columnCount() - 1);
                const bool red = first.data(Qt::BackgroundRole).isValid();
                const bool wholeRow = last.data(Qt::BackgroundRole).isValid() == red;
                rows.append(first.data().toString() + u' ' + (red ? u"red"_s : u"plain"_s)
                            + (wholeRow ? u""_s : u"(part)"_s) + u' ' + tipText(first));
            }
            return rows;
        };
        // The fixture's tickets were written behind the program, after the log began.
        const QString unlogged = u"قبض %1: توزين اول با وزن 38240 در دفتر توزين نيست\nقبض %1: توزين دوم با وزن 14250 در دفتر توزين نيست"_s;
        // Newest first: ticket 7 plain with no tooltip, then tickets 6 to 1, each red with two
        // findings.
        QStringList expected{u"7 plain "_s};
        for (int id = 6; id >= 1; --id)
            expected.append(u"%1 red "_s.arg(id) + unlogged.arg(id));
        QCOMPARE(marks(), expected);

        // On the search tab, serial 3 leaves only ticket 3, still red with its own findings;
        // serial 7 leaves ticket 7 plain. The marks follow the id, not the row.
        child<QTabWidget>(main, "Tab_Main")->setCurrentIndex(1);
        child<QLineEdit>(main, "Txt_serial")->setText(u"3"_s);
        QCOMPARE(marks(), QStringList{u"3 red "_s + unlogged.arg(3)});
        child<QLineEdit>(main, "Txt_serial")->setText(u"7"_s);
        QCOMPARE(marks(), QStringList{u"7 plain "_s});
    }


    // Beside the weight, what it is worth, in a word and a colour; the first key
    // after the window opens starts a ticket.
    void showsTheScaleState()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        // Waits for the window to be active, so the focus check means something: Btn_New holds
        // focus, so the first key starts a ticket.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(QApplication::focusWidget(), child<QToolButton>(main, "Btn_New"));
        auto *weight = child<QPushButton>(main, "Btn_Weight");
        auto *state = child<QLabel>(main, "Lbl_ScaleState");
        QString lastStyle = state->styleSheet();
        // Waits for the number and the word, then demands a style sheet unlike the previous
        // state's, so each state has its own colour.
        const auto shows = [&](const QString &text, const QString &word) {
            QTRY_COMPARE(weight->text(), text);
            QTRY_COMPARE(state->text(), word);
            QVERIFY2(state->styleSheet() != lastStyle, "each state has its own colour");
            lastStyle = state->styleSheet();
        };

        // Feeds the station's live weight with scripted readings.
        ScalePlayer scale(&m_home->station().liveWeight());
        scale.move(38240);
        // While moving, the readout may be caught at either reading; whichever is shown must come
        // with the moving word.
        QTRY_VERIFY(weight->text() == u"38240"_s || weight->text() == u"37740"_s);
        shows(weight->text(), Texts::Widgets::ScaleMoving.str());
        scale.stand(38240);
        shows(u"38240"_s, Texts::Widgets::ScaleStable.str());
        // With no data the weight falls back to five zeros; with data that cannot be read, it
        // shows the error word.
        scale.silent();
        shows(u"00000"_s, Texts::Widgets::ScaleNoConnection.str());
        scale.garble();
        shows(u"خطا"_s, Texts::Widgets::ScaleUnreadable.str());
    }
    void searchBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QList<int>>("ids");
        // Leading zeros are dropped, so 0003 becomes ID=3.
        QTest::newRow("serial") << u"Txt_serial"_s << u"0003"_s
                                << u"select * from QrMain  where ID=3   order  by  id desc  "_s << QList<int>{3};
        // No ticket 99: the filter still applies and the list is empty.
        QTest::newRow("serial, none") << u"Txt_serial"_s << u"99"_s
                                      << u"select * from QrMain  where ID=99   order  by  id desc  "_s << QList<int>{};
        // The leading zero goes and 1234567 matches tickets 5, 3 and 1.
        QTest::newRow("plate") << u"Txt_Pelak"_s << u"01234567"_s
                               << u"select * from QrMain  where Khodroid=1234567   order  by  id desc  "_s
                               << QList<int>{5, 3, 1};
        // Letters and the dash are swallowed, so 76a5-4321 becomes 7654321, tickets 6 and 2.
        QTest::newRow("plate, letters swallowed") << u"Txt_Pelak"_s << u"76a5-4321"_s
                                                  << u"select * from QrMain  where Khodroid=7654321   order  by  id desc  "_s
                                                  << QList<int>{6, 2};
        // The second customer name filters by Moshtariid=3 and gives tickets 4 and 2.
        QTest::newRow("customer") << u"DtaC_Moshtari"_s << u"شرکت ب"_s
                                  << u"select * from QrMain  where Moshtariid=3   order  by  id desc  "_s
                                  << QList<int>{4, 2};
        // An unknown name filters by id 0, which no ticket has.
        QTest::newRow("customer unknown") << u"DtaC_Moshtari"_s << u"ناشناس"_s
                                          << u"select * from QrMain  where Moshtariid=0   order  by  id desc  "_s
                                          << QList<int>{};
        QTest::newRow("goods") << u"DtaC_Kala"_s << u"سيمان"_s
                               << u"select * from QrMain  where Kalaid=3   order  by  id desc  "_s
                               << QList<int>{6, 4, 3};
        // Stored شرکت with the Persian kaf, سيمان with the Arabic yeh: the other forms find them.
        QTest::newRow("customer, Arabic kaf") << u"DtaC_Moshtari"_s << u"شركت ب"_s
                                              << u"select * from QrMain  where Moshtariid=3   order  by  id desc  "_s
                                              << QList<int>{4, 2};
        // Typed with the Persian yeh, the goods name still finds id 3.
        QTest::newRow("goods, Persian yeh") << u"DtaC_Kala"_s << u"سیمان"_s
                                            << u"select * from QrMain  where Kalaid=3   order  by  id desc  "_s
                                            << QList<int>{6, 4, 3};
    }

    void searchBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        FrmMain main(m_home->station(), m_user);
        main.show();
        // The search boxes filter only on the second tab.
        child<QTabWidget>(main, "Tab_Main")->setCurrentIndex(1);
        QWidget *target = main.findChild<QWidget *>(box);
        // Combo boxes get their edit text; line edits are typed key by key, as a user types.
        if (auto *list = qobject_cast<QComboBox *>(target)) {
            list->setEditText(typed);
        } else {
            QTest::keyClicks(target, typed);
        }
        QTEST(listSql(main), "sql");
        QTEST(listedIds(main), "ids");

        // Clearing the box shows every ticket again.
        if (auto *list = qobject_cast<QComboBox *>(target))
            list->setEditText(QString());
        else
            static_cast<QLineEdit *>(target)->clear();
        // With the box empty, the SQL returns to the unfiltered list.
        QCOMPARE(listSql(main), fullList);
        QCOMPARE(listedIds(main).size(), 6);
    }

    // Tickets 1, 3 and 5 share the digits 1234567 and differ by their letters.
    void plateFilterTakesTheLetter_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("no letter: every letter") << QString() << QList<int>{5, 3, 1};
        QTest::newRow("own letter") << u"ب"_s << QList<int>{1};
        QTest::newRow("other form of yeh") << u"ی"_s << QList<int>{5};
        // Blanks around the letter are ignored, so " ج" finds ticket 3.
        QTest::newRow("blanks around") << u" ج"_s << QList<int>{3};
        QTest::newRow("a letter no ticket has") << u"د"_s << QList<int>{};
        // A letter box holding a quote gives an empty list.
        QTest::newRow("no plate letter, quote") << u"x'"_s << QList<int>{};
    }

    void plateFilterTakesTheLetter()
    {
        QFETCH(QString, letter);
        // Tickets 1, 3 and 5 share the digits; ticket 5's letter is the Arabic yeh, so a Persian
        // yeh typed later must still find it.
        exec(u"UPDATE tblMain SET Khodroharf = 'ب' WHERE id = 1"_s);
        exec(u"UPDATE tblMain SET Khodroharf = 'ج' WHERE id = 3"_s);
        exec(u"UPDATE tblMain SET Khodroharf = 'ي' WHERE id = 5"_s);
        FrmMain main(m_home->station(), m_user);
        main.show();
        child<QTabWidget>(main, "Tab_Main")->setCurrentIndex(1);
        // The letter alone does not filter; all six tickets stay listed until digits are typed.
        child<QLineEdit>(main, "Txt_Pelak_harf")->setText(letter);
        QCOMPARE(listedIds(main).size(), 6);
        // The digits filter together with the letter; an empty letter keeps all three tickets.
        QTest::keyClicks(child<QLineEdit>(main, "Txt_Pelak"), u"1234567"_s);
        QTEST(listedIds(main), "ids");
    }

    // Under a Persian default locale every figure of the list stays in Latin digits,
    // the serial column too, once the start-up's choice is made.
    void latinDigitsUnderAPersianLocale()
    {
        // A Persian default locale, reset to C by the guard even when a check fails.
        QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
        auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        // The start-up's choice of Latin digits; without it, this locale would draw Persian
        // digits.
        AppLocale::useLatinDigits();
        FrmMain main(m_home->station(), m_user);
        main.show();
        child<QTabWidget>(main, "Tab_Main")->setCurrentIndex(1);
        auto *grid = child<QTableView>(main, "Dtg_Main");
        QStringList shown;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            const QModelIndex cell = grid->model()->index(0, c);
            // Columns without a delegate of their own use the grid's default one.
            QAbstractItemDelegate *delegate = grid->itemDelegateForColumn(c);
            if (!delegate)
                delegate = grid->itemDelegate();
            // Each cell of row 0 as drawn, in the grid's locale.
            shown.append(static_cast<QStyledItemDelegate *>(delegate)->displayText(cell.data(), grid->locale()));
        }
        // Row 0 is ticket 6; its serial must be a Latin 6.
        QCOMPARE(shown.first(), u"6"_s);
        // Matches Arabic-Indic and extended Arabic-Indic digits; none may appear in any column.
        static const QRegularExpression localDigits(u"[\u0660-\u0669\u06F0-\u06F9]"_s);
        QVERIFY2(!shown.join(u' ').contains(localDigits), qPrintable(shown.join(u" | "_s)));
    }

    // Qt's own file dialog lists the files' dates in the Shamsi calendar.
    void fileDialogsShowShamsiDates()
    {
        // The Shamsi dates must come from this call, made before the dialog exists.
        AppLocale::useShamsiFileDates();
        const QString folder = m_home->path() + u"/dialog"_s;
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + u"/Backup.BDB"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A fixed modification time, so the shown date can be compared exactly.
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 24), QTime(10, 20, 30)), QFileDevice::FileModificationTime));
        file.close();
        QFileDialog dialog(nullptr, Texts::Admin::RunRestore.str(), folder);
        // Qt's own widget dialog, so its tree view can be found and read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        auto *files = dialog.findChild<QTreeView *>(u"treeView"_s);
        QVERIFY(files);
        QString shown;
        // The dialog fills its model after it is shown, so this waits until the file appears and
        // reads column 3, the date.
        QVERIFY(QTest::qWaitFor([&] {
            for (int row = 0; row < files->model()->rowCount(files->rootIndex()); ++row) {
                const QModelIndex name = files->model()->index(row, 0, files->rootIndex());
                if (name.data().toString() == u"Backup.BDB"_s)
                    shown = name.siblingAtColumn(3).data().toString();
            }
            return !shown.isEmpty();
        }));
        // 24 March 2024, 10:20:30, shows as 1403/01/05 10:20, with the seconds dropped.
        QCOMPARE(shown, u"1403/01/05 10:20"_s);
        // 20 March 2025 is the last day of 1403, the 30th of month 12.
        QCOMPARE(AppLocale::fileTimeText(QDateTime(QDate(2025, 3, 20), QTime(23, 59))), u"1403/12/30 23:59"_s);
    }

    void dateTypedDigitByDigit()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        auto *date = child<QLineEdit>(main, "Mask_date");
        date->setFocus();
        // The mask is typed from its first position.
        date->setCursorPosition(0);
        const QString digits = u"14030106"_s;
        for (int i = 0; i < digits.size(); ++i) {
            QTest::keyClick(date, digits.at(i).toLatin1());
            // Until the eighth digit, the partial date does not filter.
            if (i < digits.size() - 1)
                QCOMPARE(listSql(main), fullList);
        }
        // The full date filters by tarikh and gives tickets 4 and 3.
        QCOMPARE(listSql(main), u"select * from QrMain  where tarikh=14030106   order  by  id desc  "_s);
        QCOMPARE(listedIds(main), (QList<int>{4, 3}));

        // Month 13 is no date: the whole list again.
        date->setText(u"1403/13/06"_s);
        QCOMPARE(listSql(main), fullList);
        date->setText(u"1403/12/30"_s); // 1403 is a leap year
        QCOMPARE(listSql(main), u"select * from QrMain  where tarikh=14031230   order  by  id desc  "_s);

        // Typed on a Persian layout, the same date.
        date->clear();
        date->setCursorPosition(0);
        // Persian digits arrive as key text with no key code, as a Persian layout sends them; the
        // mask stores them as Latin digits.
        for (const QChar digit : u"۱۴۰۳۰۱۰۶"_s)
            QTest::sendKeyEvent(QTest::Click, date, Qt::Key_unknown, QString(digit), Qt::NoModifier);
        QCOMPARE(date->text(), u"1403/01/06"_s);
        QCOMPARE(listedIds(main), (QList<int>{4, 3}));
    }

    void filtersReplaceEachOtherAndTabsReset()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        auto *tabs = child<QTabWidget>(main, "Tab_Main");
        tabs->setCurrentIndex(1);
        auto *customers = child<QComboBox>(main, "DtaC_Moshtari");
        // The first customer name filters by Moshtariid=2.
        customers->setEditText(u"شرکت الف"_s);
        QCOMPARE(listSql(main), u"select * from QrMain  where Moshtariid=2   order  by  id desc  "_s);
        QTest::keyClicks(child<QLineEdit>(main, "Txt_serial"), u"4"_s);
        // A serial replaces the customer filter rather than adding to it; the customer box keeps
        // its text.
        QCOMPARE(listSql(main), u"select * from QrMain  where ID=4   order  by  id desc  "_s);
        QCOMPARE(customers->currentText(), u"شرکت الف"_s);

        // Back on the first tab, the whole list returns, but the serial box keeps what was typed.
        tabs->setCurrentIndex(0);
        QCOMPARE(listSql(main), fullList);
        QCOMPARE(child<QLineEdit>(main, "Txt_serial")->text(), u"4"_s);
    }

    void deleteTicket()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        // Clears the opening messages, so the counts below are only the delete's.
        m_messages->shown.clear();
        auto *remove = child<QPushButton>(main, "Btn_deletrecord");
        child<QTabWidget>(main, "Tab_Main")->setCurrentIndex(1);
        child<QLineEdit>(main, "Txt_Pelak")->setText(u"1234567"_s);
        QCOMPARE(listedIds(main), (QList<int>{5, 3, 1}));
        // Row 1 of tickets 5, 3 and 1 is ticket 3.
        pick(main, 1);

        // Without the right, the click only shows a notice and asks nothing.
        remove->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), id(Texts::Main::NoDeleteRight));
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), id(Texts::Main::Notice));
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Information);

        // The right is the user's: one who has it logs in at the same window.
        User admin;
        admin.CurrentUserId = 1;
        // The delete right is set to 255 on the user who logs in through Btn_user; the Yes answers
        // the change-of-user question.
        admin.CanDeleteRecords = 255;
        main.askForUser = [&](QWidget *) { return std::optional<User>(admin); };
        m_messages->answers = {Messages::Answer::Yes};
        child<QToolButton>(main, "Btn_user")->click();
        m_messages->shown.clear();
        // The confirmation defaults to No, and answering No leaves all three tickets.
        m_messages->answers = {Messages::Answer::No};
        remove->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), id(Texts::Main::ConfirmDelete));
        QCOMPARE(m_messages->shown.at(0).buttons, Messages::Buttons::YesNo);
        QCOMPARE(m_messages->shown.at(0).defaultAnswer, Messages::Answer::No);
        QCOMPARE(listedIds(main), (QList<int>{5, 3, 1}));

        m_messages->answers = {Messages::Answer::Yes};
        remove->click();
        // Two messages since the clear: the confirmation answered No and the one answered Yes.
        QCOMPARE(m_messages->shown.size(), 2);
        // Only the chosen ticket goes, and the plate filter stays.
        QCOMPARE(listSql(main), u"select * from QrMain  where Khodroid=1234567   order  by  id desc  "_s);
        QCOMPARE(listedIds(main), (QList<int>{5, 1}));

        // An empty list: nothing to ask.
        child<QLineEdit>(main, "Txt_Pelak")->setText(u"1"_s);
        remove->click();
        QCOMPARE(m_messages->shown.size(), 2);
    }

    // A list far longer than the rows it holds: the end keys reach either end, the
    // chosen ticket is the one opened, and a refresh after a save shows it.
    void longListHoldsAWindow()
    {
        // Adds 2000 tickets, 7 to 2006, dated 14030108, with plates 2000001 and up and first
        // weight k; together with the six fixture tickets that makes 2006 rows.
        exec(u"WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 2000) "
             "INSERT INTO tblMain (Tarikh, Khodroid, Firstw, Secendw) SELECT 14030108, 2000000 + k, k, 0 FROM n"_s);
        FrmMain main(m_home->station(), m_user);
        main.show();
        child<QTabWidget>(main, "Tab_Main")->setCurrentIndex(1);
        auto *grid = child<QTableView>(main, "Dtg_Main");
        QCOMPARE(grid->model()->rowCount(), 2006);
        // Ctrl+End reaches the last row, 2005, which is ticket 1, the oldest, with its fixture
        // date.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(main.Adodc2.position(), 2005);
        QCOMPARE(main.Adodc2.value(u"id").toInt(), 1);
        QCOMPARE(main.Adodc2.value(u"Tarikh").toInt(), 14030105);
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(main.Adodc2.value(u"id").toInt(), 2006);
        // Row 1000 from the top is ticket 2006 − 1000 = 1006.
        pick(main, 1000);
        QCOMPARE(main.Adodc2.value(u"id").toInt(), 1006);
        // The record set holds at most its window of pages plus one row, not all 2006.
        QVERIFY(main.Adodc2.heldRowCount() <= RecordSet::kWindowPages * RecordSet::kWindowPageRows + 1);

        int opened = -1;
        // The ticket form is replaced by one that records the id and saves a second weight of 900
        // on ticket 1006, as an edit would.
        main.openTicketForm = [&opened](QWidget *, std::optional<int32_t> ticketId) {
            opened = ticketId.value_or(0);
            exec(u"UPDATE tblMain SET Secendw = 900 WHERE id = 1006"_s);
        };
        child<QToolButton>(main, "Btn_View")->click();
        QCOMPARE(opened, 1006);
        // After the refresh the list is still 2006 rows, and row 1000, column 6 (the second
        // weight), shows the saved 900.
        main.refreshList();
        QCOMPARE(grid->model()->rowCount(), 2006);
        QCOMPARE(grid->model()->index(1000, 6).data().toInt(), 900);
    }

    void viewAndNewOpenTheTicketForm()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        m_messages->shown.clear();
        int opened = 0;
        std::optional<int32_t> ticket;
        main.openTicketForm = [&](QWidget *, std::optional<int32_t> ticketId) {
            ++opened;
            ticket = ticketId;
        };

        // Right after opening no ticket is chosen, so View shows the ChooseTicket notice and opens
        // nothing.
        child<QToolButton>(main, "Btn_View")->click();
        QCOMPARE(opened, 0);
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), id(Texts::Main::ChooseTicket));
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), id(Texts::Main::Notice));

        child<QTabWidget>(main, "Tab_Main")->setCurrentIndex(1);
        // Row 2 of 6, 5, 4 is ticket 4, the id passed to the form.
        pick(main, 2);
        child<QToolButton>(main, "Btn_View")->click();
        QCOMPARE(opened, 1);
        QCOMPARE(ticket, std::optional<int32_t>(4));

        // With serial 99 the list is empty, so View opens nothing.
        child<QLineEdit>(main, "Txt_serial")->setText(u"99"_s);
        child<QToolButton>(main, "Btn_View")->click();
        QCOMPARE(opened, 1);

        // New passes no id.
        child<QToolButton>(main, "Btn_New")->click();
        QCOMPARE(opened, 2);
        QCOMPARE(ticket, std::nullopt);
    }

    void changeUserAsksFirst()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        m_messages->shown.clear();
        int asked = 0;
        User other;
        other.CurrentUserId = 2;
        other.CurrentUserName = u"اپراتور"_s;
        std::optional<User> answer;
        // QCOMPARE returns with no value, so it sits in a lambda called at once inside this
        // function, which returns a value; the parent must be the main window.
        main.askForUser = [&](QWidget *parent) {
            ++asked;
            [&] { QCOMPARE(parent, &main); }();
            return answer;
        };
        // Answering No stops before the login is asked for.
        m_messages->answers = {Messages::Answer::No};
        child<QToolButton>(main, "Btn_user")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), id(Texts::Main::ConfirmChangeUser));
        QCOMPARE(m_messages->shown.at(0).defaultAnswer, Messages::Answer::No);
        QCOMPARE(asked, 0);

        // A login cancelled leaves the user who was working; a login made replaces them.
        m_messages->answers = {Messages::Answer::Yes};
        // A cancelled login, an empty optional, leaves user 0 in place.
        child<QToolButton>(main, "Btn_user")->click();
        QCOMPARE(asked, 1);
        QCOMPARE(main.user().CurrentUserId, 0);
        answer = other;
        m_messages->answers = {Messages::Answer::Yes};
        // A login made replaces the user and keeps the window open.
        child<QToolButton>(main, "Btn_user")->click();
        QCOMPARE(asked, 2);
        QCOMPARE(main.user().CurrentUserId, 2);
        QCOMPARE(main.user().CurrentUserName, u"اپراتور"_s);
        QVERIFY(main.isVisible());
    }

    // The exit button asks as the change of user does, No by default; the close
    // box ends at once.
    void exitAsksAndCloseEndsTheProgram()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        m_messages->shown.clear();
        m_messages->answers = {Messages::Answer::No};
        // No: nothing ends and the window stays; the question is Yes/No with No as the default.
        child<QToolButton>(main, "Btn_Exit")->click();
        QCOMPARE(m_ended, 0);
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), id(Texts::Main::ConfirmExit));
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), id(Texts::Main::Notice));
        QCOMPARE(m_messages->shown.at(0).buttons, Messages::Buttons::YesNo);
        QCOMPARE(m_messages->shown.at(0).defaultAnswer, Messages::Answer::No);
        QVERIFY(main.isVisible());

        m_messages->answers = {Messages::Answer::Yes};
        child<QToolButton>(main, "Btn_Exit")->click();
        QCOMPARE(m_ended, 1);
        // The close box ends the program without a question: the end count reaches 2 and no new
        // message appears.
        main.close();
        QCOMPARE(m_ended, 2);
        QCOMPARE(m_messages->shown.size(), 2);
    }

    void columnsFollowTheWindowWidth()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        auto *grid = child<QTableView>(main, "Dtg_Main");
        // Sizes are the window's outer width, frame included; a window filling a
        // 1024-pixel screen counts as 1032 pixels with its hidden borders.
        auto resizeOuter = [&main](int width, int height) {
            // Takes off the 8 hidden border pixels, then the frame margins, to reach the client
            // size that resize takes.
            width -= 8;
            height -= 8;
            main.resize(width - (main.frameGeometry().width() - main.width()),
                        height - (main.frameGeometry().height() - main.height()));
        };
        // At 1032 pixels the width box shows 1032 × 15 = 15480 twips, and each column is its base
        // twips divided by 15, rounded.
        resizeOuter(1032, 740);
        QCOMPARE(child<QLineEdit>(main, "WidthBox")->text(), u"15480"_s);
        for (int c = 0; c < 8; ++c)
            QCOMPARE(grid->columnWidth(c), int(std::lround(FrmMain::baseColumnTwips[c] / 15.0)));
        // At 1290 × 900 the boxes show 19350 and 13500 twips. 19350 / 15480 = 1.25, so column 3's
        // 3825 twips, 255 pixels, become 318.75, rounded to 319.
        resizeOuter(1290, 900);
        QCOMPARE(child<QLineEdit>(main, "WidthBox")->text(), u"19350"_s);
        QCOMPARE(child<QLineEdit>(main, "HeightBox")->text(), u"13500"_s);
        QCOMPARE(grid->columnWidth(3), int(std::lround(3825 / 15.0 * 1.25)));
        // Narrower again: the columns keep their widths.
        resizeOuter(1000, 700);
        QCOMPARE(grid->columnWidth(3), int(std::lround(3825 / 15.0 * 1.25)));
    }

    void narrowWidths_data()
    {
        QTest::addColumn<int>("twips");
        QTest::addColumn<bool>("narrow");
        // 2500 twips counts as minimized, not narrow; 2501 is narrow.
        QTest::newRow("minimized") << 2500 << false;
        QTest::newRow("just above minimized") << 2501 << true;
        // 800 pixels × 15 = 12000 twips.
        QTest::newRow("800 pixels") << 12000 << true;
        QTest::newRow("just below") << 15449 << true;
        // 15450 twips, 1030 pixels, is the first width that is not narrow.
        QTest::newRow("limit") << 15450 << false;
        QTest::newRow("1024 screen") << 15480 << false;
    }

    void narrowWidths()
    {
        QFETCH(int, twips);
        QTEST(FrmMain::isNarrow(twips), "narrow");
    }

    void narrowWindowWarnsOncePerVisit()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        // Starts wide and clears the messages, so only narrowing counts.
        main.resize(1100, 740);
        QApplication::processEvents();
        m_messages->shown.clear();
        // Four narrow sizes in a row give one warning, not four.
        for (int width : {1010, 990, 980, 970}) {
            main.resize(width, 700);
            QApplication::processEvents();
        }
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), id(Texts::Main::LowResolution));
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), id(Texts::Main::Error));
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Critical);
        // Widening ends the visit; narrowing again warns a second time.
        main.resize(1200, 700);
        QApplication::processEvents();
        main.resize(990, 700);
        QApplication::processEvents();
        QCOMPARE(m_messages->shown.size(), 2);
    }

    void ticketPrint_data()
    {
        QTest::addColumn<QString>("netW");
        QTest::addColumn<double>("net");
        QTest::addColumn<QString>("words");
        // Ticket 7 weighs 12000 − 2000 = 10000, read from the view's own net column.
        QTest::newRow("stored net weight") << QString() << 10000.0 << u"ده هزار"_s;
        // A row without a net weight still prints, as the words of 0.
        QTest::newRow("no value") << u"NULL"_s << 0.0 << u"صفر"_s;
        QTest::newRow("empty text") << u"''"_s << 0.0 << u"صفر"_s;
    }

    void ticketPrint()
    {
        QFETCH(QString, netW);
        // Ticket 7, the newest, which row 0 shows.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Firstw, Secendw, Compelet) VALUES (14030108, 1234567, 12000, 2000, 1)"_s);
        if (!netW.isEmpty()) {
            // Replaces the view with one whose NetW is NULL or empty text, for the rows that print
            // the words of 0.
            exec(u"DROP VIEW QrMain"_s);
            exec(u"CREATE VIEW QrMain AS SELECT id AS ID, Tarikh, Khodroid, %1 AS NetW FROM tblMain"_s.arg(netW));
        }
        int runs = 0;
        TicketPrintRequest atRun;
        // The waiting screen's runner records the request instead of running it.
        const auto previous = FrmWaiting::setRunner([&](QWidget *, const FrmWaiting::Request &request) {
            ++runs;
            atRun = std::get<TicketPrintRequest>(request);
        });
        FrmMain main(m_home->station(), m_user);
        main.show();
        m_messages->shown.clear();
        child<QTabWidget>(main, "Tab_Main")->setCurrentIndex(1);
        auto *print = child<QPushButton>(main, "Btn_ghabzPrint");
        QVERIFY(print->isEnabled());

        // Row 0 is ticket 7, with its net weight in the request.
        pick(main, 0);
        print->click();
        QCOMPARE(runs, 1);
        QCOMPARE(atRun.ticketId, 7);
        QTEST(atRun.netWeight, "net");
        // The printout selects that ticket and spells its weight.
        const ReportRequest printout = FrmGhabzPrint::request(m_home->station(), atRun);
        QCOMPARE(printout.selection, std::optional<QString>(u" {QrMain.ID} = 7"_s));
        QFETCH(QString, words);
        QCOMPARE(printout.formulaValues,
                 (QList<std::pair<QString, QString>>{{u"harf"_s, u"'"_s + words + u" کيلوگرم '"_s}}));

        // Row 1 is ticket 6.
        pick(main, 1);
        print->click();
        QCOMPARE(runs, 2);
        QCOMPARE(atRun.ticketId, 6);

        // An empty list: nothing at all.
        child<QLineEdit>(main, "Txt_serial")->setText(u"99"_s);
        QCOMPARE(listedIds(main), QList<int>{});
        print->click();
        QCOMPARE(runs, 2);
        QVERIFY(m_messages->shown.isEmpty());
        FrmWaiting::setRunner(previous);
    }

    void reportsButtonOpensTheReportScreen()
    {
        FrmMain main(m_home->station(), m_user);
        main.show();
        QString caption;
        // Queued before the click; it runs once events are processed while the report screen is
        // open, then reads the title of the active modal widget and closes it, so the click
        // returns.
        QTimer::singleShot(0, this, [&] {
            if (QWidget *screen = QApplication::activeModalWidget()) {
                caption = screen->windowTitle();
                screen->close();
            }
        });
        auto *reports = child<QToolButton>(main, "Btn_Print");
        QVERIFY(reports->isEnabled());
        reports->click();
        QCOMPARE(caption, Texts::Reports::ScreenTitle.str());
    }

    void helpAndAbout()
    {
        QList<QUrl> opened;
        // Records each opened URL and reports success, so no browser starts.
        const auto previous = Shell::setHandler([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        FrmHelp help;
        QCOMPARE(help.windowTitle(), Texts::Main::HelpTitle.str());
        // One click per page button, in the pages' own order.
        for (const FrmHelp::Page &page : FrmHelp::pages)
            child<QPushButton>(help, page.button)->click();
        QCOMPARE(opened.size(), 5);
        const QStringList files{u"Setting.htm"_s, u"NewGhabz.htm"_s, u"Define.htm"_s, u"Reports.htm"_s,
                                u"AddIndicator.htm"_s};
        // Each page opens its file from the home's Help folder, in the same order.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(opened.at(i).toLocalFile(), m_home->path() + u"/Help/"_s + files.at(i));

        // The address Btn_Web must open comes from this setting.
        FrmAbout::makerAddress.setValue(u"https://maker.example/fa"_s);
        // The about screen is given the station's sealing text; run from its own folder, it seals
        // with its own key.
        FrmAbout about(m_home->station().sealStanding().text);
        // A build run from its folder seals with a key its own account reads, and says so.
        QCOMPARE(child<QLabel>(about, "Lbl_Seal")->text(), Texts::Station::SealedByOwnKeyText.str());
        child<QPushButton>(about, "Btn_Web")->click();
        QCOMPARE(opened.last(), QUrl(u"https://maker.example/fa"_s));
        QVERIFY(child<QLabel>(about, "Lbl_Version")->text().contains(QString::fromLatin1(WEIGHBRIDGE_VERSION)));
        // The build an inspector copies from the screen is the one --version names.
        auto *identity = child<QLabel>(about, "Lbl_Identity");
        QCOMPARE(identity->text(), Identity::text());
        // The identity ends with twelve lowercase hex characters in parentheses and can be
        // selected with the mouse, so it can be copied.
        QVERIFY(QRegularExpression(u"\\([0-9a-f]{12}\\)$"_s).match(identity->text()).hasMatch());
        QVERIFY(identity->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        Shell::setHandler(previous);
    }

    // Where the system has nothing to open a page with (no xdg-open), the help says so
    // and where the page is, instead of doing nothing.
    void helpThatCannotOpenSaysWhere()
    {
        // A handler that always fails, as on a system with nothing to open pages; the guard
        // restores the previous one.
        const auto previous = Shell::setHandler([](const QUrl &) { return false; });
        const auto restore = qScopeGuard([&] { Shell::setHandler(previous); });
        FrmHelp help;
        // The fourth button opens Reports.htm, the path the message must end with.
        child<QPushButton>(help, "Btn_Help4")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        const QString text = m_messages->shown.first().text;
        // The message ends with a colon, a newline and the page's full path, and names xdg-open.
        QVERIFY2(text.endsWith(u":\n"_s + m_home->path() + u"/Help/Reports.htm"_s), qPrintable(text));
        QVERIFY(text.contains(u"xdg-open"_s));
    }

    // Every page the help screen opens shows its screens: each picture and each page it
    // links to is shipped beside it, so the installed help has no broken image or link.
    void helpPagesPicturesAndLinks()
    {
        // The help folder is found relative to the test sources; an empty result means it is not
        // there.
        const QString folder = QFINDTESTDATA("../../../resources/Help");
        QVERIFY2(!folder.isEmpty(), "resources/Help not found beside the tests");
        static const QRegularExpression image(u"<img\\b[^>]*>"_s);
        static const QRegularExpression source(u"\\bsrc=\"([^\"]+)\""_s);
        static const QRegularExpression alt(u"\\balt=\"[^\"]+\""_s);
        // Hrefs with # or : are skipped, so anchors and links with a scheme are not checked as
        // files.
        static const QRegularExpression link(u"\\bhref=\"([^\"#:]+)\""_s);
        for (const FrmHelp::Page &page : FrmHelp::pages) {
            const QString name = QString::fromLatin1(page.file);
            QFile file(folder + u'/' + name);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            const QString html = QString::fromUtf8(file.readAll());
            int pictures = 0;
            // Each picture must be a png under pictures/, must exist beside the page and must
            // carry a non-empty alt.
            for (const QRegularExpressionMatch &tag : image.globalMatch(html)) {
                const QString src = source.match(tag.captured()).captured(1);
                const QString where = name + u": "_s + tag.captured();
                QVERIFY2(src.startsWith(u"pictures/"_s) && src.endsWith(u".png"_s), qPrintable(where));
                QVERIFY2(QFileInfo(folder + u'/' + src).isFile(), qPrintable(where));
                QVERIFY2(alt.match(tag.captured()).hasMatch(), qPrintable(where));
                ++pictures;
            }
            // Every page must show at least one screen.
            QVERIFY2(pictures > 0, qPrintable(name + u" shows no screen"_s));
            for (const QRegularExpressionMatch &target : link.globalMatch(html))
                QVERIFY2(QFileInfo(folder + u'/' + target.captured(1)).isFile(),
                         qPrintable(name + u" links to "_s + target.captured(1)));
        }
    }
};

// Makes the QApplication and runs each private slot as a test; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(TstFrmMain)
#include "tst_frmmain.moc"
