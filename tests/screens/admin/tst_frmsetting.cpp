/*
 * Drives the administration settings dialog against a freshly prepared home and database, working
 * its tabs through named child widgets. Each check then looks at what reached the database,
 * weighbridge.ini, the audit trail or the recorded messages. Message boxes go to a
 * MessageRecorder, whose queued answers steer each confirmation. The program's end handler is
 * swapped for a counter, so a restore or a port save that ends the program is counted and the test
 * goes on. File choice, the indicator wizard and the audit dialog are reached through the screen's
 * hook members. init and cleanup rebuild and drop all of this around every test.
 */
#include "screens/admin/frmaudit.h"
#include "screens/admin/frmsetting.h"
#include "screens/admin/frmtestindicator.h"
#include "screens/admin/backupfiles.h"
#include "core/admin/passwordrecogniser.h"
#include "core/station/login.h"
#include "core/station/passwords.h"
#include "core/station/useraccounts.h"
#include "core/indicator/liveweight.h"
#include "core/indicator/scalesettings.h"
#include "core/indicator/serialsettings.h"
#include "core/indicator/stationsettings.h"
#include "screens/mainwindow/frmmain.h"
#include "screensupport.h"
#include "core/store/databasefile.h"
#include "core/store/journal.h"
#include "testsupport.h"
#include "core/texts/store.h"
#include "core/texts/station.h"
#include "core/texts/admin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Expected text of the refusal a user without restore rights sees; it is used as test data for the
// refused row of restoreIsRefused.
const QString noRight =
    Texts::Admin::NoRestoreRight.str();

// One row of a table as column → value (fixtures).
QVariantMap rowOf(const QString &connectionText, const QString &sql)
{
    // The error text from opening the connection is not inspected; a failed open shows up as a
    // failed exec and so as an empty map.
    QString error;
    QSqlQuery query(Store::database(connectionText, &error));
    QVariantMap values;
    if (!query.exec(sql) || !query.next())
        return values;
    // Named as the schema writes them, however the engine gives them back.
    static const QRegularExpression from(u"\\bfrom\\s+(\\w+)"_s, QRegularExpression::CaseInsensitiveOption);
    // Takes the first word after FROM. For SELECT * FROM tblkarbar WHERE karbarid = 3 that is
    // tblkarbar, which Schema::spelling needs to choose the column spellings.
    const QString table = from.match(sql).captured(1);
    // Only the first row is read, so callers either select by key or read a single-row table.
    for (int i = 0; i < query.record().count(); ++i)
        values.insert(Schema::spelling(table, query.record().fieldName(i)), query.value(i));
    return values;
}

// Runs a single-value query; -1 on a failed or empty result. No expected count here equals -1, so
// a broken query fails the comparison instead of passing as zero.
int countOf(const QString &sql)
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}

QVariantMap settingsRow()
{
    // tblseting holds the values every station shares; only its first row is read.
    return rowOf(Startup::businessConnection(), u"SELECT * FROM tblseting"_s);
}

// The port, line and profile columns of a station's row; empty when it has none.
QVariantMap stationRow(const QString &station = Journal::stationName())
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    // The name is bound rather than spliced into the SQL, so a station name with an apostrophe, as
    // one test uses, reaches the query intact.
    query.prepare(u"SELECT * FROM tblStation WHERE Station = ?"_s);
    query.addBindValue(station);
    QVariantMap values;
    if (!query.exec() || !query.next())
        return values;
    // id and Station are left out and the other columns are spelled as tblseting spells them, so
    // the keys line up with sharedPortValues() and the two maps compare key by key.
    for (int i = 0; i < query.record().count(); ++i) {
        const QString name = query.record().fieldName(i);
        if (name.compare(u"id"_s, Qt::CaseInsensitive) != 0 && name.compare(u"Station"_s, Qt::CaseInsensitive) != 0)
            values.insert(Schema::spelling(u"tblseting"_s, name), query.value(i));
    }
    return values;
}

// The settings row less the company's details: what a station starts from.
QVariantMap sharedPortValues()
{
    // Removing the Company columns and id leaves exactly the keys a station's own row carries,
    // which portSaveWritesTheChosenColumns checks.
    QVariantMap values = settingsRow();
    // keys() returns a copy of the key list, so removing entries from the map inside the loop does
    // not disturb the iteration.
    for (const QString &name : values.keys()) {
        if (name.startsWith(u"Company"_s, Qt::CaseInsensitive) || name.compare(u"id"_s, Qt::CaseInsensitive) == 0)
            values.remove(name);
    }
    return values;
}

// A ticket weighed twice, written as the ticket form writes it.
void writeTicket(int plate, int first, int second)
{
    // The RecordSet is opened on the table only to append one row through it. A QVERIFY here
    // returns from this helper alone, so the caller carries on after a failure that QtTest has
    // already recorded.
    RecordSet ticket;
    QVERIFY(ticket.open(Startup::businessConnection(), SqlText("select * from tblMain")));
    ticket.addNew();
    const QVariantMap values{{u"Tarikh"_s, 14030501}, {u"Khodroid"_s, plate},         {u"Firstw"_s, first},
                             {u"Datefw"_s, u"1403/05/01"_s}, {u"Timefw"_s, u"10:00:00"_s}, {u"Secendw"_s, second},
                             {u"Datesw"_s, u"1403/05/01"_s}, {u"Timesw"_s, u"10:20:00"_s}, {u"Compelet"_s, 1}};
    // Each column is set by name; a setValue the RecordSet refuses fails the test at that column.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        QVERIFY(ticket.setValue(it.key(), it.value()));
    QVERIFY2(ticket.update(), qPrintable(ticket.errorString()));
}

// The texts of a list widget's items, top to bottom.
QStringList listed(QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

// Display texts of one column of the users grid, in model order. pickUser finds rows by this
// order, so it must match what the grid shows.
QStringList gridColumn(FrmSetting &screen, int column)
{
    auto *grid = child<QTableView>(screen, "DataGrid1");
    QStringList texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts.append(grid->model()->index(row, column).data().toString());
    return texts;
}

} // namespace

// Per-test state: the home that init prepares and cleanup drops, the message recorder, the count
// of program ends, and the two account keys addOfficeUsers creates.
class TstFrmSetting : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Replaces real message boxes: tests read shown afterwards and fill answers before any action
    // that asks a question.
    std::unique_ptr<MessageRecorder> m_messages;
    // The end handler in force before init; cleanup puts it back so one test's counter does not
    // outlive that test.
    std::function<void()> m_previousEnd;
    // How many times the program was asked to end. A restore that went through and each port save
    // raise it by one.
    int m_ended = 0;
    // Keys of the administrator and operator accounts made in init; tests turn them into users
    // with userOf.
    int m_admin = 0;
    int m_operator = 0;
    // The session user each screen is opened for. init makes it the administrator, and a test
    // switches it before building the screen.
    User m_user;

    // As a login of that account does.
    static QPushButton *button(FrmSetting &screen, const char *name) { return child<QPushButton>(screen, name); }

    static void pickUser(FrmSetting &screen, const QString &name)
    {
        // Picks the row whose first column equals the name and makes it current; that is what
        // loads the account into the user and pass boxes the tests read next. A name not in the
        // grid fails the test.
        auto *grid = child<QTableView>(screen, "DataGrid1");
        const int row = gridColumn(screen, 0).indexOf(name);
        QVERIFY(row >= 0);
        grid->setCurrentIndex(grid->model()->index(row, 0));
    }

    // The user a login by that name and password makes; an empty one when the
    // password is refused.
    static User loggedIn(const QString &name, const QString &password)
    {
        QString error;
        QSqlQuery key(Store::database(Startup::businessConnection(), &error));
        // The key is looked up by the bound name first, and the full row is then opened by that
        // key, because Login::passwordMatches and User::fromRow both take a RecordSet row.
        key.prepare(u"SELECT karbarid FROM tblkarbar WHERE karbarname = ?"_s);
        key.addBindValue(name);
        RecordSet row;
        if (!key.exec() || !key.next()
            || !row.open(Startup::businessConnection(),
                         SqlText("select * from tblkarbar where karbarid=", key.value(0).toLongLong()))
            || !row.hasCurrent() || !Login::passwordMatches(password, row))
            return {};
        return User::fromRow(row);
    }

    // The station a program started now would be, under the name weighbridge.ini gives.
    static std::unique_ptr<Station> stationAsStarted()
    {
        // A failed load is only warned about, and the station is still returned, so the screen is
        // built from whatever loaded.
        std::unique_ptr<Station> station = Station::fromSettings();
        if (const auto loaded = station->load(); !loaded)
            qWarning("Station: %s", qPrintable(loaded.failure().text));
        return station;
    }

    static void checkUserState(FrmSetting &screen, FrmSetting::UserState state)
    {
        // In Browsing the grid, add and Edit are usable while Save, both text boxes and the three
        // permission boxes are not; Adding and Editing invert every one of these, so a single flag
        // checks the whole panel.
        const bool browsing = state == FrmSetting::UserState::Browsing;
        QCOMPARE(screen.userState(), state);
        QCOMPARE(child<QTableView>(screen, "DataGrid1")->isEnabled(), browsing);
        QCOMPARE(button(screen, "add")->isEnabled(), browsing);
        QCOMPARE(button(screen, "Edit")->isEnabled(), browsing);
        QCOMPARE(button(screen, "Save")->isEnabled(), !browsing);
        for (const char *box : {"user", "pass"})
            QCOMPARE(child<QLineEdit>(screen, box)->isEnabled(), !browsing);
        for (const char *check : {"Check1", "Check2", "Check3"})
            QCOMPARE(child<QCheckBox>(screen, check)->isEnabled(), !browsing);
    }

