/*
 * Qt Test cases for the login dialog, the first-administrator dialog and the main window that a
 * successful login opens. For each test, init prepares a TestHome, adds two accounts, points
 * serial port 1 at a device that does not exist, swaps in a do-nothing end handler, and builds the
 * Station from the settings as they then stand. Tests find widgets by object name, click or type
 * into them, and check the dialog state and the messages caught by a MessageRecorder. Cleanup
 * closes any main window before the station and home go away.
 */
#include "screens/login/firstadmindialog.h"
#include "screens/login/frmlogin.h"
#include "core/texts/login.h"
#include "screens/mainwindow/frmmain.h"
#include "core/station/startup.h"
#include "core/station/useraccounts.h"
#include "core/indicator/serialsettings.h"
#include "screensupport.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Gives a text's id as a QByteArray, so data rows and recorded message ids compare with the same
// type.
QByteArray id(const Text &text)
{
    return QByteArray(text.id);
}

// The first line of the message shown when the serial port cannot be opened; tests compare only
// this line, taken with section on '\n'.
const QString serialPortMessage = u"خطايي در پورت سريال رخ داده است پورت سريال سيستم را بررسي کنيد "_s;

// Counts top-level widgets named FrmMain that are not hidden. It matches by object name, while
// mainWindow below matches by type.
int mainWindows()
{
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        count += w->objectName() == u"FrmMain"_s && !w->testAttribute(Qt::WA_WState_Hidden) ? 1 : 0;
    return count;
}

// Returns the first visible FrmMain, or nullptr when there is none.
FrmMain *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<FrmMain *>(w); main && main->isVisible())
            return main;
    }
    return nullptr;
}