private Q_SLOTS:
    void init()
    {
        // A fresh home for every test, so rows added by one test never reach the next.
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        // Every test starts with these two accounts only, and the counts of 2 and 3 in the user
        // tests depend on it.
        const OfficeUsers users = addOfficeUsers();
        QVERIFY(users.ok());
        m_admin = users.admin;
        m_operator = users.op;
        m_messages = std::make_unique<MessageRecorder>();
        m_ended = 0;
        // The counter replaces the real end, so a restore or port save that would end the program
        // leaves the test running and is counted instead.
        m_previousEnd = Program::setEndHandler([this] { ++m_ended; });
        // Screens open as the administrator unless a test switches m_user first.
        m_user = userOf(m_admin);
    }

    // What a restore kept of the data it replaced: files beside the data, or on a
    // server databases beside the live one.
    QStringList keptCopies()
    {
        // Without a server the kept copies are files named db-* in the home's Data folder; on a
        // server they are databases named after the live one with _old_ following.
        if (!onServer())
            return QDir(m_home->path() + u"/Data"_s).entryList({u"db-*"_s});
        QString error;
        QSqlQuery query(Store::database(Startup::businessConnection(), &error));
        QStringList names;
        // In LIKE the backslashes make each underscore literal instead of a match for any one
        // character. A failed query yields an empty list.
        if (query.exec(u"SELECT datname FROM pg_database WHERE datname LIKE '%1\\_old\\_%'"_s.arg(m_home->databaseName()))) {
            while (query.next())
                names.append(query.value(0).toString());
        }
        return names;
    }

    // A backup as the engine writes one: a database file, or a server's archive.
    static bool isBackup(const QString &file)
    {
        // A file backup must pass the business-database check. A server backup must begin with the
        // five bytes PGDMP, the signature of a PostgreSQL custom-format dump.
        if (!onServer())
            return DatabaseFile::check(file, Schema::Kind::Business).ok();
        QFile archive(file);
        return archive.open(QIODevice::ReadOnly) && archive.read(5) == "PGDMP";
    }

    void cleanup()
    {
        // Undoes init: the earlier end handler comes back first, then the recorder and lastly the
        // home with its database are dropped.
        Program::setEndHandler(m_previousEnd);
        m_messages.reset();
        m_home.reset();
    }

    // Runs the tab check once as the administrator and once as the operator.
    void tabsFollowTheAdministratorFlag_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("administrator") << true;
        QTest::newRow("ordinary user") << false;
    }

    void tabsFollowTheAdministratorFlag()
    {
        QFETCH(bool, admin);
        m_user = userOf(admin ? m_admin : m_operator);
        // Only the account differs between the two rows; station and home are the same.
        FrmSetting screen(m_home->station(), m_user);
        auto *tabs = child<QTabWidget>(screen, "XTab1");
        const QStringList captions{Texts::Admin::PasswordTab.str(), Texts::Admin::DatabaseTab.str(),
                                   Texts::Admin::PortTab.str(), Texts::Admin::UsersTab.str(),
                                   Texts::Admin::CompanyTab.str(), Texts::Admin::EvidenceTab.str()};
        QCOMPARE(tabs->count(), 6);
        // Tabs 0 and 1 are open to everyone and tabs 2 to 5 only to an administrator, so for the
        // operator four of the six are disabled.
        for (int tab = 0; tab < 6; ++tab) {
            QCOMPARE(tabs->tabText(tab), captions.at(tab));
            QCOMPARE(tabs->isTabEnabled(tab), tab < 2 || admin);
        }
        QCOMPARE(child<QLabel>(screen, "Lbl_karbar")->text(), m_user.CurrentUserName);
        // Label14 shows the line settings as baud,parity,data bits,stop bits; a fresh home reads
        // 9600,n,8,1.
        QCOMPARE(child<QLabel>(screen, "Label14")->text(), u"9600,n,8,1"_s);
        QCOMPARE(child<QComboBox>(screen, "DataCombo1")->currentText(), Texts::Admin::IndicatorWord.str());
        QVERIFY(m_messages->shown.isEmpty());
        // The port tab's captions and the users grid's headers are Persian words, not
        // column names.
        static const QRegularExpression latin(u"[A-Za-z_]"_s);
        for (const char *label : {"Label9", "Label10", "Label11", "Label12", "Label13"})
            QVERIFY2(!child<QLabel>(screen, label)->text().contains(latin), label);
        // Column 0 of the users grid holds the name and column 1 the administrator mark.
        const QAbstractItemModel *users = child<QTableView>(screen, "DataGrid1")->model();
        QCOMPARE(users->headerData(0, Qt::Horizontal).toString(), Texts::Admin::UserColumn.str());
        QCOMPARE(users->headerData(1, Qt::Horizontal).toString(), Texts::Admin::AdminColumn.str());
    }

    void loadFailureIsReportedAndKeepsWhatLoaded()
    {
        m_user = userOf(m_operator);
        QString error;
        // Dropping the profiles table in the indicators database makes one part of the load fail,
        // while the users table in the business database still reads.
        QSqlQuery query(Store::database(Startup::indicatorsConnection(), &error));
        QVERIFY(query.exec(u"DROP TABLE TblIndicators"_s));
        FrmSetting screen(m_home->station(), m_user);
        // One notice for the failure; the users grid and the line label then show that the rest
        // still loaded.
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Notice.id));
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::LoadFailed.id));
        QCOMPARE(gridColumn(screen, 0), (QStringList{u"مدير"_s, u"اپراتور"_s}));
        QCOMPARE(child<QLabel>(screen, "Label14")->text(), u"9600,n,8,1"_s);
        // The tab rule holds whatever failed.
        QVERIFY(!child<QTabWidget>(screen, "XTab1")->isTabEnabled(FrmSetting::usersTab));
    }

    // Every account, administrators too, each marked in words; never a password.
    void listShowsEveryAccountAndNoPassword()
    {
        // An administrator added by other means, after the screen's own ones.
        exec(u"INSERT INTO tblkarbar (karbarid, karbarname, password, admin) VALUES (9, 'ديگر', 'x', -1)"_s);
        // The last three flags give this account what Check2 and Check3 show but not Check1, as
        // the end of the test reads back.
        QVERIFY(UserAccounts::add(Startup::businessConnection(), {u"انباردار"_s, u"55"_s, false, false, true, true},
                                  Journal::programActor())
                    .ok());
        // The account inserted with admin -1 must be marked Yes like the screen's own
        // administrator.
        FrmSetting screen(m_home->station(), m_user);
        QMap<QString, QString> administrators;
        const QStringList names = gridColumn(screen, 0);
        const QStringList marks = gridColumn(screen, 1);
        // Names and marks are paired in a map, so the comparison does not depend on the grid's row
        // order.
        for (qsizetype row = 0; row < names.size(); ++row)
            administrators.insert(names.at(row), marks.at(row));
        QCOMPARE(administrators, (QMap<QString, QString>{{u"مدير"_s, Texts::Admin::Yes.str()},
                                                         {u"اپراتور"_s, Texts::Admin::No.str()},
                                                         {u"انباردار"_s, Texts::Admin::No.str()},
                                                         {u"ديگر"_s, Texts::Admin::Yes.str()}}));
        auto *model = child<QTableView>(screen, "DataGrid1")->model();
        // No header may be Password, and since $argon2 opens an Argon2 hash string, no cell in any
        // column may show a stored password.
        for (int column = 0; column < model->columnCount(); ++column) {
            QVERIFY(model->headerData(column, Qt::Horizontal).toString() != u"Password"_s);
            for (const QString &text : gridColumn(screen, column))
                QVERIFY(!text.contains(u"$argon2"_s));
        }
        auto *pass = child<QLineEdit>(screen, "pass");
        // For each account picked, the pass box is empty while browsing and stays empty after
        // Edit; Cancel returns to browsing before the next pick.
        for (const QString &name : {u"انباردار"_s, u"اپراتور"_s, u"ديگر"_s}) {
            pickUser(screen, name);
            QCOMPARE(child<QLineEdit>(screen, "user")->text(), name);
            QVERIFY(pass->text().isEmpty());
            button(screen, "Edit")->click();
            QVERIFY(pass->text().isEmpty());
            button(screen, "Cancel")->click();
        }
        // Check1, Check2 and Check3 show the account's three permission flags as they were added
        // above.
        pickUser(screen, u"انباردار"_s);
        QVERIFY(!child<QCheckBox>(screen, "Check1")->isChecked());
        QVERIFY(child<QCheckBox>(screen, "Check2")->isChecked());
        QVERIFY(child<QCheckBox>(screen, "Check3")->isChecked());
    }

    // An administrator has every permission: his row shows them all, not to be
    // taken away, while his name and password can be changed.
    void anAdministratorIsEditedWithEveryPermission()
    {
        FrmSetting screen(m_home->station(), m_user);
        pickUser(screen, u"مدير"_s);
        button(screen, "Edit")->click();
        QCOMPARE(screen.userState(), FrmSetting::UserState::Editing);
        // For an administrator in Editing, the three boxes are checked and locked, unlike the
        // enabled boxes checkUserState expects for an ordinary account.
        for (const char *name : {"Check1", "Check2", "Check3"}) {
            auto *check = child<QCheckBox>(screen, name);
            QVERIFY2(check->isChecked() && !check->isEnabled(), name);
        }
        QVERIFY(child<QLineEdit>(screen, "user")->isEnabled());
        child<QLineEdit>(screen, "user")->setText(u"مدير كل"_s);
        QTest::keyClicks(child<QLineEdit>(screen, "pass"), u"99"_s);
        button(screen, "Save")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // Read back by key, because the name has just changed.
        const auto row =
            rowOf(Startup::businessConnection(), u"SELECT * FROM tblkarbar WHERE karbarid = %1"_s.arg(m_admin));
        QCOMPARE(row.value(u"karbarname"_s).toString(), u"مدير كل"_s);
        // Renaming keeps the account an administrator, and the new password 99 is the one that now
        // matches.
        QVERIFY(row.value(u"admin"_s).toInt() != 0);
        QVERIFY(Passwords::matches(u"99"_s, row.value(u"password"_s).toString()));
        // A new account after it is an ordinary one again, its boxes free.
        button(screen, "add")->click();
        for (const char *name : {"Check1", "Check2", "Check3"}) {
            auto *check = child<QCheckBox>(screen, name);
            QVERIFY2(!check->isChecked() && check->isEnabled(), name);
        }
    }

    // adding chooses between add and Edit on the operator, and accepted says whether Save writes.
    // A new account needs both texts, while an edited one needs only the name, an empty password
    // keeping the stored one.
    void savingNeedsTheTexts_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("new, no password") << true << u"تازه"_s << QString() << false;
        QTest::newRow("new, no name") << true << QString() << u"12"_s << false;
        QTest::newRow("new, both") << true << u"تازه"_s << u"12"_s << true;
        QTest::newRow("edit, no name") << false << QString() << u"12"_s << false;
        QTest::newRow("edit, password kept") << false << u"تازه"_s << QString() << true;
        QTest::newRow("edit, new password") << false << u"تازه"_s << u"0012"_s << true;
    }

    void savingNeedsTheTexts()
    {
        QFETCH(bool, adding);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        // The operator's stored password, read before the screen opens, for the case that must
        // keep it.
        const auto storedBefore = rowOf(Startup::businessConnection(),
                                        u"SELECT password FROM tblkarbar WHERE karbarid = %1"_s.arg(m_operator));
        FrmSetting screen(m_home->station(), m_user);
        if (!adding)
            pickUser(screen, u"اپراتور"_s);
        button(screen, adding ? "add" : "Edit")->click();
        const auto editing = adding ? FrmSetting::UserState::Adding : FrmSetting::UserState::Editing;
        checkUserState(screen, editing);
        child<QLineEdit>(screen, "user")->setText(name);
        // A letter x is typed after the digits in every case, and every case expects it to leave
        // no trace: typed alone it counts as no password, and after digits the stored value still
        // matches the digits alone.
        QTest::keyClicks(child<QLineEdit>(screen, "pass"), password + u"x"_s);
        // Check3 is ticked in every case, so a saved row reads -1 in DeleteRecord.
        child<QCheckBox>(screen, "Check3")->setChecked(true);
        button(screen, "Save")->click();
        // A refusal keeps the panel in the same state with the typed name still shown, and writes
        // neither an account nor a delete permission.
        if (!accepted) {
            QCOMPARE(m_messages->shown.size(), 1);
            QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Error.id));
            QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::UserFieldsMissing.id));
            QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Critical);
            checkUserState(screen, editing);
            QCOMPARE(child<QLineEdit>(screen, "user")->text(), name);
            QCOMPARE(countOf(u"SELECT count(*) FROM tblkarbar"_s), 2);
            QCOMPARE(countOf(u"SELECT count(*) FROM tblkarbar WHERE DeleteRecord <> 0"_s), 0);
            return;
        }
        QVERIFY(m_messages->shown.isEmpty());
        checkUserState(screen, FrmSetting::UserState::Browsing);
        // Three accounts after an add, still two after an edit of the operator.
        QCOMPARE(countOf(u"SELECT count(*) FROM tblkarbar"_s), adding ? 3 : 2);
        const auto row = rowOf(Startup::businessConnection(),
                               u"SELECT * FROM tblkarbar WHERE karbarname = '%1'"_s.arg(name));
        QCOMPARE(row.value(u"admin"_s).toInt(), 0);
        QCOMPARE(row.value(u"DeleteRecord"_s).toInt(), -1);
        // The edited account keeps the permission its row showed.
        QCOMPARE(row.value(u"EnterWeight"_s).toInt(), adding ? 0 : -1);
        if (password.isEmpty())
            QCOMPARE(row.value(u"password"_s), storedBefore.value(u"password"_s));
        else
            QVERIFY(Passwords::matches(password, row.value(u"password"_s).toString()));
        // The saved row is the one shown, without its password.
        QCOMPARE(child<QLineEdit>(screen, "user")->text(), name);
        QVERIFY(child<QLineEdit>(screen, "pass")->text().isEmpty());
        QVERIFY(gridColumn(screen, 0).contains(name));
    }

    void cancelWritesNothing()
    {
        // The new account is dropped by Cancel, and so is the rename of the operator below.
        FrmSetting screen(m_home->station(), m_user);
        button(screen, "add")->click();
        child<QLineEdit>(screen, "user")->setText(u"تازه"_s);
        child<QLineEdit>(screen, "pass")->setText(u"5"_s);
        button(screen, "Cancel")->click();
        checkUserState(screen, FrmSetting::UserState::Browsing);
        pickUser(screen, u"اپراتور"_s);
        button(screen, "Edit")->click();
        child<QLineEdit>(screen, "user")->setText(u"عوض"_s);
        button(screen, "Cancel")->click();
        // Neither change reaches the grid or the table. After the last Cancel the boxes show the
        // first listed account rather than the one that was picked.
        QCOMPARE(gridColumn(screen, 0), (QStringList{u"مدير"_s, u"اپراتور"_s}));
        QCOMPARE(countOf(u"SELECT count(*) FROM tblkarbar"_s), 2);
        QCOMPARE(child<QLineEdit>(screen, "user")->text(), u"مدير"_s);
    }

    void editOnAnEmptyListDoesNothing()
    {
        // With the table empty there is no current row, so Edit has nothing to load and the state
        // stays Browsing.
        exec(u"DELETE FROM tblkarbar"_s);
        FrmSetting screen(m_home->station(), m_user);
        button(screen, "Edit")->click();
        checkUserState(screen, FrmSetting::UserState::Browsing);
    }

    void addingWithEveryNumberTakenSaysSo()
    {
        // Fills every key from 1 to 255 that is not already held, keeping the two existing
        // accounts. add must then report that no key is free and stay in Browsing.
        exec(u"INSERT INTO tblkarbar (karbarid, karbarname, password, admin) "
             "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 255) "
             "SELECT k, 'u' || k, 'x', 0 FROM n WHERE k NOT IN (SELECT karbarid FROM tblkarbar)"_s);
        FrmSetting screen(m_home->station(), m_user);
        button(screen, "add")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.at(0).text, UserAccounts::noFreeKeyText());
        checkUserState(screen, FrmSetting::UserState::Browsing);
    }

    void permissionsReachTheSessionAtTheNextLogin()
    {
        {
            // The screen lives only in this block, so the login below runs after it has been
            // destroyed.
            FrmSetting screen(m_home->station(), m_user);
            button(screen, "add")->click();
            child<QLineEdit>(screen, "user")->setText(u"باسکول دار"_s);
            // The password is stored from 0042 and the login below uses 42; it matches because the
            // value, not the text, is compared.
            child<QLineEdit>(screen, "pass")->setText(u"0042"_s);
            child<QCheckBox>(screen, "Check1")->setChecked(true);
            child<QCheckBox>(screen, "Check3")->setChecked(true);
            button(screen, "Save")->click();
            QVERIFY(m_messages->shown.isEmpty());
        }
        const User next = loggedIn(u"باسکول دار"_s, u"42"_s);
        QCOMPARE(next.CurrentUserName, u"باسکول دار"_s);
        QVERIFY(!next.IsAdmin);
        // Check1 and Check3 were ticked and Check2 was not, so enter weight and delete read 1 and
        // edit reads 0.
        QCOMPARE(int(next.CanEnterWeight), 1);
        QCOMPARE(int(next.CanEditRecords), 0);
        QCOMPARE(int(next.CanDeleteRecords), 1);
    }

    void aRenamedUserShowsOnTheMainListAfterClosing()
    {
        // A ticket recorded by the operator, so the main list shows his name through Adodc2 before
        // the rename.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Karbarid, Firstw, Secendw, Compelet) VALUES (14030105, 1234567, %1, 38240, 0, 0)"_s
                 .arg(m_operator));
        // Port 1 is pointed at a path that does not exist in the home before the main window is
        // built, as the other tests that build one also do.
        SerialSettings::portSetting(1).setValue(m_home->path() + u"/no-such-port"_s);
        FrmMain main(m_home->station(), userOf(m_admin));
        QCOMPARE(main.Adodc2.text(u"KarbarName"), u"اپراتور"_s);
        const qsizetype shownBefore = m_messages->shown.size();
        bool seen = false;
        // With zero delay the lambda runs once the settings dialog's modal loop is processing
        // events, so the dialog is already the active modal widget. If it is not, seen stays false
        // and the test fails.
        QTimer::singleShot(0, this, [&] {
            auto *screen = qobject_cast<FrmSetting *>(QApplication::activeModalWidget());
            seen = screen != nullptr;
            if (!screen)
                return;
            pickUser(*screen, u"اپراتور"_s);
            button(*screen, "Edit")->click();
            child<QLineEdit>(*screen, "user")->setText(u"اپراتور روز"_s);
            button(*screen, "Save")->click();
            button(*screen, "Btn_Exit")->click();
        });
        // click returns only after the dialog has closed, so the checks below see the state after
        // Btn_Exit.
        child<QToolButton>(main, "Btn_seting")->click();
        QVERIFY(seen);
        QCOMPARE(m_messages->shown.size(), shownBefore);
        // The main list's user name follows the rename once the dialog closes, and no message is
        // shown.
        QCOMPARE(main.Adodc2.text(u"KarbarName"), u"اپراتور روز"_s);
    }

    // The administrator's password is stored as 42. Leading zeros keep the same value and are
    // recognised, while 43 and 4 are other values.
    void currentPasswordIsRecognisedByValue_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("recognised");
        QTest::newRow("42") << u"42"_s << true;
        QTest::newRow("042") << u"042"_s << true;
        QTest::newRow("0042") << u"0042"_s << true;
        QTest::newRow("43") << u"43"_s << false;
        QTest::newRow("4") << u"4"_s << false;
    }

    void currentPasswordIsRecognisedByValue()
    {
        QFETCH(QString, typed);
        QFETCH(bool, recognised);
        FrmSetting screen(m_home->station(), m_user);
        // The recogniser is found as a child so that its count of checks can be read.
        auto *recogniser = screen.findChild<PasswordRecogniser *>();
        QVERIFY(recogniser);
        auto *newPass = child<QLineEdit>(screen, "Txt_NewPass");
        // The new-password box stays locked until the old password is recognised.
        QVERIFY(!newPass->isEnabled());
        QTest::keyClicks(child<QLineEdit>(screen, "Txt_OldPass"), typed);
        // QTRY waits for the check that runs once typing pauses. A refused value is given 500 ms
        // to show that the box stays locked.
        if (recognised) {
            QTRY_VERIFY(newPass->isEnabled());
            QVERIFY(button(screen, "Btn_NewPassSave")->isEnabled());
        } else {
            QTest::qWait(500);
            QVERIFY(!newPass->isEnabled());
        }
        // One check once the typing paused, not one per key.
        QCOMPARE(recogniser->checksRun(), 1);
    }

    void newPasswordIsStoredByValue()
    {
        FrmSetting screen(m_home->station(), m_user);
        QTest::keyClicks(child<QLineEdit>(screen, "Txt_OldPass"), u"42"_s);
        auto *newPass = child<QLineEdit>(screen, "Txt_NewPass");
        QTRY_VERIFY(newPass->isEnabled());
        // Saving with the new box empty is refused, and the stored hash still matches 42.
        button(screen, "Btn_NewPassSave")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.at(0).text,
                 Texts::Admin::NewPasswordMissing.str());
        const auto query = u"SELECT password FROM tblkarbar WHERE karbarid = %1"_s.arg(m_admin);
        QVERIFY(Passwords::matches(u"42"_s, rowOf(Startup::businessConnection(), query).value(u"password"_s).toString()));

        // 0077 is saved, and the stored Argon2 hash must then match 77 and no longer match 42.
        QTest::keyClicks(newPass, u"0077"_s);
        button(screen, "Btn_NewPassSave")->click();
        QCOMPARE(m_messages->shown.size(), 2);
        QCOMPARE(QByteArray(m_messages->shown.at(1).textId), QByteArray(Texts::Admin::Saved.id));
        const QString stored = rowOf(Startup::businessConnection(), query).value(u"password"_s).toString();
        QVERIFY(stored.startsWith(u"$argon2"_s));
        QVERIFY(Passwords::matches(u"77"_s, stored));
        QVERIFY(!Passwords::matches(u"42"_s, stored));
    }

    void failedPasswordSaveIsReported()
    {
        FrmSetting screen(m_home->station(), m_user);
        QTest::keyClicks(child<QLineEdit>(screen, "Txt_OldPass"), u"42"_s);
        QTRY_VERIFY(child<QLineEdit>(screen, "Txt_NewPass")->isEnabled());
        // The account vanished meanwhile: nothing can be stored.
        exec(u"DELETE FROM tblkarbar WHERE karbarid = %1"_s.arg(m_admin));
        // The new password is typed only after the account row is gone. Save must then show an
        // Error title, and whatever its text, not the Saved one.
        QTest::keyClicks(child<QLineEdit>(screen, "Txt_NewPass"), u"5"_s);
        button(screen, "Btn_NewPassSave")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Error.id));
        QVERIFY(QByteArray(m_messages->shown.at(0).textId) != QByteArray(Texts::Admin::Saved.id));
    }

    void companyDetailsAreSaved()
    {
        FrmSetting screen(m_home->station(), m_user);
        child<QLineEdit>(screen, "Text3")->setText(u"باسکول نمونه"_s);
        // Text4 is multi-line; the newline must reach CompanyDetail unchanged.
        child<QPlainTextEdit>(screen, "Text4")->setPlainText(u"خيابان اول\nتلفن 021"_s);
        button(screen, "Btn_InfoCoSave")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::Saved.id));
        QCOMPARE(settingsRow().value(u"CompanyName"_s).toString(), u"باسکول نمونه"_s);
        QCOMPARE(settingsRow().value(u"CompanyDetail"_s).toString(), u"خيابان اول\nتلفن 021"_s);
    }

    void backupMakesANewFileOnly()
    {
        // The target lies directly in the home; chooseFile supplies it, so the dialog's folder
        // plays no part.
        const QString target = m_home->path() + u"/copy.BDB"_s;
        {
            FrmSetting screen(m_home->station(), m_user);
            int asked = 0;
            // Answers the save question with the target and any other kind with nothing; asked
            // counts the calls, so a second question would show.
            screen.chooseFile = [&](QWidget *, FrmSetting::FileDialog kind) {
                ++asked;
                return kind == FrmSetting::FileDialog::SaveBackup ? target : QString();
            };
            screen.show();
            button(screen, "Cmd_RunBackup")->click();
            QCOMPARE(asked, 1);
            // It says where the backup went before the screen closes.
            QCOMPARE(m_messages->shown.size(), 1);
            QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Notice.id));
            QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Information);
            // U+202A and U+202C wrap the path in a left-to-right embedding, so the path keeps its
            // own order inside the right-to-left sentence.
            QCOMPARE(m_messages->shown.at(0).text, u"پشتيبان در \u202A"_s + target + u"\u202C ذخيره شد"_s);
            m_messages->shown.clear();
            // A successful backup accepts and hides the dialog, and leaves it enabled.
            QCOMPARE(screen.result(), int(QDialog::Accepted));
            QVERIFY(!screen.isVisible());
            QVERIFY(screen.isEnabled());
            QVERIFY(isBackup(target));
        }
        // The first backup's bytes, kept to prove that a second backup to the same name leaves
        // them untouched.
        const QByteArray before = [&] {
            QFile file(target);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The data changes, so an overwrite would change the file's bytes.
        exec(u"UPDATE tblseting SET CompanyName = 'پس از پشتيبان'"_s);

        FrmSetting again(m_home->station(), m_user);
        again.chooseFile = [&](QWidget *, FrmSetting::FileDialog) { return target; };
        again.show();
        button(again, "Cmd_RunBackup")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Warning.id));
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::SameName.id));
        QVERIFY(again.isVisible());
        QVERIFY(again.isEnabled());
        // The refusal comes before any work starts: no FrmLongJob child is made and the progress
        // bar stays hidden.
        QVERIFY(!again.findChild<QWidget *>(u"FrmLongJob"_s));
        QVERIFY(!child<QProgressBar>(again, "PBar")->isVisible());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);

        // No name chosen: nothing happens.
        again.chooseFile = [](QWidget *, FrmSetting::FileDialog) { return QString(); };
        // An empty choice cancels quietly: the message count stays at the one earlier warning and
        // the dialog stays open.
        button(again, "Cmd_RunBackup")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QVERIFY(again.isVisible());
    }

    // The first row opens the screen as the operator. The other two offer a text file with the
    // backup extension and the indicators database, both of which the restore must refuse.
    void restoreIsRefused_data()
    {
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no permission") << false << u"any.BDB"_s << noRight;
        QTest::newRow("text file") << true << u"notes.BDB"_s << QString();
        QTest::newRow("indicator database") << true << u"Data/Indicators.mdb"_s << QString();
    }

    void restoreIsRefused()
    {
        QFETCH(bool, permitted);
        QFETCH(QString, file);
        QFETCH(QString, message);
        if (!permitted)
            m_user = userOf(m_operator);
        QFile notes(m_home->path() + u"/notes.BDB"_s);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a database at all\n");
        notes.close();
        // A row in tblkala marks the live data, and it must survive every refusal.
        exec(u"INSERT INTO tblkala (kalaid, kalaname) VALUES (7, 'سيمان')"_s);

        FrmSetting screen(m_home->station(), m_user);
        int asked = 0;
        screen.chooseFile = [&](QWidget *, FrmSetting::FileDialog kind) {
            ++asked;
            // A path is given only for the open question; any other kind gets nothing.
            return kind == FrmSetting::FileDialog::OpenBackup ? m_home->path() + u'/' + file : QString();
        };
        screen.show();
        button(screen, "Cmd_RunRestore")->click();
        // Without permission the file is never asked for; with it, the file is asked for once.
        QCOMPARE(asked, permitted ? 1 : 0);
        if (!permitted) {
            QCOMPARE(m_messages->shown.size(), 1);
            QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Notice.id));
            QCOMPARE(m_messages->shown.at(0).text, message);
        } else {
            // With permission, the Yes/No question defaulting to No comes first and a critical
            // Error second, so the file is only checked after the question.
            QCOMPARE(m_messages->shown.size(), 2);
            QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::RestoreQuestion.id));
            QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Caution.id));
            QCOMPARE(m_messages->shown.at(0).buttons, Messages::Buttons::YesNo);
            QCOMPARE(m_messages->shown.at(0).defaultAnswer, Messages::Answer::No);
            QCOMPARE(QByteArray(m_messages->shown.at(1).titleId), QByteArray(Texts::Admin::Error.id));
            QCOMPARE(m_messages->shown.at(1).icon, Messages::Icon::Critical);
        }
        // No refusal ends the program or closes the screen, and keptCopies finds nothing set
        // aside.
        QCOMPARE(m_ended, 0);
        QVERIFY(screen.isVisible());
        QVERIFY(screen.isEnabled());
        // The live data is untouched and nothing was kept aside.
        QCOMPARE(countOf(u"SELECT count(*) FROM tblkala WHERE kalaname = 'سيمان'"_s), 1);
        QCOMPARE(countOf(u"SELECT count(*) FROM tblkarbar"_s), 2);
        QCOMPARE(keptCopies().size(), 0);
    }

    // A backup from before the weighing log would restart the log clean: an
    // administrator is asked again, anyone else is told only an administrator may.
    void restoreOfAFileFromBeforeTheLogAsks_data()
    {
        // yes answers the second question only; the first is always answered Yes.
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<bool>("yes");
        QTest::newRow("administrator says no") << true << false;
        QTest::newRow("administrator says yes") << true << true;
        QTest::newRow("editor without administration") << false << true;
    }

    void restoreOfAFileFromBeforeTheLogAsks()
    {
        QFETCH(bool, administrator);
        QFETCH(bool, yes);
        // On a server a backup is an archive, so a database file from before the log cannot be
        // offered there.
        if (onServer())
            QSKIP("a file from before the log is a database file");
        if (!administrator) {
            // An account that may edit records but is not an administrator; the line below checks
            // that the login gives exactly that.
            const auto editor = UserAccounts::add(Startup::businessConnection(),
                                                  {u"ويرايشگر"_s, u"31"_s, false, false, true, false},
                                                  Journal::programActor());
            QVERIFY(editor.ok());
            m_user = userOf(*editor);
            QVERIFY(m_user.CanEditRecords != 0 && !m_user.IsAdmin);
        }
        const QString old = m_home->path() + u"/old.BDB"_s;
        makePreLogFile(old);
        exec(u"INSERT INTO tblkala (kalaid, kalaname) VALUES (7, 'سيمان')"_s);

        // The first Yes gets past the ordinary restore question. The second answers the question
        // about a file without the log, which only an administrator is asked.
        m_messages->answers = {Messages::Answer::Yes, yes ? Messages::Answer::Yes : Messages::Answer::No};
        FrmSetting screen(m_home->station(), m_user);
        screen.chooseFile = [&](QWidget *, FrmSetting::FileDialog) { return old; };
        screen.show();
        button(screen, "Cmd_RunRestore")->click();
        // Only an administrator who says yes restores, giving three messages. Every other row
        // gives two: the first question, then either the second question or the administrator-only
        // notice.
        const bool restored = administrator && yes;
        QCOMPARE(m_messages->shown.size(), restored ? 3 : 2);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::RestoreQuestion.id));
        const Messages::Message &second = m_messages->shown.at(1);
        if (administrator) {
            QCOMPARE(QByteArray(second.textId), QByteArray(Texts::Admin::UnloggedRestoreQuestion.id));
            QCOMPARE(second.buttons, Messages::Buttons::YesNo);
            QCOMPARE(second.defaultAnswer, Messages::Answer::No);
        } else {
            QCOMPARE(QByteArray(second.textId), QByteArray(Texts::Admin::UnloggedRestoreAdminOnly.id));
            QCOMPARE(QByteArray(second.titleId), QByteArray(Texts::Admin::Notice.id));
        }
        // A restore ends the program once, replaces the live data so the marker row is gone, and
        // keeps one copy of what it replaced.
        QCOMPARE(m_ended, restored ? 1 : 0);
        QCOMPARE(countOf(u"SELECT count(*) FROM tblkala WHERE kalaname = 'سيمان'"_s), restored ? 0 : 1);
        QCOMPARE(keptCopies().size(), restored ? 1 : 0);
        // Refused or not, the restore is in the trail of the data now in place.
        QCOMPARE(countOf(u"SELECT count(*) FROM tblAudit WHERE Change = 'restore'"_s), 1);
        if (restored)
            QCOMPARE(QByteArray(m_messages->shown.at(2).titleId), QByteArray(Texts::Admin::Notice.id));
    }

    void restoreAnsweredNoClosesWithoutCopying()
    {
        const QString backup = m_home->path() + u"/old.BDB"_s;
        // The backup is taken before the marker row is added, so a restore would remove that row.
        QVERIFY(DatabaseFile::backup(Startup::businessConnection(), backup).ok());
        exec(u"INSERT INTO tblkala (kalaid, kalaname) VALUES (7, 'سيمان')"_s);
        // Only one answer is queued: No to the first question.
        m_messages->answers = {Messages::Answer::No};
        FrmSetting screen(m_home->station(), m_user);
        screen.chooseFile = [&](QWidget *, FrmSetting::FileDialog) { return backup; };
        screen.show();
        button(screen, "Cmd_RunRestore")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        // Answering No hides the dialog without copying anything or ending the program.
        QVERIFY(!screen.isVisible());
        QCOMPARE(countOf(u"SELECT count(*) FROM tblkala WHERE kalaname = 'سيمان'"_s), 1);
        QCOMPARE(m_ended, 0);
    }

    void goodRestoreIsFollowedByALoginOnTheRestoredData()
    {
        const QString db = Startup::businessConnection();
        // This account exists only in the backup, because it is deleted from the live data right
        // after the backup is taken.
        QVERIFY(UserAccounts::add(db, {u"قديمي"_s, u"31"_s, false, false, true, false}, Journal::programActor()).ok());
        const QString backup = m_home->path() + u"/old.BDB"_s;
        QVERIFY(DatabaseFile::backup(db, backup).ok());
        exec(u"DELETE FROM tblkarbar WHERE karbarname = 'قديمي'"_s);
        exec(u"INSERT INTO tblkala (kalaid, kalaname) VALUES (7, 'سيمان')"_s);

        FrmSetting screen(m_home->station(), m_user);
        screen.chooseFile = [&](QWidget *, FrmSetting::FileDialog) { return backup; };
        screen.show();
        button(screen, "Cmd_RunRestore")->click();
        // Two messages: the question, then a notice that names the kept copy.
        QCOMPARE(m_messages->shown.size(), 2);
        QCOMPARE(QByteArray(m_messages->shown.at(1).titleId), QByteArray(Texts::Admin::Notice.id));
        QCOMPARE(m_ended, 1);
        QVERIFY(!screen.isVisible());
        const QStringList kept = keptCopies();
        QCOMPARE(kept.size(), 1);
        QVERIFY(m_messages->shown.at(1).text.contains(kept.constFirst()));
        // Without a server the kept copy must itself pass the business-database check in Data.
        if (!onServer())
            QVERIFY(DatabaseFile::check(m_home->path() + u"/Data/"_s + kept.constFirst(), Schema::Kind::Business).ok());
        QCOMPARE(countOf(u"SELECT count(*) FROM tblkala WHERE kalaname = 'سيمان'"_s), 0);

        // The login reads the restored tables, so the account that exists only in the backup logs
        // in with 31 and keeps its edit permission.
        const User next = loggedIn(u"قديمي"_s, u"31"_s);
        QCOMPARE(next.CurrentUserName, u"قديمي"_s);
        QCOMPARE(int(next.CanEditRecords), 1);
    }

    // A backup whose log does not check out is put in place only when the
    // administrator, shown what was found, says so.
    void restoreOfABackupWithFindingsAsks_data()
    {
        QTest::addColumn<int>("changed"); // tickets whose weight was changed outside the program
        QTest::addColumn<bool>("yes");
        // One change fits the list in the question; 23 exceed it and bring out the line counting
        // the rest.
        QTest::newRow("one change, no") << 1 << false;
        QTest::newRow("more than are listed, yes") << 23 << true;
    }

    void restoreOfABackupWithFindingsAsks()
    {
        QFETCH(int, changed);
        QFETCH(bool, yes);
        RecordSet tickets;
        // Opened on id 0, which matches no row, only to append the tickets.
        QVERIFY(tickets.open(Startup::businessConnection(), SqlText("select * from tblMain where id=", 0)));
        for (int i = 0; i < changed; ++i) {
            tickets.addNew();
            QVERIFY(tickets.setValue(u"Khodroid", 1234567));
            QVERIFY(tickets.setValue(u"Firstw", 12000 + i));
            QVERIFY(tickets.setValue(u"Datefw", u"1403/01/05"_s));
            QVERIFY(tickets.setValue(u"Timefw", u"10:20:30"_s));
            QVERIFY2(tickets.update(), qPrintable(tickets.errorString()));
        }
        tickets.close();
        // Lowering every first weight behind the program makes each of the changed tickets a
        // finding in the backup's log.
        exec(u"UPDATE tblMain SET Firstw = Firstw - 1000"_s);
        const QString backup = m_home->path() + u"/old.BDB"_s;
        QVERIFY(DatabaseFile::backup(Startup::businessConnection(), backup).ok());
        exec(u"INSERT INTO tblkala (kalaid, kalaname) VALUES (7, 'سيمان')"_s);

        m_messages->answers = {Messages::Answer::Yes, yes ? Messages::Answer::Yes : Messages::Answer::No};
        FrmSetting screen(m_home->station(), m_user);
        screen.chooseFile = [&](QWidget *, FrmSetting::FileDialog) { return backup; };
        screen.show();
        button(screen, "Cmd_RunRestore")->click();
        QCOMPARE(m_messages->shown.size(), yes ? 3 : 2);
        const Messages::Message &question = m_messages->shown.at(1);
        QCOMPARE(question.buttons, Messages::Buttons::YesNo);
        QCOMPARE(question.defaultAnswer, Messages::Answer::No);
        // With 23 changes the count reads 23, tickets 1 to 20 are named, ticket 21 is not, and one
        // line counts the 3 left over. With 1 change only ticket 1 appears.
        QVERIFY(question.text.contains(u"%1 مورد مغايرت"_s.arg(changed)));
        for (int id = 1; id <= std::min(changed, 20); ++id)
            QVERIFY2(question.text.contains(u"قبض %1:"_s.arg(id)), qPrintable(question.text));
        QCOMPARE(question.text.contains(u"قبض 21:"_s), false);
        QCOMPARE(question.text.contains(u"و 3 مورد ديگر"_s), changed == 23);
        // The screen stays enabled after the question, whichever way it was answered.
        QVERIFY(screen.isEnabled());
        QCOMPARE(m_ended, yes ? 1 : 0);
        QCOMPARE(countOf(u"SELECT count(*) FROM tblkala WHERE kalaname = 'سيمان'"_s), yes ? 0 : 1);
        QCOMPARE(keptCopies().size(), yes ? 1 : 0);
        if (yes)
            QCOMPARE(QByteArray(m_messages->shown.at(2).titleId), QByteArray(Texts::Admin::Notice.id));
    }

    // profile 0 empties the profile box so that no profile is applied. changed lists the columns
    // expected to differ from the shared values, and its empty WIndicatorName is filled in at run
    // time with the profile's name.
    void portSaveWritesTheChosenColumns_data()
    {
        QTest::addColumn<int>("profile"); // profile ID to choose, 0 for an emptied box
        QTest::addColumn<QStringList>("boxes"); // Combo2 (port), Combo1, Combo3, Combo4, Combo5
        QTest::addColumn<QVariantMap>("changed");
        QTest::newRow("port only") << 0 << QStringList{u"5"_s, {}, {}, {}, {}}
                                   << QVariantMap{{u"ComPort"_s, u"5"_s}};
        QTest::newRow("line settings") << 0 << QStringList{{}, u"19200"_s, u"E"_s, u"7"_s, u"1.5"_s}
                                       << QVariantMap{{u"BaudRate"_s, u"19200"_s},
                                                      {u"Parity"_s, u"E"_s},
                                                      {u"Databit"_s, u"7"_s},
                                                      {u"Stopbit"_s, u"1.5"_s}};
        QTest::newRow("reversed profile") << 5 << QStringList{{}, {}, {}, {}, {}}
                                          << QVariantMap{{u"WIndicatorName"_s, {}}, // the profile's name
                                                         {u"WIndicatorID"_s, 5},
                                                         {u"SW"_s, 2},
                                                         {u"CN"_s, 8},
                                                         {u"Sgn"_s, 61},
                                                         {u"CountByte"_s, 11},
                                                         {u"Reverse"_s, 21}};
        QTest::newRow("profile with start and sign bit") << 3 << QStringList{{}, {}, {}, {}, {}}
                                                         << QVariantMap{{u"WIndicatorName"_s, {}},
                                                                        {u"WIndicatorID"_s, 3},
                                                                        {u"SW"_s, 5},
                                                                        {u"CN"_s, 6},
                                                                        {u"Sgn"_s, 13},
                                                                        {u"CountByte"_s, 19},
                                                                        {u"Reverse"_s, 0},
                                                                        {u"StartCode"_s, 2},
                                                                        {u"SignByte"_s, 3},
                                                                        {u"SignMask"_s, 2}};
        QTest::newRow("profile and baud rate") << 2 << QStringList{{}, u"4800"_s, {}, {}, {}}
                                               << QVariantMap{{u"WIndicatorName"_s, {}},
                                                              {u"WIndicatorID"_s, 2},
                                                              {u"SW"_s, 7},
                                                              {u"CN"_s, 8},
                                                              {u"Sgn"_s, 10},
                                                              {u"CountByte"_s, 20},
                                                              {u"Reverse"_s, 0},
                                                              {u"BaudRate"_s, u"4800"_s}};
    }

    void portSaveWritesTheChosenColumns()
    {
        QFETCH(int, profile);
        QFETCH(QStringList, boxes);
        QFETCH(QVariantMap, changed);
        // shared is the whole settings row, kept to prove it is untouched; before is what the
        // station's new row should start from.
        const QVariantMap shared = settingsRow();
        const QVariantMap before = sharedPortValues();
        // The station has no row of its own yet, so the save must create one.
        QVERIFY(stationRow().isEmpty());
        FrmSetting screen(m_home->station(), m_user);
        auto *indicator = child<QComboBox>(screen, "DataCombo1");
        if (profile == 0) {
            indicator->setEditText({});
        } else {
            // The profile's name is read from TblIndicators by its ID and chosen by that text, as
            // a user would pick it.
            const QString name =
                rowOf(Startup::indicatorsConnection(), u"SELECT FarsiIndicator FROM TblIndicators WHERE ID = %1"_s.arg(profile))
                    .value(u"FarsiIndicator"_s)
                    .toString();
            indicator->setCurrentIndex(indicator->findText(name));
            QCOMPARE(indicator->currentText(), name);
            changed[u"WIndicatorName"_s] = name;
        }
        const char *names[] = {"Combo2", "Combo1", "Combo3", "Combo4", "Combo5"};
        // Each list is set to the given text and checked to show exactly that text, an empty entry
        // included.
        for (int i = 0; i < 5; ++i) {
            auto *list = child<QComboBox>(screen, names[i]);
            list->setCurrentIndex(list->findText(boxes.at(i)));
            QCOMPARE(list->currentText(), boxes.at(i));
        }
        button(screen, "Btn_PortSetting")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Notice.id));
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::PortSaved.id));
        // A port save ends the program once.
        QCOMPARE(m_ended, 1);
        // The station's own row holds the choice over the shared values; those stay.
        const QVariantMap after = stationRow();
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (changed.contains(it.key()))
                QCOMPARE(after.value(it.key()).toString(), changed.value(it.key()).toString());
            else
                QCOMPARE(after.value(it.key()).toString(), it.value().toString());
        }
        QCOMPARE(settingsRow(), shared);
        // Label14 is rebuilt from the saved row; for the line-settings row it reads 19200,E,7,1.5.
        const QString line = after.value(u"BaudRate"_s).toString() + u',' + after.value(u"Parity"_s).toString() + u','
            + after.value(u"Databit"_s).toString() + u',' + after.value(u"Stopbit"_s).toString();
        QCOMPARE(child<QLabel>(screen, "Label14")->text(), line);
    }

    // Stations on one database: each screen names its station, saves to that
    // station's row and shows that row's line settings.
    void portTabEditsTheStationsOwnRow()
    {
        // This setting decides which station stationAsStarted becomes.
        const Setting<QString> station("Station/Name", QString());
        // Two stations, one name with an apostrophe, each paired with the port it saves.
        const std::pair<QString, QString> stations[] = {{u"شمال"_s, u"4"_s}, {u"O'Hara"_s, u"6"_s}};
        for (const auto &[name, port] : stations) {
            station.setValue(name);
            const std::unique_ptr<Station> here = stationAsStarted();
            FrmSetting screen(*here, m_user);
            QCOMPARE(child<QLabel>(screen, "Lbl_Station")->text(), Texts::Admin::StationCaption.str() + name);
            // Only the port is chosen; the profile box is emptied so that no profile is applied.
            child<QComboBox>(screen, "DataCombo1")->setEditText({});
            auto *list = child<QComboBox>(screen, "Combo2");
            list->setCurrentIndex(list->findText(port));
            button(screen, "Btn_PortSetting")->click();
        }
        // Each of the two saves ends the program once, and the shared ComPort keeps its 1.
        QCOMPARE(m_ended, 2);
        QCOMPARE(stationRow(u"شمال"_s).value(u"ComPort"_s).toString(), u"4"_s);
        QCOMPARE(stationRow(u"O'Hara"_s).value(u"ComPort"_s).toString(), u"6"_s);
        QCOMPARE(settingsRow().value(u"ComPort"_s).toString(), u"1"_s);

        // Every station row now reads 19200 and E. A station with no row still shows the shared
        // line, while the first station shows its own row, whose data and stop bits came from the
        // shared values when the row was made.
        exec(u"UPDATE tblStation SET BaudRate = '19200', Parity = 'E'"_s);
        station.setValue(u"بي رديف"_s);
        const std::unique_ptr<Station> unlisted = stationAsStarted();
        FrmSetting fresh(*unlisted, m_user);
        QCOMPARE(child<QLabel>(fresh, "Label14")->text(), u"9600,n,8,1"_s);
        station.setValue(u"شمال"_s);
        const std::unique_ptr<Station> north = stationAsStarted();
        FrmSetting own(*north, m_user);
        QCOMPARE(child<QLabel>(own, "Label14")->text(), u"19200,E,8,1"_s);
    }

    // The five lists start on the values the station reads now, whatever they are;
    // a save writes only what was changed.
    void portListsShowTheStationsValues_data()
    {
        QTest::addColumn<QStringList>("own"); // the station's row: port, baud, parity, data, stop; empty: none
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("shared values") << QStringList{} << QStringList{u"1"_s, u"9600"_s, u"n"_s, u"8"_s, u"1"_s};
        QTest::newRow("the station's own row") << QStringList{u"4"_s, u"19200"_s, u"E"_s, u"7"_s, u"1.5"_s}
                                               << QStringList{u"4"_s, u"19200"_s, u"E"_s, u"7"_s, u"1.5"_s};
        // Values outside the offered entries must still be shown as they are.
        QTest::newRow("values the lists do not offer") << QStringList{u"30"_s, u"921600"_s, u"N"_s, u"8"_s, u"2"_s}
                                                       << QStringList{u"30"_s, u"921600"_s, u"N"_s, u"8"_s, u"2"_s};
    }

    void portListsShowTheStationsValues()
    {
        QFETCH(QStringList, own);
        QFETCH(QStringList, shown);
        const QString db = Startup::businessConnection();
        if (!own.isEmpty()) {
            // The station's own row is written through StationSettings, starting from the values
            // it loads and replacing the five line fields.
            const auto loaded = StationSettings::load(db, Journal::stationName());
            QVERIFY2(loaded, qPrintable(loaded ? QString() : loaded.failure().text));
            StationSettings::Values values = loaded->values;
            values.port = own.at(0);
            values.baudRate = own.at(1);
            values.parity = own.at(2);
            values.dataBits = own.at(3);
            values.stopBits = own.at(4);
            const auto saved = StationSettings::write(db, Journal::stationName(), values, Journal::programActor());
            QVERIFY2(saved, qPrintable(saved ? QString() : saved.failure().text));
        }
        // The save should start from the shared values when the station has no row, and from its
        // own row otherwise.
        const QVariantMap before = own.isEmpty() ? sharedPortValues() : stationRow();
        FrmSetting screen(m_home->station(), m_user);
        const char *names[] = {"Combo2", "Combo1", "Combo3", "Combo4", "Combo5"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(child<QComboBox>(screen, names[i])->currentText(), shown.at(i));
        // Label14 joins the last four shown values; for the own-row case that is 19200,E,7,1.5.
        QCOMPARE(child<QLabel>(screen, "Label14")->text(), QStringList(shown.mid(1)).join(u','));
        // The offered entries are all still there.
        QCOMPARE(child<QComboBox>(screen, "Combo5")->itemText(1), u"1.5"_s);

        child<QComboBox>(screen, "DataCombo1")->setEditText({});
        auto *port = child<QComboBox>(screen, "Combo2");
        // Only the port changes, to 5; every other column must keep what before held, unoffered
        // values included.
        port->setCurrentIndex(port->findText(u"5"_s));
        button(screen, "Btn_PortSetting")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::PortSaved.id));
        QVariantMap expected = before;
        expected[u"ComPort"_s] = u"5"_s;
        const QVariantMap after = stationRow();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(after.value(it.key()).toString(), it.value().toString());
    }

    // The backup dialogs open in a folder of their own beside the data, made for
    // the owner alone, and read dates in the Shamsi calendar.
    void backupDialogOpensInTheBackupsFolder_data()
    {
        // existingMode 0 means no folder yet; 0750 is an existing folder that its group may also
        // read.
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("existingMode"); // 0: no folder yet
        QTest::newRow("save, no folder yet") << true << 0;
        QTest::newRow("open, no folder yet") << false << 0;
        QTest::newRow("save, a folder the administrator shares") << true << 0750;
    }

    void backupDialogOpensInTheBackupsFolder()
    {
        QFETCH(bool, save);
        QFETCH(int, existingMode);
        const auto kind = save ? FrmSetting::FileDialog::SaveBackup : FrmSetting::FileDialog::OpenBackup;
        const QString folder = m_home->path() + u"/Backups"_s;
        QVERIFY(!QFileInfo::exists(folder));
        if (existingMode != 0) {
            // mkdir is subject to the process umask, so chmod then sets exactly the mode under
            // test.
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(existingMode)) == 0);
        }
        // backupDialog is static and needs no screen; it makes the folder when it is missing.
        const auto dialog = FrmSetting::backupDialog(nullptr, kind);
        QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(folder).canonicalFilePath());
        struct stat made{};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &made), 0);
        // A missing folder is made as 0700, for the owner alone, while an existing one keeps its
        // mode, 0750 here.
        QCOMPARE(int(made.st_mode & 0777), existingMode != 0 ? existingMode : 0700);
        QCOMPARE(dialog->nameFilters(), QStringList{Texts::Admin::BackupFilter.str()});
        QCOMPARE(dialog->acceptMode(),
                 kind == FrmSetting::FileDialog::SaveBackup ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);

        // 2024-07-22 is 1403/05/01.
        const QString file = folder + u"/old.BDB"_s;
        writeFile(file, "x");
        // The file's modification time is set so that the date column has a known value to show.
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime(QDate(2024, 7, 22), QTime(10, 20)), QFileDevice::FileModificationTime));
        touched.close();
        // The dialog shows files through a proxy over a QFileSystemModel, so the file's date cell
        // is found in the source model and mapped through the proxy.
        auto *shown = dialog->proxyModel();
        QVERIFY(shown);
        auto *files = qobject_cast<QFileSystemModel *>(shown->sourceModel());
        QVERIFY(files);
        // QTRY, because the file system model fills itself in asynchronously.
        QTRY_COMPARE(shown->mapFromSource(files->index(file, ShamsiFileDialog::dateColumn)).data().toString(),
                     u"1403/05/01 10:20"_s);
    }

    // The number boxes take the program's choice of digits, not one of their own.
    void numberBoxesShowTheProgramsDigits()
    {
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        // The guard puts the earlier default locale back even when a check below fails and returns
        // early.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        ScaleSettings::stableMs.setValue(2000);
        FrmSetting screen(m_home->station(), m_user);
        const QList<QSpinBox *> boxes = screen.findChildren<QSpinBox *>();
        // The screen has three spin boxes.
        QCOMPARE(boxes.size(), 3);
        static const QRegularExpression latin(u"^[0-9]+$"_s);
        for (QSpinBox *box : boxes) {
            // Each box must use the program's default locale, set to C above, so its text is
            // digits 0 to 9 only and 2000 shows as four Latin digits.
            QCOMPARE(box->locale(), QLocale());
            QVERIFY2(latin.match(box->text()).hasMatch(), qPrintable(box->objectName() + u' ' + box->text()));
        }
        QCOMPARE(child<QSpinBox>(screen, "Spin_StableMs")->text(), u"2000"_s);
    }

    // The stability settings show what weighbridge.ini holds, are stored by their own
    // button, and the live weight reads with them at once: no new start.
    void stabilitySettingsAreSavedAndApplied()
    {
        // The window is set to 2000 in weighbridge.ini before the screen reads it; band 20, wait
        // 5000 and the required flag are what the fresh home gives.
        ScaleSettings::stableMs.setValue(2000);
        SerialSettings::portSetting(1).setValue(m_home->path() + u"/no-such-port"_s);
        m_messages->shown.clear();
        FrmSetting screen(m_home->station(), m_user);
        auto *window = child<QSpinBox>(screen, "Spin_StableMs");
        auto *band = child<QSpinBox>(screen, "Spin_StableBand");
        auto *wait = child<QSpinBox>(screen, "Spin_StableWaitMs");
        auto *require = child<QCheckBox>(screen, "Chk_RequireStable");
        QCOMPARE(window->value(), 2000);
        QCOMPARE(band->value(), 20);
        QCOMPARE(wait->value(), 5000);
        QVERIFY(require->isChecked());

        window->setValue(800);
        // selectAll makes the typed digits replace 20 instead of adding to it.
        band->selectAll();
        for (const QChar digit : u"۵۰"_s) // a Persian layout
            QTest::sendKeyEvent(QTest::Click, band, Qt::Key_unknown, QString(digit), Qt::NoModifier);
        // The box takes Persian digits by their values, so ۵۰ becomes 50.
        QCOMPARE(band->value(), 50);
        wait->setValue(9000);
        require->setChecked(false);
        button(screen, "Btn_ScaleSetting")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::StabilitySaved.id));
        // Unlike a port save, this save does not end the program.
        QCOMPARE(m_ended, 0);
        // All four values are read back from weighbridge.ini under the Scale group.
        const QSettings ini(AppPaths::settingsFile(), QSettings::IniFormat);
        QCOMPARE(ini.value(u"Scale/StableMs"_s).toInt(), 800);
        QCOMPARE(ini.value(u"Scale/StableBand"_s).toDouble(), 50.0);
        QCOMPARE(ini.value(u"Scale/StableWaitMs"_s).toInt(), 9000);
        QCOMPARE(ini.value(u"Scale/RequireStable"_s).toBool(), false);

        // 40 kg apart is settled within the new band.
        Station &station = m_home->station();
        // The frame the live weight parses: the weight starts at 2 and runs 6 characters, and each
        // reading ends with 13, the carriage return that closes each piece fed below.
        station.frame.weightStart = 2;
        station.frame.weightLength = 6;
        station.frame.endCode = 13;
        station.liveWeight().openWithoutPort(station.frame);
        // 10000, 10040 and 10020 span 40, which is inside the new band of 50 though outside the
        // old 20.
        station.liveWeight().feed("+010000\r+010040\r+010020\r");
        QTRY_COMPARE(station.liveWeight().reading().state, ScaleState::Stable);
    }

    void portSaveWithNothingChosenDoesNothing()
    {
        // With every list on its loaded value and no profile chosen, Save finds nothing to write:
        // no message and no end.
        FrmSetting screen(m_home->station(), m_user);
        child<QComboBox>(screen, "DataCombo1")->setEditText({});
        button(screen, "Btn_PortSetting")->click();
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(m_ended, 0);
    }

    // The initial prompt word and an unknown name both fail the profile lookup.
    void failingProfileLookupWritesNothing_data()
    {
        QTest::addColumn<QString>("indicatorText");
        QTest::newRow("initial text") << Texts::Admin::IndicatorWord.str();
        QTest::newRow("no such profile") << u"نمايشگر ناشناخته"_s;
    }

    void failingProfileLookupWritesNothing()
    {
        QFETCH(QString, indicatorText);
        const QVariantMap before = settingsRow();
        const QVariantMap shared = sharedPortValues();
        FrmSetting screen(m_home->station(), m_user);
        // A non-empty profile text must name a profile. When it does not, the port chosen
        // alongside it is not saved either.
        child<QComboBox>(screen, "DataCombo1")->setEditText(indicatorText);
        auto *port = child<QComboBox>(screen, "Combo2");
        port->setCurrentIndex(port->findText(u"3"_s));
        button(screen, "Btn_PortSetting")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).titleId), QByteArray(Texts::Admin::Error.id));
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::PortFailed.id));
        QCOMPARE(m_ended, 0);
        // Neither the shared row nor a station row is written.
        QCOMPARE(settingsRow(), before);
        QVERIFY(stationRow().isEmpty());
        // A later good save writes only what it chose.
        child<QComboBox>(screen, "DataCombo1")->setEditText({});
        button(screen, "Btn_PortSetting")->click();
        QCOMPARE(m_ended, 1);
        QCOMPARE(stationRow().value(u"ComPort"_s).toString(), u"3"_s);
        // The station row took the shared profile name, not the text that failed.
        QCOMPARE(stationRow().value(u"WIndicatorName"_s), shared.value(u"WIndicatorName"_s));
        QCOMPARE(settingsRow(), before);
    }

    void anAddedProfileCanBeChosenAtOnce()
    {
        FrmSetting screen(m_home->station(), m_user);
        int runs = 0;
        // runWizard is handed the wizard dialog. Here it fills the third tab's name and three
        // fields, presses Btn_Save, and counts its runs.
        screen.runWizard = [&](QDialog *dialog) {
            ++runs;
            auto *wizard = qobject_cast<FrmTestIndicator *>(dialog);
            QVERIFY(wizard);
            child<QTabWidget>(*wizard, "SSTab1")->setCurrentIndex(2);
            child<QLineEdit>(*wizard, "Txt_indicator")->setText(u"آ نمايشگر تازه"_s);
            QTest::keyClicks(child<QLineEdit>(*wizard, "Txt_sw"), u"1"_s);
            QTest::keyClicks(child<QLineEdit>(*wizard, "Txt_cn"), u"6"_s);
            QTest::keyClicks(child<QLineEdit>(*wizard, "Txt_sgn"), u"13"_s);
            child<QPushButton>(*wizard, "Btn_Save")->click();
        };
        button(screen, "Btn_AddIndicator")->click();
        QCOMPARE(runs, 1);
        // After the wizard the profile source is queried again ordered by id, so the new profile
        // is the last item.
        QCOMPARE(screen.Adodc4.sql().toString(), u"select * from TblIndicators   order  by id"_s);
        auto *indicator = child<QComboBox>(screen, "DataCombo1");
        QCOMPARE(indicator->itemText(indicator->count() - 1), u"آ نمايشگر تازه"_s);
        // Adding a profile does not choose it: the box still shows the initial word.
        QCOMPARE(indicator->currentText(), Texts::Admin::IndicatorWord.str());
    }
    // The check lists every finding on the screen, and the main list marks the
    // tickets they name at once, though its own check at opening found none.
    void verifyListsTheFindingsAndMarksTheMainList_data()
    {
        QTest::addColumn<bool>("tamper");
        QTest::newRow("untouched") << false;
        QTest::newRow("a weight changed behind the program") << true;
    }

    void verifyListsTheFindingsAndMarksTheMainList()
    {
        QFETCH(bool, tamper);
        // Two complete tickets, which are ids 1 and 2 in the fresh home.
        writeTicket(1234567, 38240, 14250);
        writeTicket(7654321, 30000, 12000);
        SerialSettings::portSetting(1).setValue(m_home->path() + u"/no-such-port"_s);
        FrmMain main(m_home->station(), userOf(m_admin));
        // Waits until the main window's own check at opening has finished; that check finds
        // nothing.
        QTRY_VERIFY(!main.isCheckingEvidence());
        auto *grid = child<QTableView>(main, "Dtg_Main");
        // The ticket numbers in column 0 of every row that has a background colour, which is how
        // the main list marks a finding.
        auto marked = [grid] {
            QList<int> tickets;
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                const QModelIndex cell = grid->model()->index(row, 0);
                if (cell.data(Qt::BackgroundRole).isValid())
                    tickets.append(cell.data().toInt());
            }
            return tickets;
        };
        QCOMPARE(marked(), QList<int>{});
        // The change is made after the main window's check, so only the screen's check can find
        // it.
        if (tamper)
            exec(u"UPDATE tblMain SET Firstw = 39240 WHERE id = 1"_s);
        m_messages->shown.clear();

        FrmSetting screen(m_home->station(), m_user);
        // As the main window hears of a finished check.
        connect(&screen, &FrmSetting::evidenceChecked, &main, &FrmMain::showFindings);
        QSignalSpy checked(&screen, &FrmSetting::evidenceChecked);
        button(screen, "Btn_Verify")->click();
        QCOMPARE(checked.count(), 1);
        // The report the signal carries counts one finding after the tampering and none otherwise.
        QCOMPARE(checked.at(0).at(0).value<Verify::Report>().findingCount, tamper ? 1 : 0);
        QVERIFY(m_messages->shown.isEmpty());
        // The first line is the check's; the last says this account holds the key.
        const QString summary = child<QLabel>(screen, "Lbl_VerifySummary")->text().section(u'\n', 0, 0);
        QCOMPARE(child<QLabel>(screen, "Lbl_VerifySummary")->text().section(u'\n', -1), Texts::Store::SealedByOwnKey.str());
        QCOMPARE(child<QLabel>(screen, "Lbl_SealStanding")->text(), Texts::Station::SealedByOwnKeyText.str());
        const QStringList findings = listed(child<QListWidget>(screen, "Lst_Findings"));
        // The summary opens with the weighing log's row count.
        QVERIFY2(summary.startsWith(u"دفتر توزين: 5 رديف"_s), qPrintable(summary));
        if (!tamper) {
            QVERIFY2(summary.endsWith(u"مغايرتي يافت نشد"_s), qPrintable(summary));
            QCOMPARE(findings, QStringList{});
            QCOMPARE(marked(), QList<int>{});
            return;
        }
        QVERIFY2(summary.endsWith(u"1 مورد مغايرت"_s), qPrintable(summary));
        QCOMPARE(findings.size(), 1);
        QVERIFY2(findings.at(0).startsWith(u"قبض 1: توزين اول ثبت شده با وزن 39240 تاريخ"_s), qPrintable(findings.at(0)));
        QCOMPARE(marked(), QList<int>{1});
        // Ticket 1 may be on either row, depending on the grid's order. Its column 3 tooltip is
        // HTML, and as plain text it must equal the finding.
        const int row = grid->model()->index(0, 0).data().toInt() == 1 ? 0 : 1;
        QTextDocument tip;
        tip.setHtml(grid->model()->index(row, 3).data(Qt::ToolTipRole).toString());
        QCOMPARE(tip.toPlainText(), findings.at(0));
    }

    // A long check stops at its stop button, or when the screen is closed, which
    // then closes once the check has let go.
    void aCheckCanBeStopped_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("stop button") << false;
        QTest::newRow("closing the screen") << true;
    }

    void aCheckCanBeStopped()
    {
        QFETCH(bool, closing);
        // Enough rows for the check to ask whether to go on.
        exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
             "INSERT INTO tblFixWeight (PelakID, EmptyWeight) SELECT i, 0 FROM n"_s);
        // 3000 fixed weights make the check long enough to process events while it runs, which is
        // when the queued lambda fires.
        FrmSetting screen(m_home->station(), m_user);
        QSignalSpy finished(&screen, &QDialog::finished);
        bool stoppedWhileRunning = false;
        // Runs from inside the check: the buttons and the locked users tab show that it is
        // running. It then stops the check by button or by reject, and the dialog must not have
        // finished yet.
        QTimer::singleShot(0, &screen, [&] {
            stoppedWhileRunning = button(screen, "Btn_VerifyCancel")->isEnabled()
                && !button(screen, "Btn_Verify")->isEnabled()
                && !child<QTabWidget>(screen, "XTab1")->isTabEnabled(FrmSetting::usersTab);
            if (closing)
                screen.reject();
            else
                button(screen, "Btn_VerifyCancel")->click();
            QCOMPARE(finished.count(), 0);
        });
        button(screen, "Btn_Verify")->click();
        // click returns only once the check has stopped.
        QVERIFY(stoppedWhileRunning);
        const QString summary = child<QLabel>(screen, "Lbl_VerifySummary")->text().section(u'\n', 0, 0);
        QVERIFY2(summary.endsWith(u"بررسي نيمه کاره متوقف شد"_s), qPrintable(summary));
        // Closing finishes the dialog once, after the check has let go; the stop button never
        // finishes it.
        QCOMPARE(finished.count(), closing ? 1 : 0);
        // Afterwards the check can be run again and the users tab is open once more.
        QVERIFY(button(screen, "Btn_Verify")->isEnabled());
        QVERIFY(!button(screen, "Btn_VerifyCancel")->isEnabled());
        QVERIFY(child<QTabWidget>(screen, "XTab1")->isTabEnabled(FrmSetting::usersTab));
    }

    // Each stability setting that changes enters the audit trail, old and new.
    void stabilitySettingsEnterTheTrail()
    {
        ScaleSettings::stableMs.setValue(2000);
        FrmSetting screen(m_home->station(), m_user);
        // Only two of the four values change; band and wait stay as loaded, so exactly two trail
        // rows are expected.
        child<QSpinBox>(screen, "Spin_StableMs")->setValue(800);
        child<QCheckBox>(screen, "Chk_RequireStable")->setChecked(false);
        button(screen, "Btn_ScaleSetting")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.at(0).textId), QByteArray(Texts::Admin::StabilitySaved.id));
        QString error;
        QSqlQuery query(Store::database(Startup::businessConnection(), &error));
        // Ordered by Seq, the order the entries were written: the window first, then the required
        // flag.
        QVERIFY(query.exec(u"SELECT TableName, RowKey, Detail, UserName FROM tblAudit WHERE Change = 'setting' ORDER BY Seq"_s));
        QStringList rows;
        while (query.next())
            rows.append(QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                    query.value(3).toString()}
                            .join(u' '));
        // Each row holds the file, the key, JSON with the old and new value, and the
        // administrator's name.
        QCOMPARE(rows, (QStringList{uR"(weighbridge.ini Scale/StableMs {"Scale/StableMs":[2000,800]} مدير)"_s,
                                    uR"(weighbridge.ini Scale/RequireStable {"Scale/RequireStable":[true,false]} مدير)"_s}));
    }

    void theBooksOpenFromTheirTab()
    {
        FrmSetting screen(m_home->station(), m_user);
        QString opened;
        // runAudit is handed the audit dialog; only its object name is kept.
        screen.runAudit = [&](QDialog *dialog) { opened = dialog->objectName(); };
        button(screen, "Btn_Audit")->click();
        QCOMPARE(opened, u"FrmAudit"_s);
    }
};

// With the widgets module in use, QTEST_MAIN makes a QApplication and runs each test slot with
// init before it and cleanup after it.
QTEST_MAIN(TstFrmSetting)
#include "tst_frmsetting.moc"