// Closes every FrmMain, then delivers pending DeferredDelete events, so any deletion that closing
// scheduled happens now and not after the station is gone.
void closeMainWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == u"FrmMain"_s)
            w->close();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TstFrmLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // As the program makes it at start: not loaded until the login loads it.
    std::unique_ptr<Station> m_station;
    // The end handler replaced in init, put back in cleanup.
    std::function<void()> m_previousEnd;

    // These three helpers look widgets up by object name and return null if none matches; callers
    // use the result without checking.
    static QComboBox *users(FrmLogin &f) { return f.findChild<QComboBox *>(u"DataCombo1"_s); }
    static QLineEdit *password(FrmLogin &f) { return f.findChild<QLineEdit *>(u"Text1"_s); }
    static QPushButton *ok(FrmLogin &f) { return f.findChild<QPushButton *>(u"Cmd_OK"_s); }

    // Emits activated by hand because setCurrentIndex alone does not emit it, and the login reacts
    // to a user's pick. A name missing from the list fails the check.
    static void choose(FrmLogin &f, const QString &name)
    {
        QComboBox *combo = users(f);
        const int index = combo->findText(name);
        QVERIFY(index >= 0);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

private Q_SLOTS:
    // The station is built last, so it reads the accounts and the port setting written just
    // before.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        const QString db = Startup::businessConnection();
        // The first account has password "0042" and its first flag set; later tests see it as the
        // administrator.
        QVERIFY(UserAccounts::add(db, {u"مدير"_s, u"0042"_s, true, false, false, false}, Journal::programActor()).ok());
        QVERIFY(UserAccounts::add(db, {u"اپراتور"_s, u"7"_s, false, true, false, false}, Journal::programActor()).ok());
        // No scale here: the main window reports its port once.
        SerialSettings::portSetting(1).setValue(m_home->path() + u"/no-such-port"_s);
        // A do-nothing end handler, so code that ends the program does not end the test run.
        m_previousEnd = Program::setEndHandler([] {});
        m_station = Station::fromSettings();
    }

    void cleanup()
    {
        // The main windows first: they work with the station.
        closeMainWindows();
        Program::setEndHandler(m_previousEnd);
        m_station.reset();
        m_home.reset();
    }

    // A fresh dialog lists both accounts with none chosen, shows no message and masks the
    // password. The connection strings depend on whether the tests run against a server.
    void screenAsLoaded()
    {
        MessageRecorder messages;
        FrmLogin login(*m_station, FrmLogin::Mode::Start);
        QCOMPARE(login.windowTitle(), Texts::Login::WindowTitle.str());
        QCOMPARE(ok(login)->text(), Texts::Login::Enter.str());
        QCOMPARE(login.findChild<QPushButton *>(u"Cmd_Exit"_s)->text(), Texts::Login::Exit.str());
        QCOMPARE(login.findChild<QLabel *>(u"Label1"_s)->text(), Texts::Login::UserCaption.str());
        QCOMPARE(login.findChild<QLabel *>(u"Label2"_s)->text(), Texts::Login::PasswordCaption.str());
        QCOMPARE(password(login)->echoMode(), QLineEdit::Password);
        QCOMPARE(users(login)->count(), 2);
        QVERIFY(users(login)->currentText().isEmpty());
        QVERIFY(messages.shown.isEmpty());
        if (onServer()) {
            QVERIFY(Store::isServer(m_station->DbConnectionString));
            QCOMPARE(m_station->IndicatorDbConnectionString, m_station->DbConnectionString);
        } else {
            QVERIFY(m_station->DbConnectionString.contains(u"/Data/db.mdb"_s));
            QVERIFY(m_station->IndicatorDbConnectionString.contains(u"/Data/Indicators.mdb"_s));
        }
        // The station's settings row, read by the login.
        QCOMPARE(m_station->port.baudRate, u"9600"_s);
        QCOMPARE(int(m_station->frame.endCode), 13);
    }

    // Each row gives a user to pick or type, the password, whether Enter or OK submits, and the
    // expected title id, text id and icon. A missing or unknown user, or an empty password, gives
    // an exclamation; a wrong password gives a critical icon.
    void refusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enterKey");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("icon");
        const int exclamation = int(Messages::Icon::Exclamation);
        const int critical = int(Messages::Icon::Critical);
        QTest::newRow("no user") << QString() << u"42"_s << false << id(Texts::Login::LoginError) << id(Texts::Login::ChooseUser) << exclamation;
        QTest::newRow("unknown name") << u"کسي"_s << u"42"_s << false << id(Texts::Login::LoginError) << id(Texts::Login::ChooseUser) << exclamation;
        QTest::newRow("no password") << u"مدير"_s << QString() << false << id(Texts::Login::LoginError) << id(Texts::Login::TypePassword) << exclamation;
        QTest::newRow("enter, no password") << u"مدير"_s << QString() << true << id(Texts::Login::LoginError) << id(Texts::Login::TypePassword)
                                            << exclamation;
        QTest::newRow("wrong password") << u"مدير"_s << u"43"_s << false << id(Texts::Login::Error) << id(Texts::Login::WrongPassword) << critical;
        // "42" logs the first account in (see the next test), so this row checks that a password
        // is matched only against the chosen account.
        QTest::newRow("another user's password") << u"اپراتور"_s << u"42"_s << true << id(Texts::Login::Error) << id(Texts::Login::WrongPassword)
                                                 << critical;
    }

    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(bool, enterKey);
        MessageRecorder messages;
        FrmLogin login(*m_station, FrmLogin::Mode::Start);
        login.show();
        // Listed names are chosen as a user would; an empty or unknown name is typed into the
        // combo's edit text instead.
        if (users(login)->findText(user) >= 0)
            choose(login, user);
        else
            users(login)->setEditText(user);
        password(login)->setText(typed);
        if (enterKey)
            QTest::keyClick(password(login), Qt::Key_Return);
        else
            ok(login)->click();

        // Exactly one message, and the dialog stays open with no user and no main window.
        QCOMPARE(messages.shown.size(), 1);
        QTEST(QByteArray(messages.shown.at(0).titleId), "title");
        QTEST(QByteArray(messages.shown.at(0).textId), "text");
        QTEST(int(messages.shown.at(0).icon), "icon");
        QVERIFY(login.isVisible());
        QCOMPARE(mainWindows(), 0);
        QVERIFY(!login.loggedIn());
        // After a wrong password every user is listed again and the choice stays.
        QCOMPARE(users(login)->count(), 2);
        QCOMPARE(users(login)->currentText(), user);
    }

    void logsInWithLeadingZerosAndOpensOneMainWindow()
    {
        MessageRecorder messages;
        FrmLogin login(*m_station, FrmLogin::Mode::Start);
        login.show();
        choose(login, u"مدير"_s);
        // The password field keeps only digits, so these keys leave "0042".
        QTest::keyClicks(password(login), u"a0b04x2"_s); // letters are swallowed
        QCOMPARE(password(login)->text(), u"0042"_s);
        // "42" is typed without the stored leading zeros and must still be accepted.
        password(login)->setText(u"42"_s);
        QTest::keyClick(password(login), Qt::Key_Enter);
        // The only message is the serial port one, because init pointed port 1 at a path that does
        // not exist.
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown.at(0).text.section(u'\n', 0, 0), serialPortMessage);
        QVERIFY(!login.isVisible());
        QCOMPARE(login.result(), int(QDialog::Accepted));
        QCOMPARE(mainWindows(), 1);
        FrmMain *main = mainWindow();
        QVERIFY(main);
        // The user kept by the login and the one handed to the main window must agree.
        for (const User &user : {*login.loggedIn(), main->user()}) {
            QCOMPARE(user.CurrentUserName, u"مدير"_s);
            QCOMPARE(user.CurrentUserId, 1);
            QVERIFY(user.IsAdmin);
            QCOMPARE(int(user.CanEnterWeight), 255);
            QCOMPARE(int(user.CanEditRecords), 255);
            QCOMPARE(int(user.CanDeleteRecords), 255);
        }

        // Changing the user at the main window logs the new one in there, without a
        // second main window.
        bool asked = false;
        // A zero timer runs once the modal login opened by Btn_user starts its event loop, so it
        // finds that dialog as the active modal widget and fills it in.
        QTimer::singleShot(0, this, [&] {
            auto *again = qobject_cast<FrmLogin *>(QApplication::activeModalWidget());
            QVERIFY(again);
            asked = true;
            QCOMPARE(again->windowTitle(), Texts::Login::WindowTitle.str());
            choose(*again, u"اپراتور"_s);
            password(*again)->setText(u"7"_s);
            ok(*again)->click();
        });
        main->findChild<QToolButton *>(u"Btn_user"_s)->click();
        // Fails if the main window never showed a modal login.
        QVERIFY(asked);
        QCOMPARE(messages.shown.size(), 2); // the question whether to leave
        QCOMPARE(mainWindows(), 1);
        const User &now = main->user();
        QCOMPARE(now.CurrentUserName, u"اپراتور"_s);
        QVERIFY(!now.IsAdmin);
        QCOMPARE(int(now.CanEnterWeight), 1);
        QCOMPARE(int(now.CanEditRecords), 0);
        QCOMPARE(int(now.CanDeleteRecords), 0);
    }

    void exitEndsTheProgram()
    {
        MessageRecorder messages;
        int ended = 0;
        // The handler counts calls into a local. It is restored before the check, so it never
        // outlives ended.
        const auto previous = Program::setEndHandler([&] { ++ended; });
        FrmLogin login(*m_station, FrmLogin::Mode::Start);
        login.findChild<QPushButton *>(u"Cmd_Exit"_s)->click();
        Program::setEndHandler(previous);
        QCOMPARE(ended, 1);
    }

    // Makes the business database unreachable, either with a port where no server listens or by
    // deleting the file, then checks that the login reports it and still refuses cleanly.
    void unreadableDatabase()
    {
        MessageRecorder messages;
        if (onServer()) {
            Settings::databasePort.setValue(1); // no server answers there
        } else {
            QFile::remove(AppPaths::businessDatabase());
        }
        // Open connections are closed before the station is rebuilt, so the login has to connect
        // again under the changed setting.
        Store::closeAll();
        // The program makes its station from the settings as they are at start.
        m_station = Station::fromSettings();
        FrmLogin login(*m_station, FrmLogin::Mode::Start);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(QByteArray(messages.shown.at(0).titleId), id(Texts::Login::Notice));
        QCOMPARE(QByteArray(messages.shown.at(0).textId), id(Texts::Login::DatabaseError));
        QCOMPARE(messages.shown.at(0).icon, Messages::Icon::Critical);
        // With the database unreadable, no accounts are listed.
        QCOMPARE(users(login)->count(), 0);
        // Logging in is refused, not crashed.
        ok(login)->click();
        QCOMPARE(QByteArray(messages.shown.last().textId), id(Texts::Login::ChooseUser));
    }

    // In a second, freshly prepared home, the first-administrator dialog must reject a repeated
    // password that differs and accept a matching one. The new account must then log in.
    void firstAdministrator()
    {
        TestHome fresh;
        QVERIFY(fresh.prepare());
        MessageRecorder messages;
        FirstAdminDialog dialog(Startup::businessConnection());
        auto *name = dialog.findChild<QLineEdit *>(u"Txt_Name"_s);
        auto *pass = dialog.findChild<QLineEdit *>(u"Txt_Password"_s);
        auto *repeat = dialog.findChild<QLineEdit *>(u"Txt_Repeat"_s);
        name->setText(u"مدير"_s);
        // As on the login, letters are dropped from the password.
        QTest::keyClicks(pass, u"12x34"_s);
        QCOMPARE(pass->text(), u"1234"_s);
        repeat->setText(u"1235"_s);
        dialog.accept();
        // The mismatch raises one message and leaves the dialog rejected. The matching try adds
        // none and accepts.
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        repeat->setText(u"1234"_s);
        dialog.accept();
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const std::unique_ptr<Station> station = Station::fromSettings();
        FrmLogin login(*station, FrmLogin::Mode::Start);
        login.show();
        choose(login, u"مدير"_s);
        // The port is set after the station is built but before OK, and the message names this
        // path, so the login reads the port setting when it logs in.
        SerialSettings::portSetting(1).setValue(fresh.path() + u"/no-such-port"_s);
        password(login)->setText(u"1234"_s);
        ok(login)->click();
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(messages.shown.at(1).text.section(u'\n', 0, 0), serialPortMessage);
        QVERIFY(messages.shown.at(1).text.section(u'\n', 1).contains(u"no-such-port"_s)); // names the device it tried
        QVERIFY(login.loggedIn()->IsAdmin);
        // Closed here while fresh still exists, before it leaves scope.
        closeMainWindows();
    }
};

// Creates the application object and runs every private slot as a test, calling init before and
// cleanup after each one.
QTEST_MAIN(TstFrmLogin)
#include "tst_frmlogin.moc"
