/*
 * Exercises the new-ticket form FrmNew through Qt Test, with widgets reached by object name, keys
 * and clicks sent as an operator would send them, and checks made on the form's draft, the
 * messages recorded and the rows of tblMain. init gives every slot a fresh TestHome seeded by
 * addMasterData, a user who may type weights and no stored ticket. It also swaps the
 * waiting-screen runner for one that only counts and records print requests. cleanup puts the
 * runner and end handler back before the home and its database go. Most slots type a plate, then
 * wait with recalled() for Timer2 to stop before they act on what the plate found.
 */
#include "core/config/apppaths.h"
#include "screens/login/frmlogin.h"
#include "core/config/settings.h"
#include "screens/widgets/shell.h"
#include "core/station/startup.h"
#include "core/station/useraccounts.h"
#include "core/indicator/scalesettings.h"
#include "core/indicator/serialsettings.h"
#include "screens/mainwindow/frmmain.h"
#include "screens/masterdata/frmdefine.h"
#include "screens/reports/frmghabzprint.h"
#include "screens/reports/frmwaiting.h"
#include "screens/reports/reportviewer.h"
#include "scalesupport.h"
#include "screensupport.h"
#include "core/store/recordsetmodel.h"
#include "testsupport.h"
#include "screens/tickets/frmnew.h"
#include "core/tickets/ticketrules.h"
#include "core/texts/tickets.h"
#include "core/base/numberfilter.h"
#include "core/base/shamsi.h"
#include "core/base/words.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

namespace T = Texts::Tickets;

// The messages of a save, under which the ticket's serial stands.
QString savedOpen(qint64 ticket = 1)
{
    // Builds the exact text of an open save: the saved message followed by the serial line for the
    // ticket number. The default 1 matches tests in which the saved ticket is the first row of
    // tblMain.
    return T::Saved.str() + say(T::SerialLine, ticket).words;
}

// Builds the text of the print question that a completing save shows, followed by the same serial
// line. storeReasons passes 2 when the save inserts a second row next to the stored one.
QString printQuestion(qint64 ticket = 1)
{
    return T::PrintQuestion.str() + say(T::SerialLine, ticket).words;
}
// The scale's own refusals, said by the weight reader.
const QString noConnection =
    u"ارتباط با نمايشگر باسكول برقرار نيست و وزني خوانده نشد . كابل و روشن بودن نمايشگر را بررسي كنيد"_s;
// Compared as a whole text in readingRefusedWithoutAWeight, once a garbled feed has put the live
// weight into the Unreadable state.
const QString unreadable =
    u"داده هاي نمايشگر باسكول خوانده نمي شود و وزني خوانده نشد . نمايشگر انتخاب شده در تنظيمات را بررسي كنيد"_s;

// Indexed by family, 0 to 5, in the same order as draft().keys and the loops up to
// Tickets::LookupCount. Families 4 and 5 both look up tblmabdamaghsad, which is why saveRefusals
// maps both to that table.
const char *const codeBoxes[] = {"Code_Kala", "Code_Moshtari", "Code_Ranande", "Code_khodrotype", "Code_Mabda",
                                 "Code_Maghsad"};
// The name combos that pair with codeBoxes index by index, so nameLists[f] shows the row that
// codeBoxes[f] finds.
const char *const nameLists[] = {"DtaC_Kala", "DtaC_Moshtari", "DtaC_Ranande", "DtaC_khodrotype", "DtaC_Mabda",
                                 "DtaC_Maghsad"};

// Master rows after the "-" row (key 1) of each table: keys from 2.
void addMasterData()
{
    // Code 12 twice, as a database from before codes were kept unique may hold.
    exec(u"DROP INDEX tblkala_once"_s);
    // Dropping the unique index first lets the second code-12 row go in. With the "-" row at key
    // 1, code 11 gets key 2, the first 12 gets key 3 and the second 12 gets key 4. codesAndNames
    // expects key 3 for code 12, and recall reads key 4 from ticket 5.
    exec(u"INSERT INTO tblkala (kalaCode, kalaname) VALUES (11, 'گندم'), (12, 'سيمان'), (12, 'آهن')"_s);
    // Code 21 gets key 2 and code 22 gets key 3. Ticket rows that hold Moshtariid 3 therefore show
    // the name of code 22.
    exec(u"INSERT INTO tblmoshtari (moshtaricode, moshtariname) VALUES (21, 'شرکت الف'), (22, 'شرکت ب')"_s);
    // Code 31 gets key 2. codesAndNames later adds code 32, which gets key 3.
    exec(u"INSERT INTO tblRanande (RanandeCode, RanandeName) VALUES (31, 'رضا احمدي')"_s);
    // Code 41 gets key 2 with a TarefeTozin of 25000. weighTheTruckTwice expects that figure in
    // Tarefe after it saves with code 41.
    exec(u"INSERT INTO tblkhodrotype (KhodroCode, KhodroName, TarefeTozin) VALUES (41, 'تريلي', 25000)"_s);
    // Code 51 gets key 2 and code 52 gets key 3. enterAllCodes gives origin 51 and destination 52,
    // so a saved ticket holds Mabdaid 2 and Maghsadid 3.
    exec(u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (51, 'تهران'), (52, 'اصفهان')"_s);
}

QLineEdit *box(QWidget &form, const char *name)
{
    // Looked up by object name, so a renamed widget in the form breaks every test that reaches it
    // this way.
    return child<QLineEdit>(form, name);
}

QComboBox *list(QWidget &form, const char *name)
{
    return child<QComboBox>(form, name);
}

void click(QWidget &form, const char *name)
{
    // A real mouse click, so the button reacts as it does to an operator, through its clicked
    // signal.
    QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton);
}

// Types the plate as an operator does, digit box by digit box, then the letter.
void typePlate(FrmNew &form, const QString &digits, const QString &letter = {})
{
    // Focus and select-all make the first digit replace what Txt_Pelak held. The other three boxes
    // are cleared below, because the form moves focus on its own as each box fills.
    box(form, "Txt_Pelak")->setFocus();
    box(form, "Txt_Pelak")->selectAll();
    for (const char *name : {"Txt_Pelak_3", "Txt_Pelak_iran", "Txt_Pelak_harf"})
        box(form, name)->clear();
    // Keys go to whichever widget has focus at that moment. With maxLengths of 2, 3 and 2, seven
    // digits fill Txt_Pelak, Txt_Pelak_3 and Txt_Pelak_iran and leave the caret in Txt_Pelak_harf.
    // For example, 1234567 gives 12, 345 and 67.
    for (QChar digit : digits)
        QTest::keyClick(QApplication::focusWidget(), digit.toLatin1());
    // The letter is set as text without key events. A digits-only plate leaves the letter box
    // empty, which several recall cases depend on.
    if (!letter.isEmpty())
        box(form, "Txt_Pelak_harf")->setText(letter);
}

// Enter on a code box, as typed.
void enterCode(FrmNew &form, int family, const QString &code)
{
    // The code is set as text and then Return is pressed. The form looks the code up on Return
    // and, when it finds a row, moves focus to the next box.
    QLineEdit *edit = box(form, codeBoxes[family]);
    edit->setFocus();
    edit->setText(code);
    QTest::keyClick(edit, Qt::Key_Return);
}

void enterAllCodes(FrmNew &form)
{
    // One code per family in order, giving keys 2, 2, 2, 2, 2 and 3. The last family's Return
    // moves focus into Txt_1W.
    const char16_t *codes[] = {u"11", u"21", u"31", u"41", u"51", u"52"};
    for (int f = 0; f < Tickets::LookupCount; ++f)
        enterCode(form, f, QString::fromUtf16(codes[f]));
}

// A weight typed by a user who may, then left.
void typeWeight(FrmNew &form, const char *name, const QString &text)
{
    // setText never leaves the box, so the form's leave handlers are called by hand. Only "Txt_1W"
    // takes the first-weight path; any other name runs leaveSecondWeight.
    box(form, name)->setText(text);
    if (qstrcmp(name, "Txt_1W") == 0)
        form.leaveFirstWeight();
    else
        form.leaveSecondWeight();
}

// Characters as a keyboard layout gives them (Persian ones too): the key's text only.
void typeText(QWidget *widget, const QString &text)
{
    // Each character is sent with Qt::Key_unknown and only its text, as a keyboard layout delivers
    // Persian letters or digits. The form must then act on the text alone, not on a key code.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void showActive(QWidget &widget)
{
    // Focus checks such as QApplication::focusWidget only hold once the window is active, so
    // callers wait here before typing.
    widget.show();
    QApplication::setActiveWindow(&widget);
    QVERIFY(QTest::qWaitForWindowActive(&widget));
}

} // namespace

// Each private slot is a separate test run between init and cleanup. The members below carry that
// run's home, recorder, user and optional stored ticket, and they are reset on every init.
class TstFrmNew : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Records every message the form shows, with its ids, buttons and default answer. It also
    // hands queued answers to questions: answers for yes/no and choiceAnswers for the
    // pick-a-ticket question.
    std::unique_ptr<MessageRecorder> m_messages;
    // The runner and end handler that were installed before init, put back by cleanup so later
    // test classes see them unchanged.
    FrmWaiting::Runner m_previousRunner;
    std::function<void()> m_previousEnd;
    // Counts every request passed to the waiting-screen runner. Tests compare it with 0 or 1 to
    // tell whether a save went on to print.
    int m_prints = 0;
    // What the print was handed, as the waiting screen passes it on.
    TicketPrintRequest m_atPrint; // the last print asked for
    // Who works at the form, and the ticket of the main list it opens (none: a new one).
    User m_user;
    // Passed to the FrmNew constructor. Left empty, the form opens for a new ticket; set to a row
    // id, it opens that stored ticket as the main list would.
    std::optional<int32_t> m_ticket;

    QStringList texts() const
    {
        QStringList all;
        for (const Messages::Message &m : std::as_const(m_messages->shown))
            all.append(m.text);
        return all;
    }

    // The identities of the messages shown, and of their titles.
    QByteArrayList ids() const
    {
        QByteArrayList all;
        for (const Messages::Message &m : std::as_const(m_messages->shown))
            all.append(QByteArray(m.textId));
        return all;
    }

    // Uses at() on the recorded list, so callers check only after a message has been shown. The
    // default index 0 is the first message of the test.
    QByteArray titleId(int shown = 0) const { return QByteArray(m_messages->shown.at(shown).titleId); }

    // A form whose plate has been recalled: a new ticket unless one is open today.
    std::unique_ptr<FrmNew> openForm()
    {
        // Builds the form for the current m_user and m_ticket, then shows it and waits until it is
        // the active window.
        auto form = makeForm();
        showActive(*form);
        return form;
    }

    std::unique_ptr<FrmNew> makeForm(QWidget *parent = nullptr)
    {
        // Reads m_user and m_ticket at the moment of the call. Tests change them before they build
        // a form, as loadsEmptyWithItsControls does for its read-only second form.
        return std::make_unique<FrmNew>(m_home->station(), m_user, m_ticket, parent);
    }

    // A user as a login makes one, for the master data screen opened over the form.
    void logInForTheMasterDataScreen()
    {
        // Replaces the init user with one made from office accounts. FrmDefine, opened over the
        // form, then works as under a login.
        const OfficeUsers users = addOfficeUsers();
        QVERIFY(users.ok());
        m_user = userOf(users.op);
    }

    // Timer2 runs while a plate recall is pending, so its stopping marks the recall as done. The
    // check returns false after 2000 ms, and the QVERIFY around every call then fails.
    static bool recalled(FrmNew &form) { return QTest::qWaitFor([&] { return !form.Timer2->isActive(); }, 2000); }

private Q_SLOTS:
    void init()
    {
        // The home is prepared before addMasterData, because the inserts run through exec on that
        // home's database.
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        AppPaths::provideResources(QCoreApplication::applicationDirPath());
        addMasterData();
        m_user = User{};
        // Id 7 comes back as Karbarid in existingTicket. CanEnterWeight 1 keeps both weight boxes
        // editable unless a test clears it.
        m_user.CurrentUserId = 7;
        m_user.CanEnterWeight = 1;
        m_ticket.reset();
        m_messages = std::make_unique<MessageRecorder>();
        m_prints = 0;
        // The replacement never opens a window. Every request adds to m_prints, and only ticket
        // print requests are copied into m_atPrint, using std::get_if on the request variant.
        m_previousRunner = FrmWaiting::setRunner([this](QWidget *, const FrmWaiting::Request &request) {
            ++m_prints;
            if (const auto *print = std::get_if<TicketPrintRequest>(&request))
                m_atPrint = *print;
        });
        // A no-op handler, so a program end asked for during a test does nothing.
        m_previousEnd = Program::setEndHandler([] {});
    }

    void cleanup()
    {
        // Restored first, while the members those lambdas capture still exist.
        FrmWaiting::setRunner(m_previousRunner);
        Program::setEndHandler(m_previousEnd);
        // Closes main windows left open by oneTicketFromEndToEnd, so none carries over into the
        // next test.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == u"FrmMain"_s)
                w->close();
        }
        // Runs pending deleteLater calls before the recorder and home are reset, so widgets that
        // are deleted late do not outlive the database they use.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_messages.reset();
        m_home.reset();
    }

    void loadsEmptyWithItsControls()
    {
        auto form = openForm();
        // The form opens with no plate typed, and with Timer2 already running at 100 ms while
        // Timer1 waits at 1000 ms.
        QCOMPARE(form->windowTitle(), T::FormTitle.str());
        QCOMPARE(form->Timer2->interval(), 100);
        QCOMPARE(form->Timer1->interval(), 1000);
        QVERIFY(form->Timer2->isActive());
        QVERIFY(!form->Timer1->isActive()); // only while the master data screen is open
        // The plate boxes hold 2, 3 and 2 digits, seven in all. The letter box allows 3
        // characters, room for a three-letter entry such as the one used in recall_data.
        const std::pair<const char *, int> lengths[] = {
            {"Txt_Pelak", 2}, {"Txt_Pelak_3", 3}, {"Txt_Pelak_iran", 2}, {"Txt_Pelak_harf", 3}, {"Txt_1W", 6},
            {"Txt_2W", 6},    {"Code_Kala", 6},   {"Code_Maghsad", 6},
        };
        for (const auto &[name, length] : lengths)
            QCOMPARE(box(*form, name)->maxLength(), length);
        QCOMPARE(box(*form, "Txt_1W")->text(), u"0"_s);
        QVERIFY(!box(*form, "Txt_1W")->isReadOnly()); // CanEnterWeight
        QCOMPARE(child<QPushButton>(*form, "Btn_AddKala")->text(), T::AddGoods.str());
        QCOMPARE(child<QPushButton>(*form, "Btn_Exit")->text(), T::Exit.str());
        // The SQL text is compared exactly, spacing included, so any reformatting of the form's
        // queries fails here.
        QCOMPARE(form->Adodc2.sql().toString(), u"select * from TblKala  order  by  kalaname "_s);
        QCOMPARE(form->Adodc8.sql().toString(), u"select * from tblmabdamaghsad   order  by  MabdamaghsadName "_s);
        QCOMPARE(list(*form, "DtaC_Kala")->currentText(), QString());

        // The second form is built after the change, because CanEnterWeight is read when the form
        // is constructed.
        m_user.CanEnterWeight = 0;
        auto readOnly = makeForm();
        QVERIFY(box(*readOnly, "Txt_1W")->isReadOnly());
        QVERIFY(box(*readOnly, "Txt_2W")->isReadOnly());
    }

    // Codes by Enter, each moving to the next; names by typing; the keys they yield.
    void codesAndNames()
    {
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        // A new ticket starts on the "-" rows, whose key is 1.
        QCOMPARE(list(*form, "DtaC_Kala")->currentText(), u"-"_s);
        // The "-" row is chosen by key, not by text, so the draft holds 1 rather than 0.
        QCOMPARE(form->draft().keys[0], 1);

        enterCode(*form, 0, u"12"_s); // shared by two rows: the first one
        QCOMPARE(list(*form, "DtaC_Kala")->currentText(), u"سيمان"_s);
        // Key 3 is the first of the two code-12 rows; the row with key 4 is never reached through
        // the code.
        QCOMPARE(form->draft().keys[0], 3);
        QCOMPARE(QApplication::focusWidget(), box(*form, "Code_Moshtari"));
        QCOMPARE(box(*form, "Code_Kala")->text(), u"12"_s);

        // An empty box: Enter stays.
        QTest::keyClick(box(*form, "Code_Moshtari"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), box(*form, "Code_Moshtari"));
        // An empty code neither moves focus nor shows any message.
        QVERIFY(m_messages->shown.isEmpty());

        // Unknown codes: the box empties, the name stays, the destination shows "-".
        enterCode(*form, 1, u"21"_s);
        // Code 21 is found, so only code 99 produces a message, and exactly one is recorded.
        enterCode(*form, 2, u"99"_s);
        QCOMPARE(ids(), QByteArrayList{T::NoSuchCode.id});
        QCOMPARE(titleId(), QByteArray(T::Notice.id));
        QCOMPARE(box(*form, "Code_Ranande")->text(), QString());
        QCOMPARE(list(*form, "DtaC_Ranande")->currentText(), u"-"_s);
        QCOMPARE(QApplication::focusWidget(), box(*form, "Code_Ranande"));
        // The last family hands focus to Txt_1W with its "0" selected, so typing a weight replaces
        // it.
        enterCode(*form, 5, u"52"_s);
        QCOMPARE(list(*form, "DtaC_Maghsad")->currentText(), u"اصفهان"_s);
        QCOMPARE(QApplication::focusWidget(), box(*form, "Txt_1W"));
        QCOMPARE(box(*form, "Txt_1W")->selectedText(), u"0"_s);
        // An unknown code sets the family back to the "-" row with key 1, unlike an unknown typed
        // name, which yields 0.
        enterCode(*form, 5, u"77"_s);
        QCOMPARE(list(*form, "DtaC_Maghsad")->currentText(), u"-"_s);
        QCOMPARE(form->draft().keys[5], 1);

        // A typed name yields its row's key; a name of no row yields 0.
        list(*form, "DtaC_Moshtari")->setEditText(u"شرکت ب"_s);
        // Typing a name sets the key without a Return. The code box keeps 21, as the next check
        // shows.
        QCOMPARE(form->draft().keys[1], 3);
        list(*form, "DtaC_Moshtari")->setEditText(u"شرکت"_s);
        QCOMPARE(form->draft().keys[1], 0);
        QCOMPARE(box(*form, "Code_Moshtari")->text(), u"21"_s); // names never write codes

        // Origin and destination share a source: a click re-reads it for both.
        exec(u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (53, 'قم')"_s);
        // "قم" was inserted after the lists were read, so the origin's typed name finds no row yet
        // and the key is 0.
        list(*form, "DtaC_Mabda")->setEditText(u"قم"_s);
        QCOMPARE(form->draft().keys[4], 0);
        // Clicking the destination's line edit reloads the shared place source. The origin's typed
        // name now resolves to key 4: rows "-", 51, 52 and 53 hold keys 1 to 4.
        QTest::mouseClick(list(*form, "DtaC_Maghsad")->lineEdit(), Qt::LeftButton);
        QCOMPARE(form->draft().keys[4], 4);
        // The destination keeps its own "-" row. Only the list contents change, so the new name
        // can be found.
        QCOMPARE(list(*form, "DtaC_Maghsad")->currentText(), u"-"_s);
        QVERIFY(list(*form, "DtaC_Maghsad")->findText(u"قم"_s) >= 0);

        // Rows changed since the lists were read: a renamed row stays chosen under its
        // new name, and the code of a new row finds it.
        enterCode(*form, 1, u"22"_s);
        // moshtariid 3 is the code-22 row chosen just above. It is renamed behind the form's back.
        exec(u"UPDATE tblmoshtari SET moshtariname = 'شرکت ب و پسران' WHERE moshtariid = 3"_s);
        QTest::mouseClick(list(*form, "DtaC_Moshtari")->lineEdit(), Qt::LeftButton);
        QCOMPARE(list(*form, "DtaC_Moshtari")->currentText(), u"شرکت ب و پسران"_s);
        QCOMPARE(form->draft().keys[1], 3);
        exec(u"INSERT INTO tblRanande (RanandeCode, RanandeName) VALUES (32, 'علي رضايي')"_s);
        // Code 32 is looked up in the table itself, not only in the loaded list, so the new row
        // with key 3 is found.
        enterCode(*form, 2, u"32"_s);
        QCOMPARE(list(*form, "DtaC_Ranande")->currentText(), u"علي رضايي"_s);
        QCOMPARE(form->draft().keys[2], 3);
    }

    void saveRefusals_data()
    {
        // Each row sets a plate, whether a stored ticket is opened, a family to leave unchosen or
        // to delete, both weight texts and the single message id expected.
        QTest::addColumn<QString>("plate");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("unchosen");  // family left at key 0, or -1
        QTest::addColumn<int>("deleted");   // family whose chosen row is deleted before the save, or -1
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QByteArray>("message");

        const QString ok = u"1234567"_s;
        const QByteArray plateRefusal = T::PlateAndNames.id;
        // A six-digit plate and a seven-digit plate with a leading zero are both refused with the
        // plate message.
        QTest::newRow("six digits") << u"123456"_s << false << -1 << -1 << u"100"_s << u"0"_s << plateRefusal;
        QTest::newRow("leading zero") << u"0123456"_s << false << -1 << -1 << u"100"_s << u"0"_s << plateRefusal;
        // The customer family's text is cleared rather than replaced by another name. That gives
        // the plate message instead of CustomerNotChosen, which is why the loop below skips family
        // 1.
        QTest::newRow("customer empty") << ok << false << 1 << -1 << u"100"_s << u"0"_s << plateRefusal;
        // The stored ticket opens for a user whose CanEditRecords is 0, set in saveRefusals.
        QTest::newRow("no edit right") << ok << true << -1 << -1 << u"100"_s << u"0"_s << QByteArray(T::NoEditRight.id);
        const char *notChosen[] = {T::GoodsNotChosen.id,       T::CustomerNotChosen.id, T::DriverNotChosen.id,
                                   T::VehicleTypeNotChosen.id, T::OriginNotChosen.id,   T::DestinationNotChosen.id};
        // These families get a name of no row, so their key is 0 and each gets its own not-chosen
        // message.
        for (int f : {0, 2, 3, 4, 5}) {
            QTest::addRow("%s not chosen", nameLists[f])
                << ok << false << f << -1 << u"100"_s << u"0"_s << QByteArray(notChosen[f]);
        }
        // Key tests come before weight tests, lookups after them.
        QTest::newRow("not chosen before empty weight")
            << ok << false << 4 << -1 << QString() << u"0"_s << QByteArray(notChosen[4]);
        // The rows below fix the order of the checks. For example, a key left at 0 is reported
        // before an empty or idle first weight.
        QTest::newRow("empty weight") << ok << false << -1 << -1 << QString() << u"100"_s
                                      << QByteArray(T::EmptyWeightBox.id);
        QTest::newRow("both zero") << ok << false << -1 << -1 << u"0"_s << u"0"_s << QByteArray(T::OneWeightNeeded.id);
        QTest::newRow("error reading") << ok << false << -1 << -1 << u"خطا"_s << u"100"_s
                                       << QByteArray(T::NotANumber.id);
        // The display's idle text and readings below zero are no weighing.
        const QByteArray idleRefusal = T::IdleWeight.id;
        const QByteArray negativeRefusal = T::NegativeWeight.id;
        // "00000" counts as the display's idle text while "0" is a plain zero. The next row shows
        // that the idle check comes before the both-zero check.
        QTest::newRow("idle second reading") << ok << false << -1 << -1 << u"38240"_s << u"00000"_s << idleRefusal;
        QTest::newRow("idle before both zero") << ok << false << -1 << -1 << u"00000"_s << u"0"_s << idleRefusal;
        // A minus reading is refused even with leading zeros, as "-00020" shows.
        QTest::newRow("negative first") << ok << false << -1 << -1 << u"-20"_s << u"14120"_s << negativeRefusal;
        QTest::newRow("negative second with zeros")
            << ok << false << -1 << -1 << u"38240"_s << u"-00020"_s << negativeRefusal;
        QTest::newRow("not chosen before idle")
            << ok << false << 3 << -1 << u"00000"_s << u"14120"_s << QByteArray(notChosen[3]);
        // The deleted goods row would be refused, but zero weights are reported first.
        QTest::newRow("weights before lookups") << ok << false << -1 << 0 << u"0"_s << u"0"_s
                                                << QByteArray(T::OneWeightNeeded.id);
        QTest::newRow("goods deleted") << ok << false << -1 << 0 << u"100"_s << u"0"_s << QByteArray(notChosen[0]);
        // Its own words: one blank more than when none was chosen.
        QTest::newRow("vehicle type deleted")
            << ok << false << -1 << 3 << u"100"_s << u"0"_s << QByteArray(T::VehicleTypeNotFound.id);
        QTest::newRow("destination deleted") << ok << false << -1 << 5 << u"100"_s << u"0"_s
                                             << QByteArray(notChosen[5]);
    }

    // Each refusal: its text, title and icon, nothing written, the entries kept.
    void saveRefusals()
    {
        QFETCH(QString, plate);
        QFETCH(bool, existing);
        QFETCH(int, unchosen);
        QFETCH(int, deleted);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QByteArray, message);

        // A stored open row, id 1, for plate 1234567. It is opened directly when existing is true
        // and is otherwise only a row that must stay unchanged.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, Maghsadid, "
             "Firstw, Compelet) VALUES (14000101, 1234567, 2, 2, 2, 2, 2, 3, 100, 0)"_s);
        m_ticket = existing ? std::optional<int32_t>(1) : std::nullopt;
        // Opening the stored ticket without the edit right is what makes the "no edit right" row
        // refuse.
        m_user.CanEditRecords = 0;
        auto form = openForm();
        if (!existing) {
            typePlate(*form, plate);
            // The wait on the recall is made only for seven-character plates.
            if (plate.size() == 7)
                QVERIFY(recalled(*form));
            enterAllCodes(*form);
        } else {
            QVERIFY(recalled(*form));
        }
        if (unchosen >= 0)
            list(*form, nameLists[unchosen])->setEditText(unchosen == 1 ? QString() : u"نامي ديگر"_s);
        if (deleted >= 0) {
            const char *tables[] = {"tblkala", "tblmoshtari", "tblRanande", "tblkhodrotype", "tblmabdamaghsad",
                                    "tblmabdamaghsad"};
            const char *keys[] = {"kalaid", "moshtariid", "Ranandeid", "KhodroID", "Mabdamaghsadid", "Mabdamaghsadid"};
            // Deletes the table row that the draft's key points to at this moment. The key stays
            // in the draft while its row is gone, and only a check at save time can notice.
            exec(u"DELETE FROM %1 WHERE %2 = %3"_s.arg(QString::fromLatin1(tables[deleted]), QString::fromLatin1(keys[deleted]))
                     .arg(form->draft().keys[deleted]));
        }
        typeWeight(*form, "Txt_1W", first);
        typeWeight(*form, "Txt_2W", second);
        // Read before the save, to show that a refused save does not advance the new-ticket
        // counter.
        const QString counter = Tickets::newTicketCounter();
        click(*form, "Btn_Save");

        QCOMPARE(ids(), QByteArrayList{message});
        QCOMPARE(titleId(), QByteArray(T::Notice.id));
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Information);
        QCOMPARE(scalar(u"SELECT count(*) FROM tblMain"_s).toInt(), 1);
        // The stored row was inserted without Karbarid, so any write by the refused save would
        // change this 0 to the user's 7.
        QCOMPARE(scalar(u"SELECT Karbarid FROM tblMain"_s).toInt(), 0);
        QCOMPARE(Tickets::newTicketCounter(), counter);
        QVERIFY(form->isVisible());
        QCOMPARE(box(*form, "Txt_1W")->text(), first);
        QCOMPARE(box(*form, "Txt_2W")->text(), second);
        // The three digit boxes still hold the typed digits; for a stored ticket that is the seven
        // loaded from its plate.
        QCOMPARE(box(*form, "Txt_Pelak")->text().size() + box(*form, "Txt_Pelak_3")->text().size()
                     + box(*form, "Txt_Pelak_iran")->text().size(),
                 existing ? 7 : plate.size());
    }

    void saveOutcome_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("complete");
        // A net of -1 marks an open save; other values are the net in kilograms. For example,
        // 38240 and 14120 in either order give 24120.
        QTest::addColumn<double>("net"); // words printed; -1: no print question

        QTest::newRow("first only") << u"38240"_s << u"0"_s << 0 << -1.0;
        QTest::newRow("second only") << u"0"_s << u"14120"_s << 0 << -1.0;
        QTest::newRow("both, lighter first") << u"14120"_s << u"38240"_s << 1 << 24120.0;
        QTest::newRow("both, equal") << u"14120"_s << u"14120"_s << 1 << 0.0;
    }

    // Complete or open from the box texts, the words of the net weight, the counter.
    void saveOutcome()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, complete);
        QFETCH(double, net);
        // With the setting at "41", one save leaves the counter at "42", as checked below.
        Settings::write(u"ROZ/Setting/RN"_s, u"41"_s);
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        enterAllCodes(*form);
        typeWeight(*form, "Txt_1W", first);
        typeWeight(*form, "Txt_2W", second);
        click(*form, "Btn_Save");

        // One weight gives the open-save text; two give the print question. With no answer queued,
        // a completing save still prints exactly once.
        QCOMPARE(texts(), QStringList{net < 0 ? savedOpen() : printQuestion()});
        QCOMPARE(m_prints, net < 0 ? 0 : 1);
        if (net >= 0) {
            QCOMPARE(m_atPrint.netWeight, double(net));
            // The printout's own figure.
            QCOMPARE(scalar(u"SELECT NetW FROM QrMain"_s).toDouble(), net);
        }
        QCOMPARE(scalar(u"SELECT Compelet FROM tblMain"_s).toInt(), complete);
        // Firstw is compared with the numeric value of the typed text, so "0" is stored as 0.
        QCOMPARE(scalar(u"SELECT Firstw FROM tblMain"_s).toDouble(), NumberFilter::NumericValue(first));
        QCOMPARE(scalar(u"SELECT Tarikh FROM tblMain"_s).toInt(), ShamsiFuction::ShamsiToday());
        QCOMPARE(Tickets::newTicketCounter(), u"42"_s);
        QVERIFY(form->isVisible());
        // After a save the form stays open, puts the caret back on the plate and clears every code
        // and name for the next vehicle.
        QCOMPARE(QApplication::focusWidget(), box(*form, "Txt_Pelak"));
        // Nothing of this vehicle is left for the next one.
        for (int f = 0; f < Tickets::LookupCount; ++f) {
            QCOMPARE(box(*form, codeBoxes[f])->text(), QString());
            QCOMPARE(list(*form, nameLists[f])->currentText(), QString());
        }
    }

    void storeReasons_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("existing");

        // Three causes of refusal. "changed" needs a stored ticket, because it edits the row the
        // form loaded.
        QTest::newRow("database out of reach, new ticket") << u"lost"_s << false;
        QTest::newRow("database out of reach, stored ticket") << u"lost"_s << true;
        QTest::newRow("changed at another station") << u"changed"_s << true;
        QTest::newRow("no sealing key, new ticket") << u"no key"_s << false;
        QTest::newRow("no sealing key, stored ticket") << u"no key"_s << true;
    }

    // A save the store refuses says why, writes nothing, keeps every entry; once
    // the cause is gone the same entries save.
    void storeReasons()
    {
        QFETCH(QString, reason);
        QFETCH(bool, existing);
        // A stored open ticket with a first weight of 38240. Both paths add a second weight of
        // 14120, so a successful save completes it.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, Maghsadid, "
             "Firstw, Secendw, Compelet) VALUES (14000101, 1234567, 2, 2, 2, 2, 2, 3, 38240, 0, 0)"_s);
        m_ticket = existing ? std::optional<int32_t>(1) : std::nullopt;
        m_user.CanEditRecords = 1;
        const QString counter = Tickets::newTicketCounter();
        auto form = openForm();
        if (!existing) {
            typePlate(*form, u"2345678"_s);
            QVERIFY(recalled(*form));
            enterAllCodes(*form);
            typeWeight(*form, "Txt_1W", u"38240"_s);
        } else {
            QVERIFY(recalled(*form));
        }
        typeWeight(*form, "Txt_2W", u"14120"_s);
        // Captures the text of every line edit on the form, to prove that the refused save changed
        // nothing on screen.
        const auto boxes = [&] {
            QStringList all;
            for (QLineEdit *edit : form->findChildren<QLineEdit *>())
                all.append(edit->text());
            return all;
        };
        const QStringList entered = boxes();

        std::function<void()> bringBack = [] {};
        // The current key is kept so that bringBack can restore it after the "no key" save.
        const QByteArray key = Seal::installationKey();
        QString expected;
        if (reason == u"lost"_s) {
            // loseTheDatabase returns the call that brings the database back. It runs right after
            // the save so the checks below can read tables.
            bringBack = loseTheDatabase();
            expected = RecordSet::unreachableText();
        } else if (reason == u"changed"_s) {
            // The row changes after the form loaded it, so the save finds it changed at another
            // station.
            exec(u"UPDATE tblMain SET Firstw = 40000 WHERE id = 1"_s);
            expected = RecordSet::changedElsewhereText();
        } else {
            Seal::setInstallationKey({});
            bringBack = [key] { Seal::setInstallationKey(key); };
            expected = RecordSet::noSealKeyText();
        }
        click(*form, "Btn_Save");
        // Runs before the checks, so the second save below meets the store in working order.
        bringBack();

        QCOMPARE(texts(), QStringList{expected});
        QCOMPARE(titleId(), QByteArray(T::Error.id));
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Critical);
        QVERIFY(form->isVisible());
        QCOMPARE(boxes(), entered);
        // rowsText joins the columns with ":" to give "1:0": still one row, and no second weight
        // written.
        QCOMPARE(rowsText(u"SELECT count(*), max(Secendw) FROM tblMain"_s), u"1:0"_s);
        QCOMPARE(Tickets::newTicketCounter(), counter);

        if (reason == u"lost"_s)
            return; // the form's own connection is gone with the one it had
        // The entries go over the ticket as another station left it.
        m_messages->shown.clear();
        // No answers the print question, so the retry saves without starting a print.
        m_messages->answers = {Messages::Answer::No};
        click(*form, "Btn_Save");
        // A new ticket now becomes row 2. A stored one keeps id 1 and takes the second weight.
        QCOMPARE(texts(), QStringList{printQuestion(existing ? 1 : 2)});
        QCOMPARE(rowsText(u"SELECT count(*), max(Secendw) FROM tblMain"_s), existing ? u"1:14120"_s : u"2:14120"_s);
        if (existing)
            QCOMPARE(scalar(u"SELECT Firstw FROM tblMain"_s).toInt(), 38240);
    }

    void recall_data()
    {
        // The choice index counts from 0 over the offered tickets, followed by the new-ticket
        // option. -1 closes the question without an answer.
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("letter");  // typed after the digits
        QTest::addColumn<int>("choice");      // answer when asked which ticket; -1 closes the question
        QTest::addColumn<int>("offered");     // tickets offered in the question, 0: not asked
        QTest::addColumn<int>("expected");    // ticket id recalled, 0: a new ticket
        QTest::addColumn<QString>("letterAfter");

        // 1: today, open, 12ب345-67; 2: today, open, 12ج345-67; 3: today, complete;
        // 4: yesterday, open; 5: today, open, a plate with a leading zero; 6: today,
        // open, an Arabic ye; 7: today, open, its letter never recorded.
        QTest::newRow("own letter") << u"1234567"_s << u"ب"_s << -1 << 0 << 1 << u"ب"_s;
        QTest::newRow("same digits, other letter") << u"1234567"_s << u"ج"_s << -1 << 0 << 2 << u"ج"_s;
        QTest::newRow("same digits, letter without a ticket") << u"1234567"_s << u"الف"_s << -1 << 0 << 0 << u"الف"_s;
        // Two tickets are offered; index 1 is ticket 2 and index 2 is the new-ticket option.
        QTest::newRow("no letter, several open: one chosen") << u"1234567"_s << QString() << 1 << 2 << 2 << u"ج"_s;
        QTest::newRow("no letter, several open: new chosen") << u"1234567"_s << QString() << 2 << 2 << 0 << QString();
        QTest::newRow("no letter, several open: closed") << u"1234567"_s << QString() << -1 << 2 << 0 << QString();
        // The stored plate 123456 is found by the typed 0123456, and its letter is filled into the
        // empty letter box.
        QTest::newRow("no letter, one open") << u"0123456"_s << QString() << -1 << 0 << 5 << u"ط"_s;
        QTest::newRow("Persian ye finds the Arabic one") << u"3333333"_s << u"ی"_s << -1 << 0 << 6 << u"ی"_s;
        // Ticket 7 was stored with "-" as its letter. Index 0 says the typed plate is that truck;
        // index 1 starts a new ticket.
        QTest::newRow("letter never recorded: the same truck") << u"4444444"_s << u"ب"_s << 0 << 1 << 7 << u"ب"_s;
        QTest::newRow("letter never recorded: another truck") << u"4444444"_s << u"ب"_s << 1 << 1 << 0 << u"ب"_s;
        QTest::newRow("complete one not recalled") << u"7654321"_s << u"د"_s << -1 << 0 << 0 << u"د"_s;
        QTest::newRow("earlier day not found") << u"5555555"_s << u"س"_s << -1 << 0 << 0 << u"س"_s;
        QTest::newRow("no ticket") << u"9999999"_s << QString() << -1 << 0 << 0 << QString();
    }

    void recall()
    {
        QFETCH(QString, digits);
        QFETCH(QString, letter);
        QFETCH(int, choice);
        QFETCH(int, offered);
        QFETCH(int, expected);
        QFETCH(QString, letterAfter);
        // Row Tarikh values come from the same ShamsiFuction calls the form uses, so "today"
        // matches whatever day the test runs on.
        const int today = ShamsiFuction::ShamsiToday();
        const int yesterday = ShamsiFuction::ShamsiFromDate(QDate::currentDate().addDays(-1));
        // Inserted in the order of the comment above, so the rows take ids 1 to 7.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Khodroharf, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, "
             "Maghsadid, Firstw, Datefw, Timefw, Secendw, Compelet) VALUES "
             "(%1, 1234567, 'ب', 2, 3, 2, 2, 2, 3, 38240, '1403/01/05', '08:10:00', 0, 0), "
             "(%1, 1234567, 'ج', 3, 2, 2, 2, 3, 2, 11111, '1403/01/05', '09:00:00', 0, 0), "
             "(%1, 7654321, 'د', 2, 2, 2, 2, 2, 3, 30000, '1403/01/05', '08:00:00', 12000, 1), "
             "(%2, 5555555, 'س', 2, 2, 2, 2, 2, 3, 30000, '1403/01/04', '08:00:00', 0, 0), "
             "(%1, 123456, 'ط', 4, 2, 2, 2, 2, 3, 20000, '1403/01/05', '10:00:00', 0, 0), "
             "(%1, 3333333, 'ي', 2, 2, 2, 2, 2, 3, 25000, '1403/01/05', '10:30:00', 0, 0), "
             "(%1, 4444444, '-', 2, 2, 2, 2, 2, 3, 26000, '1403/01/05', '11:00:00', 0, 0)"_s.arg(today).arg(yesterday));
        // Queued even for rows with no question, where it is simply never used.
        m_messages->choiceAnswers = {choice};
        auto form = openForm();
        typePlate(*form, digits, letter);
        QCOMPARE(QApplication::focusWidget(), box(*form, "Txt_Pelak_harf"));
        QVERIFY(recalled(*form));
        if (letter.isEmpty() && offered > 0) {
            // Asked only once the letter box is left without a letter.
            QVERIFY(m_messages->choices.isEmpty());
            // Return leaves the letter box empty, and that is what raises the question.
            QTest::keyClick(box(*form, "Txt_Pelak_harf"), Qt::Key_Return);
            QVERIFY(QTest::qWaitFor([&] { return !m_messages->choices.isEmpty(); }, 2000));
        }
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(m_messages->choices.size(), offered > 0 ? 1 : 0);
        if (offered > 0) {
            const Messages::Choice &asked = m_messages->choices.first();
            QCOMPARE(QByteArray(asked.textId), QByteArray(T::WhichTicket.id));
            // The tickets by number and whole plate, then a new ticket.
            QCOMPARE(asked.options.size(), offered + 1);
            QCOMPARE(asked.options.last(), T::NewTicketOption.str());
            // The first option of plate 1234567 is ticket 1, compared with its bidi marks removed.
            if (digits == u"1234567"_s)
                QCOMPARE(withoutBidiMarks(asked.options.first()), u"قبض 1 : پلاك 12 ب 345 - 67"_s);
        }
        QCOMPARE(box(*form, "Txt_Pelak_harf")->text(), letterAfter);
        if (expected == 0) {
            QVERIFY(form->draft().isNew());
            QCOMPARE(box(*form, "Txt_1W")->text(), u"0"_s);
            QCOMPARE(list(*form, "DtaC_Kala")->currentText(), u"-"_s);
            return;
        }
        QVERIFY(!form->draft().isNew());
        QCOMPARE(int(form->draft().id), expected);
        if (expected != 1 && expected != 5)
            return;
        // Ticket 1 holds Kalaid 2 and Moshtariid 3; ticket 5 holds Kalaid 4 (the second code-12
        // row) and Moshtariid 2. Both hold Maghsadid 3.
        QCOMPARE(list(*form, "DtaC_Kala")->currentText(), expected == 1 ? u"گندم"_s : u"آهن"_s);
        QCOMPARE(form->draft().keys[0], expected == 1 ? 2 : 4);
        QCOMPARE(list(*form, "DtaC_Moshtari")->currentText(), expected == 1 ? u"شرکت ب"_s : u"شرکت الف"_s);
        QCOMPARE(list(*form, "DtaC_Maghsad")->currentText(), u"اصفهان"_s);
        QCOMPARE(box(*form, "Txt_1W")->text(), expected == 1 ? u"38240"_s : u"20000"_s);
        QCOMPARE(box(*form, "Txt_2W")->text(), u"0"_s);
        // The stored first weighing keeps its date and time.
        QCOMPARE(form->draft().first.date, u"1403/01/05"_s);
        QCOMPARE(form->draft().first.time, expected == 1 ? u"08:10:00"_s : u"10:00:00"_s);
        // With the first weighing loaded, the caret goes to Txt_2W with its "0" selected.
        QCOMPARE(QApplication::focusWidget(), box(*form, "Txt_2W"));
        QCOMPARE(box(*form, "Txt_2W")->selectedText(), u"0"_s);
        // A recall sets the names only; the code boxes stay empty.
        QCOMPARE(box(*form, "Code_Kala")->text(), QString());
    }

    // The letter typed or changed after the digits: the recall follows the whole
    // plate, and the second truck's weighing never lands on the first one's ticket.
    void letterChangeFollowsTheWholePlate_data()
    {
        QTest::addColumn<bool>("otherOpen"); // 12ج345-67 has an open ticket too
        QTest::newRow("other letter becomes a new ticket") << false;
        QTest::newRow("other letter recalls its own ticket") << true;
    }

    void letterChangeFollowsTheWholePlate()
    {
        QFETCH(bool, otherOpen);
        const int today = ShamsiFuction::ShamsiToday();
        // Ticket 1 belongs to letter ب. Row 2 for ج is added only when otherOpen is set, so the
        // letter change either recalls it or starts new.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Khodroharf, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, "
             "Maghsadid, Firstw, Datefw, Timefw, Secendw, Compelet) VALUES "
             "(%1, 1234567, 'ب', 2, 3, 2, 2, 2, 3, 38240, '1403/01/05', '08:10:00', 0, 0)"_s.arg(today));
        if (otherOpen) {
            exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Khodroharf, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, "
                 "Mabdaid, Maghsadid, Firstw, Datefw, Timefw, Secendw, Compelet) VALUES "
                 "(%1, 1234567, 'ج', 3, 2, 2, 2, 3, 2, 11111, '1403/01/05', '09:00:00', 0, 0)"_s.arg(today));
        }
        auto form = openForm();
        // Digits first: the one open ticket of ب, had it been asked for alone.
        typePlate(*form, u"1234567"_s, u"ب"_s);
        QVERIFY(recalled(*form));
        QCOMPARE(int(form->draft().id), 1);
        // Changing only the letter starts a new recall; no question is asked, as the next check
        // shows.
        box(*form, "Txt_Pelak_harf")->setText(u"ج"_s);
        QVERIFY(recalled(*form));
        QVERIFY(m_messages->choices.isEmpty());
        if (otherOpen) {
            QVERIFY(!form->draft().isNew());
            QCOMPARE(int(form->draft().id), 2);
            QCOMPARE(box(*form, "Txt_1W")->text(), u"11111"_s);
        } else {
            QVERIFY(form->draft().isNew());
            QCOMPARE(box(*form, "Txt_1W")->text(), u"0"_s);
        }
        enterAllCodes(*form);
        typeWeight(*form, "Txt_1W", u"30500"_s);
        m_messages->answers = {Messages::Answer::No};
        click(*form, "Btn_Save");
        // The ب ticket is as it was; ج's weighing is on ج's own ticket.
        QCOMPARE(scalar(u"SELECT Khodroharf || ' ' || Firstw || ' ' || Secendw FROM tblMain WHERE id = 1"_s).toString(),
                 u"ب 38240 0"_s);
        // Two rows in both cases: row 2 is either updated from 11111 to 30500 or inserted as a new
        // ticket.
        QCOMPARE(scalar(u"SELECT count(*) FROM tblMain"_s).toInt(), 2);
        QCOMPARE(scalar(u"SELECT Khodroharf || ' ' || Firstw FROM tblMain WHERE id = 2"_s).toString(), u"ج 30500"_s);
    }

    // Several open tickets of the digits and no letter yet: the letter typed next
    // decides without a question, and a save with the box still empty asks first.
    void severalOpenTicketsWaitForTheLetter_data()
    {
        QTest::addColumn<QString>("letter"); // typed after the digits; empty: saved at once
        QTest::addColumn<int>("expected");
        QTest::newRow("letter typed") << u"ج"_s << 2;
        QTest::newRow("saved without a letter") << QString() << 1;
    }

    void severalOpenTicketsWaitForTheLetter()
    {
        QFETCH(QString, letter);
        QFETCH(int, expected);
        // Two open tickets share the digits but differ in letter, so the digits alone cannot pick
        // one.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Khodroharf, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, "
             "Maghsadid, Firstw, Datefw, Timefw, Secendw, Compelet) VALUES "
             "(%1, 1234567, 'ب', 2, 3, 2, 2, 2, 3, 38240, '1403/01/05', '08:10:00', 0, 0), "
             "(%1, 1234567, 'ج', 3, 2, 2, 2, 3, 2, 11111, '1403/01/05', '09:00:00', 0, 0)"_s.arg(
                 ShamsiFuction::ShamsiToday()));
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        // No question is asked while the letter box is only waiting for input; the form stays on a
        // new ticket.
        QVERIFY(m_messages->choices.isEmpty());
        QVERIFY(form->draft().isNew());
        QCOMPARE(box(*form, "Txt_1W")->text(), u"0"_s);
        if (!letter.isEmpty()) {
            box(*form, "Txt_Pelak_harf")->setText(letter);
            QVERIFY(recalled(*form));
            QVERIFY(m_messages->choices.isEmpty());
            QVERIFY(!form->draft().isNew());
            QCOMPARE(int(form->draft().id), expected);
            return;
        }
        // Index 0 picks ticket 1, the ب one, when the save raises the question.
        m_messages->choiceAnswers = {0};
        enterAllCodes(*form);
        typeWeight(*form, "Txt_2W", u"14120"_s);
        click(*form, "Btn_Save");
        QCOMPARE(m_messages->choices.size(), 1);
        // The ticket chosen is recalled and the save goes no further: the operator sees
        // it before it is written.
        QCOMPARE(int(form->draft().id), expected);
        QCOMPARE(box(*form, "Txt_Pelak_harf")->text(), u"ب"_s);
        QCOMPARE(scalar(u"SELECT count(*) FROM tblMain"_s).toInt(), 2);
        // The save stopped after the recall, so ticket 1's second weight is still 0.
        QCOMPARE(scalar(u"SELECT Secendw FROM tblMain WHERE id = 1"_s).toInt(), 0);
    }

    // A letter typed after the names of a new ticket leaves them: the plate still
    // means a new ticket.
    void letterTypedLateKeepsTheEntries()
    {
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        enterAllCodes(*form);
        typeWeight(*form, "Txt_1W", u"30500"_s);
        // No ticket exists for letter ب, so the recall keeps the new ticket and every entry
        // already made.
        box(*form, "Txt_Pelak_harf")->setText(u"ب"_s);
        QVERIFY(recalled(*form));
        QVERIFY(form->draft().isNew());
        QCOMPARE(list(*form, "DtaC_Kala")->currentText(), u"گندم"_s);
        QCOMPARE(box(*form, "Txt_1W")->text(), u"30500"_s);
        QCOMPARE(form->draft().first.kg, 30500.0);
    }

    // A ticket saved without a letter is recalled by a typed letter only when the
    // operator says it is that truck; the save then records the letter.
    void aLetterTypedForATicketWithoutOne()
    {
        // A stored ticket whose letter is "-". Typing ب offers it in a question, and choice 0 says
        // it is the same truck.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Khodroharf, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, "
             "Maghsadid, Firstw, Datefw, Timefw, Secendw, Compelet) VALUES "
             "(%1, 1234567, '-', 2, 3, 2, 2, 2, 3, 38240, '1403/01/05', '08:10:00', 0, 0)"_s.arg(ShamsiFuction::ShamsiToday()));
        m_messages->choiceAnswers = {0};
        auto form = openForm();
        typePlate(*form, u"1234567"_s, u"ب"_s);
        QVERIFY(recalled(*form));
        QCOMPARE(m_messages->choices.size(), 1);
        // The option shows "-" in place of the letter, because none was recorded.
        QCOMPARE(withoutBidiMarks(m_messages->choices.first().options.first()), u"قبض 1 : پلاك 12 - 345 - 67"_s);
        QCOMPARE(int(form->draft().id), 1);
        QCOMPARE(box(*form, "Txt_Pelak_harf")->text(), u"ب"_s);
        enterAllCodes(*form);
        typeWeight(*form, "Txt_2W", u"14120"_s);
        m_messages->answers = {Messages::Answer::No};
        click(*form, "Btn_Save");
        // The save writes the typed letter onto the stored ticket.
        QCOMPARE(scalar(u"SELECT Khodroharf || ' ' || Secendw FROM tblMain WHERE id = 1"_s).toString(), u"ب 14120"_s);
        QCOMPARE(scalar(u"SELECT count(*) FROM tblMain"_s).toInt(), 1);
    }

    // A plate typed and saved at once, before the recall timer has run: the save acts
    // on the new plate, never on the open ticket of the plate typed before it.
    void saveRightAfterTypingActsOnTheNewPlate()
    {
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Khodroharf, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, "
             "Maghsadid, Firstw, Datefw, Timefw, Secendw, Compelet) VALUES "
             "(%1, 1234567, 'ب', 2, 3, 2, 2, 2, 3, 38240, '1403/01/05', '08:10:00', 0, 0)"_s.arg(ShamsiFuction::ShamsiToday()));
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        QVERIFY(!form->draft().isNew());
        typeWeight(*form, "Txt_2W", u"14120"_s);
        // The new plate is typed while the recall is still pending, which the Timer2 check
        // confirms.
        typePlate(*form, u"7777777"_s);
        QVERIFY(form->Timer2->isActive());
        click(*form, "Btn_Save");
        // Ticket 1 keeps its second weight, its open state and its plate, so the 14120 typed for
        // it was not saved there.
        QCOMPARE(scalar(u"SELECT Secendw FROM tblMain WHERE ID = 1"_s).toInt(), 0);
        QCOMPARE(scalar(u"SELECT Compelet FROM tblMain WHERE ID = 1"_s).toInt(), 0);
        QCOMPARE(scalar(u"SELECT Khodroid FROM tblMain WHERE ID = 1"_s).toInt(), 1234567);
    }

    void storedEmptyWeight_data()
    {
        QTest::addColumn<bool>("openTicket");
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << false << true;
        QTest::newRow("declined") << false << false;
        QTest::newRow("not offered for an open ticket") << true << true;
    }

    void storedEmptyWeight()
    {
        QFETCH(bool, openTicket);
        QFETCH(bool, accept);
        // A stored empty weight for the plate with no letter column given, so it serves the plate
        // as typed without a letter.
        exec(u"INSERT INTO tblFixWeight (PelakID, EmptyWeight, EmptyDate, EmptyTime) VALUES (2345678, 14120, '1402/12/01', '07:30:00')"_s);
        if (openTicket) {
            // An open ticket today for the same plate. Its first weight is loaded instead, and no
            // offer is made.
            exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Kalaid, Moshtariid, Firstw, Compelet) VALUES (%1, 2345678, 2, 2, 38000, 0)"_s
                     .arg(ShamsiFuction::ShamsiToday()));
        }
        m_messages->answers = {accept ? Messages::Answer::Yes : Messages::Answer::No};
        auto form = openForm();
        typePlate(*form, u"2345678"_s);
        QVERIFY(recalled(*form));
        if (openTicket) {
            QVERIFY(m_messages->shown.isEmpty());
            QCOMPARE(box(*form, "Txt_1W")->text(), u"38000"_s);
            return;
        }
        QCOMPARE(ids(), QByteArrayList{T::UseEmptyWeight.id});
        QCOMPARE(m_messages->shown.at(0).buttons, Messages::Buttons::YesNo);
        // Accepting copies the stored weight, date and time into the first weighing. Declining
        // leaves "0" and empty stamps.
        QCOMPARE(box(*form, "Txt_1W")->text(), accept ? u"14120"_s : u"0"_s);
        QCOMPARE(form->draft().first.kg, accept ? 14120.0 : 0.0);
        QCOMPARE(form->draft().first.date, accept ? u"1402/12/01"_s : QString());
        QCOMPARE(form->draft().first.time, accept ? u"07:30:00"_s : QString());
        if (!accept)
            return;

        // Accepted and saved with the loaded weight: complete at once, with its stored
        // stamp (the destination is chosen by name, so the chain does not pass Txt_1W).
        enterAllCodes(*form);
        // Focus moves straight to Txt_2W, so Txt_1W is never left and the stored stamp survives.
        box(*form, "Txt_2W")->setFocus();
        QCOMPARE(form->draft().first.date, u"1402/12/01"_s); // Txt_1W was left unchanged
        m_messages->answers = {Messages::Answer::Yes};
        // Retyping the plate recalls again; the queued Yes accepts the offer once more.
        typePlate(*form, u"2345678"_s);
        QVERIFY(recalled(*form));
        // Families 0 to 4 get 11 + 10*f, that is 11, 21, 31, 41 and 51. The destination is chosen
        // by name.
        for (int f = 0; f < Tickets::LookupCount - 1; ++f)
            enterCode(*form, f, QString::number(11 + 10 * f));
        list(*form, "DtaC_Maghsad")->setEditText(u"اصفهان"_s);
        // 38240 against the stored 14120 completes the ticket with a net of 24120, and the first
        // weighing keeps its 1402/12/01 stamp.
        typeWeight(*form, "Txt_2W", u"38240"_s);
        m_messages->answers = {Messages::Answer::No};
        click(*form, "Btn_Save");
        QCOMPARE(texts().last(), printQuestion());
        QCOMPARE(scalar(u"SELECT Firstw || ' ' || Datefw || ' ' || Timefw || ' ' || Compelet || ' ' || Khodroharf FROM tblMain"_s)
                     .toString(),
                 u"14120 1402/12/01 07:30:00 1 -"_s);
        // No to the print question, so nothing was printed.
        QCOMPARE(m_prints, 0);
    }

    // The stored empty weight of the whole plate; one stored without a letter serves
    // any letter, and without a letter typed only a plate's one stored weight is offered.
    void storedEmptyWeightOfTheWholePlate_data()
    {
        // Each "letter:weight" string becomes one tblFixWeight row of plate 2345678. "-" stands
        // for a row stored without a letter.
        QTest::addColumn<QStringList>("stored"); // letter:weight of 2345678
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("offered");        // 0: none
        QTest::addColumn<QString>("letterAfter");
        QTest::addColumn<int>("afterOther");     // first weight once the letter becomes د; -1: not tried
        const QStringList both{u"-:14120"_s, u"ب:15000"_s};
        QTest::newRow("own letter") << both << u"ب"_s << 15000 << u"ب"_s << 14120;
        QTest::newRow("other letter takes the one without") << both << u"ج"_s << 14120 << u"ج"_s << 14120;
        QTest::newRow("no letter, several: none yet") << both << QString() << 0 << QString() << -1;
        QTest::newRow("another truck's only") << QStringList{u"ب:15000"_s} << u"ج"_s << 0 << u"ج"_s << -1;
        QTest::newRow("no letter, one stored: its letter too")
            << QStringList{u"ب:15000"_s} << QString() << 15000 << u"ب"_s << -1;
        QTest::newRow("Arabic kaf stored, Persian typed")
            << QStringList{u"ك:15500"_s} << u"ک"_s << 15500 << u"ک"_s << 0;
    }

    void storedEmptyWeightOfTheWholePlate()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, typed);
        QFETCH(int, offered);
        QFETCH(QString, letterAfter);
        QFETCH(int, afterOther);
        // section(':') splits each entry: "ب:15000" stores PelakHarf ب with EmptyWeight 15000.
        for (const QString &row : std::as_const(stored)) {
            exec(u"INSERT INTO tblFixWeight (PelakID, PelakHarf, EmptyWeight, EmptyDate, EmptyTime) "
                 "VALUES (2345678, '%1', %2, '1402/12/01', '07:30:00')"_s.arg(row.section(u':', 0, 0),
                                                                             row.section(u':', 1)));
        }
        auto form = openForm();
        typePlate(*form, u"2345678"_s, typed);
        QVERIFY(recalled(*form));
        QCOMPARE(ids(), offered ? QByteArrayList{T::UseEmptyWeight.id} : QByteArrayList());
        // Txt_1W holds the offered weight, or "0" when offered is 0.
        QCOMPARE(box(*form, "Txt_1W")->text(), QString::number(offered));
        QCOMPARE(box(*form, "Txt_Pelak_harf")->text(), letterAfter);
        if (afterOther < 0)
            return;
        // Another letter: a weight stored for the letter before goes, the one stored
        // without a letter is offered in its place, and one that still serves stays.
        const qsizetype asked = texts().size();
        box(*form, "Txt_Pelak_harf")->setText(u"د"_s);
        QVERIFY(recalled(*form));
        QCOMPARE(box(*form, "Txt_1W")->text(), QString::number(afterOther));
        // A new offer appears only when the weight after the letter change is non-zero and
        // differs. With own letter, 15000 turns into 14120 with one more message; with other
        // letter, 14120 stays and no message is added.
        QCOMPARE(texts().size(), asked + (afterOther != 0 && afterOther != offered ? 1 : 0));
    }

    void readingAsksBeforeReplacing()
    {
        // ScalePlayer feeds the station's live weight; stand() holds a steady value, which the
        // form reads as stable.
        ScalePlayer scale(&m_home->station().liveWeight());
        scale.stand(38240);
        auto form = openForm();
        click(*form, "Btn_1WReading");
        QCOMPARE(box(*form, "Txt_1W")->text(), u"38240"_s);
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(form->draft().first.kg, 38240.0);
        // The time has eight characters, the length of stored times such as 08:10:00.
        QCOMPARE(form->draft().first.time.size(), 8);
        QCOMPARE(form->draft().first.taking, WeightTaking::ReadStable);

        scale.stand(12000);
        // No keeps 38240. The next press, with no answer queued, replaces it with 12000.
        m_messages->answers = {Messages::Answer::No};
        click(*form, "Btn_1WReading");
        QCOMPARE(ids(), QByteArrayList{T::FirstAgain.id});
        QCOMPARE(m_messages->shown.at(0).defaultAnswer, Messages::Answer::No); // Enter keeps the weighing
        QCOMPARE(box(*form, "Txt_1W")->text(), u"38240"_s);
        click(*form, "Btn_1WReading");
        QCOMPARE(box(*form, "Txt_1W")->text(), u"12000"_s);
    }

    // Nothing real on the scale is never a weight: each reason has its message and
    // the box keeps what it held.
    void readingRefusedWithoutAWeight()
    {
        auto form = openForm();
        // No ScalePlayer is attached yet, so the reading finds no connection.
        click(*form, "Btn_2WReading");
        QCOMPARE(texts(), QStringList{noConnection});
        QCOMPARE(box(*form, "Txt_2W")->text(), u"0"_s);

        ScalePlayer scale(&m_home->station().liveWeight());
        scale.garble();
        // QTRY waits until the garbled feed has turned the live state to Unreadable before the
        // button is pressed.
        QTRY_COMPARE(m_home->station().liveWeight().reading().state, ScaleState::Unreadable);
        m_messages->shown.clear();
        click(*form, "Btn_2WReading");
        QCOMPARE(texts(), QStringList{unreadable});
        QCOMPARE(box(*form, "Txt_2W")->text(), u"0"_s);
        QCOMPARE(form->draft().second.kg, 0.0);
        QCOMPARE(form->draft().second.time, QString());
    }

    // A moving weight: the button waits and takes the weight once it settles, or
    // says it did not settle; an office whose indicator never settles may take it
    // as it stands, marked as such on the ticket.
    void readingWaitsForTheWeightToSettle()
    {
        ScalePlayer scale(&m_home->station().liveWeight());
        scale.move(20000);
        auto form = openForm();
        auto *button = child<QPushButton>(*form, "Btn_1WReading");
        const QString caption = button->text();
        click(*form, "Btn_1WReading");
        // While the weight moves, the button shows the waiting caption and the form reports that
        // it is waiting.
        QCOMPARE(button->text(), WeightTake::waitingText());
        QVERIFY(form->isWaitingForWeight());
        click(*form, "Btn_1WReading"); // a second press while waiting does nothing
        scale.stand(20020);
        QTRY_COMPARE(box(*form, "Txt_1W")->text(), u"20020"_s);
        QCOMPARE(button->text(), caption);
        QCOMPARE(form->draft().first.taking, WeightTaking::ReadStable);
        QVERIFY(m_messages->shown.isEmpty());

        // With the wait set to 600 ms, the refusal names 0.6 seconds.
        ScaleSettings::stableWaitMs.setValue(600);
        scale.move(30000);
        click(*form, "Btn_2WReading");
        QTRY_COMPARE(texts(), QStringList{u"وزن در 0.6 ثانيه ثابت نشد و وزني خوانده نشد . پس از توقف كامل خودرو دوباره بخوانيد"_s});
        QCOMPARE(box(*form, "Txt_2W")->text(), u"0"_s);
        QCOMPARE(child<QPushButton>(*form, "Btn_2WReading")->text(), caption);

        // With stable readings no longer required, the moving weight is taken at once and the
        // draft marks it ReadUnstable.
        ScaleSettings::requireStable.setValue(false);
        m_messages->shown.clear();
        click(*form, "Btn_2WReading");
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(box(*form, "Txt_2W")->text(), FrameReader::plainNumber(m_home->station().liveWeight().reading().kg));
        QCOMPARE(form->draft().second.taking, WeightTaking::ReadUnstable);
    }

    // A stored ticket opened and saved without touching a weight keeps both
    // weighings' dates, times and how they were taken.
    void untouchedSaveKeepsBothTimes()
    {
        // A complete ticket with both stamps and taken-codes 1 and 2. Opening and saving it must
        // leave all eight values as they were.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Khodroharf, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, "
             "Maghsadid, Karbarid, Tarefe, Firstw, Datefw, Timefw, FirstwTaken, Secendw, Datesw, Timesw, SecendwTaken, Compelet) "
             "VALUES (14020101, 2345678, 'ب', 2, 2, 2, 2, 2, 3, 1, 10, 38240, '1402/01/01', '08:00:00', 1, 14120, "
             "'1402/01/01', '09:30:00', 2, 1)"_s);
        m_ticket = std::optional<int32_t>(1);
        m_user.CanEditRecords = 1;
        const QString stamps = u"SELECT Datefw || ' ' || Timefw || ' ' || FirstwTaken || ' ' || Datesw || ' ' || Timesw "
                               "|| ' ' || SecendwTaken || ' ' || Firstw || ' ' || Secendw FROM tblMain"_s;
        const QString before = scalar(stamps).toString();
        auto form = openForm();
        QVERIFY(recalled(*form));
        QCOMPARE(QApplication::focusWidget(), box(*form, "Txt_2W"));
        m_messages->answers = {Messages::Answer::No};
        click(*form, "Btn_Save");
        QCOMPARE(texts(), QStringList{printQuestion()});
        // The concatenated stamps match the text read before the save.
        QCOMPARE(scalar(stamps).toString(), before);
    }

    void existingTicket_data()
    {
        QTest::addColumn<int>("canEdit");
        // Both 1 and 255 count as the right to edit stored tickets.
        QTest::newRow("may edit") << 1;
        QTest::newRow("administrator") << 255;
    }

    // Opened from the main list: loaded, banner, saved (re-stamping the second
    // weighing), then closed.
    void existingTicket()
    {
        QFETCH(int, canEdit);
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Khodroharf, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, "
             "Maghsadid, Karbarid, Tarefe, Firstw, Datefw, Timefw, Secendw, Datesw, Timesw, Compelet) VALUES "
             "(14020101, 2345678, 'ب', 2, 2, 2, 2, 2, 3, 1, 10, 38240, '1402/01/01', '08:00:00', 0, '', '', 0)"_s);
        // The vehicle type's TarefeTozin changes after the ticket was stored with Tarefe 10. The
        // save below writes 30000.
        exec(u"UPDATE tblkhodrotype SET TarefeTozin = 30000 WHERE KhodroID = 2"_s);
        m_ticket = std::optional<int32_t>(1);
        m_user.CanEditRecords = uint8_t(canEdit);
        auto form = openForm();
        // Khodroid 2345678 is split over the boxes as 23, 456 and 78.
        QCOMPARE(box(*form, "Txt_Pelak")->text(), u"23"_s);
        QCOMPARE(box(*form, "Txt_Pelak_3")->text(), u"456"_s);
        QCOMPARE(box(*form, "Txt_Pelak_iran")->text(), u"78"_s);
        QCOMPARE(child<QWidget>(*form, "Panel3")->palette().color(QPalette::Window), QColor(128, 128, 0));
        QVERIFY(recalled(*form));
        QCOMPARE(list(*form, "DtaC_Mabda")->currentText(), u"تهران"_s);
        QCOMPARE(QApplication::focusWidget(), box(*form, "Txt_2W"));
        // A change of a digit box does not recall again in this mode.
        box(*form, "Txt_Pelak")->setText(u"24"_s);
        box(*form, "Txt_Pelak")->setText(u"23"_s);
        // Editing a digit box of a stored ticket starts no recall, so Timer2 stays stopped.
        QVERIFY(!form->Timer2->isActive());

        typeWeight(*form, "Txt_2W", u"14120"_s);
        // Yes to the print question, so exactly one ticket print is counted, for id 1 with a net
        // of 38240 - 14120 = 24120.
        m_messages->answers = {Messages::Answer::Yes};
        click(*form, "Btn_Save");
        QCOMPARE(texts(), QStringList{printQuestion()});
        QCOMPARE(m_prints, 1);
        QCOMPARE(m_atPrint.ticketId, 1);
        QCOMPARE(m_atPrint.netWeight, 24120.0);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // Tarikh and Datefw keep their stored values. Datesw takes today, Karbarid takes the
        // editing user's 7 and Tarefe takes the new 30000.
        QCOMPARE(scalar(u"SELECT Tarikh || ' ' || Secendw || ' ' || Datesw || ' ' || Compelet || ' ' || Karbarid || ' ' "
                        "|| Tarefe || ' ' || Datefw FROM tblMain"_s).toString(),
                 u"14020101 14120 %1 1 7 30000 1402/01/01"_s.arg(ShamsiFuction::ShamsiTodayText()));
        QCOMPARE(scalar(u"SELECT count(*) FROM tblMain"_s).toInt(), 1);
        // Saving an edit leaves the new-ticket counter at "0".
        QCOMPARE(Tickets::newTicketCounter(), u"0"_s);
    }

    // A ticket deleted since the list was read, and a name whose row is gone.
    void existingTicketGone()
    {
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, Maghsadid, "
             "Firstw, Compelet) VALUES (14020101, 2345678, 2, 2, 2, 9, 2, 3, 100, 0)"_s);
        m_ticket = 1;
        m_user.CanEditRecords = 1;
        auto form = openForm();
        QVERIFY(recalled(*form));
        // Type 9 has no row, so its list is blank and the key is 0.
        QCOMPARE(list(*form, "DtaC_khodrotype")->currentText(), QString()); // type 9 does not exist
        QCOMPARE(form->draft().keys[3], 0);
        // The ticket is deleted after the form loaded it; the save then shows one message, closes
        // the form and inserts nothing.
        exec(u"DELETE FROM tblMain"_s);
        enterCode(*form, 3, u"41"_s);
        click(*form, "Btn_Save");
        QCOMPARE(texts().size(), 1);
        QVERIFY(!form->isVisible());
        QCOMPARE(scalar(u"SELECT count(*) FROM tblMain"_s).toInt(), 0);

        m_messages->shown.clear();
        // A form opened on the vanished id 1 closes by itself after one Notice message.
        auto gone = makeForm();
        gone->show();
        QTRY_VERIFY(!gone->isVisible());
        QCOMPARE(texts().size(), 1);
        QCOMPARE(titleId(), QByteArray(T::Notice.id));
    }

    // Rows saved in the master data screen are chosen as it closes; a place is the
    // origin or the destination as the button that opened the screen says.
    void pickUpOfAddedRows()
    {
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        QList<int> tabs;
        // The master data screen is replaced by a hook that records the tab it was asked for and
        // returns the new keys per family. Zero means nothing was added.
        form->openDefine = [&](int tab) {
            tabs.append(tab);
            FrmNew::AddedRows added{};
            if (tab != 0)
                return added; // closed without saving
            exec(u"INSERT INTO tblkala (kalaCode, kalaname) VALUES (13, 'جو')"_s);
            exec(u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (53, 'قم')"_s);
            // The new goods row gets key 5 after keys 1 to 4, and the place "قم" gets key 4.
            // Customers is handed 3, an existing row.
            added[int(MasterData::Family::Goods)] = 5;
            added[int(MasterData::Family::Places)] = 4;
            added[int(MasterData::Family::Customers)] = 3;
            return added;
        };
        QSignalSpy lookups(form.get(), &FrmNew::lookupsChanged);
        child<QPushButton>(*form, "Btn_Addmaghsad")->click();
        child<QPushButton>(*form, "Btn_AddKala")->click();
        // The destination button asks for tab 3 and the goods button for tab 0. Each visit emits
        // lookupsChanged once.
        QCOMPARE(tabs, (QList<int>{3, 0}));
        QCOMPARE(lookups.count(), 2);
        QCOMPARE(list(*form, "DtaC_Kala")->currentText(), u"جو"_s);
        QCOMPARE(form->draft().keys[0], 5);
        QCOMPARE(list(*form, "DtaC_Maghsad")->currentText(), u"قم"_s);
        QCOMPARE(form->draft().keys[5], 4);
        // The handed-over place went to the destination, because the last place button pressed was
        // the destination's. The origin keeps "-".
        QCOMPARE(list(*form, "DtaC_Mabda")->currentText(), u"-"_s);
        QCOMPARE(box(*form, "Code_Kala")->text(), QString());
        QCOMPARE(list(*form, "DtaC_Moshtari")->currentText(), u"شرکت ب"_s);
        QCOMPARE(form->draft().keys[1], 3);

        // Another visit hands over a place again: this time the origin's.
        form->openDefine = [&](int tab) {
            tabs.append(tab);
            FrmNew::AddedRows added{};
            added[int(MasterData::Family::Places)] = 2;
            return added;
        };
        // Btn_EmptyW asks for tab 4. Its handed-over place still lands on the destination.
        child<QPushButton>(*form, "Btn_EmptyW")->click();
        QCOMPARE(tabs.last(), 4);
        QCOMPARE(list(*form, "DtaC_Maghsad")->currentText(), u"تهران"_s); // the last place button was the destination's
        child<QPushButton>(*form, "Btn_Addmabda")->click();
        QCOMPARE(list(*form, "DtaC_Mabda")->currentText(), u"تهران"_s);
        QCOMPARE(form->draft().keys[4], 2);
    }

    // The real master data screen: a goods row saved there reaches the form while
    // the screen is still open on top of it.
    void goodsSavedInTheMasterDataScreen()
    {
        logInForTheMasterDataScreen();
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        bool placedWhileOpen = false;
        // Runs inside the modal loop that the Btn_AddKala click starts. It drives the real
        // FrmDefine and then rejects it to end that loop.
        QTimer::singleShot(0, this, [&] {
            auto *define = qobject_cast<FrmDefine *>(QApplication::activeModalWidget());
            QVERIFY(define);
            child<QPushButton>(*define, "Btn_AddKala")->click();
            child<QLineEdit>(*define, "Txt_kala")->setText(u"جو"_s);
            child<QLineEdit>(*define, "Txt_Ghymat")->setText(u"900"_s);
            child<QPushButton>(*define, "Btn_Savekala")->click();
            // Waits while the screen is still open, to show the form picks up the saved row before
            // the screen closes.
            placedWhileOpen =
                QTest::qWaitFor([&] { return list(*form, "DtaC_Kala")->currentText() == u"جو"_s; }, 3000);
            define->reject();
        });
        child<QPushButton>(*form, "Btn_AddKala")->click();
        QVERIFY(placedWhileOpen);
        QCOMPARE(form->draft().keys[0], scalar(u"SELECT kalaid FROM tblkala WHERE kalaname = 'جو'"_s).toInt());
        QVERIFY(form->draft().keys[0] > 0);
        // Timer1 runs only while the master data screen is open, and it stops once the screen
        // closes.
        QVERIFY(!form->Timer1->isActive());
    }

    // One visit of the master data screen adds rows to every table, two places and
    // two goods among them: back on the form every row is in its list, the last
    // one handed over of each table is chosen, each code finds its row and the
    // ticket saves with them.
    void rowsAddedInOneVisitReachTheLists()
    {
        logInForTheMasterDataScreen();
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        struct Added
        {
            FrmDefine::Tab tab;
            const char *add;
            const char *name;
            const char *save;
            const char16_t *text;
        };
        // New proposes the next code of each table: 13, 23, 32, 42, 53, 54, 14.
        const Added added[] = {
            {FrmDefine::Goods, "Btn_AddKala", "Txt_kala", "Btn_Savekala", u"جو"},
            {FrmDefine::Customers, "Btn_AddMoshtari", "Txt_moshtari", "Btn_Savemoshtari", u"شرکت ج"},
            {FrmDefine::Drivers, "Btn_Addranande", "Txt_ranande", "Btn_saveranande", u"علي رضايي"},
            {FrmDefine::VehicleTypes, "Btn_AddKhodrotype", "Txt_khodro", "Btn_SaveKhodrotype", u"كاميون"},
            {FrmDefine::Places, "Btn_Addmabdamaghsad", "Txt_mabdamaghsad", "Btn_savemabdamaghsad", u"قم"},
            {FrmDefine::Places, "Btn_Addmabdamaghsad", "Txt_mabdamaghsad", "Btn_savemabdamaghsad", u"شيراز"},
            {FrmDefine::Goods, "Btn_AddKala", "Txt_kala", "Btn_Savekala", u"ذرت"},
        };
        // Adds the seven rows in the screen's own loop, switching tabs before each add, then
        // rejects the screen.
        QTimer::singleShot(0, this, [&] {
            auto *define = qobject_cast<FrmDefine *>(QApplication::activeModalWidget());
            QVERIFY(define);
            for (const Added &row : added) {
                define->selectTab(row.tab);
                child<QPushButton>(*define, row.add)->click();
                child<QLineEdit>(*define, row.name)->setText(QString::fromUtf16(row.text));
                child<QPushButton>(*define, row.save)->click();
            }
            define->reject();
        });
        // Opened from the origin's button, so the last place handed over lands on the origin and
        // the destination stays "-".
        child<QPushButton>(*form, "Btn_Addmabda")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // Six goods rows: "-", 11, two rows of 12, and the two added here.
        QCOMPARE(scalar(u"SELECT count(*) FROM tblkala"_s).toInt(), 6);

        const char16_t *chosen[] = {u"ذرت", u"شرکت ج", u"علي رضايي", u"كاميون", u"شيراز", u"-"};
        for (int f = 0; f < Tickets::LookupCount; ++f)
            QCOMPARE(list(*form, nameLists[f])->currentText(), QString::fromUtf16(chosen[f]));
        // The last goods row handed over has key 6 and the last place has key 5: "-", 51, 52, "قم"
        // 4 and the new place 5.
        QCOMPARE(form->draft().keys[0], 6);
        QCOMPARE(form->draft().keys[4], 5);

        const char16_t *codes[] = {u"13", u"23", u"32", u"42", u"53", u"54"};
        for (int f = 0; f < Tickets::LookupCount; ++f)
            enterCode(*form, f, QString::fromUtf16(codes[f]));
        const char16_t *names[] = {u"جو", u"شرکت ج", u"علي رضايي", u"كاميون", u"قم", u"شيراز"};
        for (int f = 0; f < Tickets::LookupCount; ++f)
            QCOMPARE(list(*form, nameLists[f])->currentText(), QString::fromUtf16(names[f]));
        typeWeight(*form, "Txt_1W", u"38240"_s);
        click(*form, "Btn_Save");
        QCOMPARE(texts(), QStringList{savedOpen()});
        // Keys found by codes 13, 23, 32, 42, 53 and 54: 5, 4, 3, 3, 4 and 5.
        QCOMPARE(scalar(u"SELECT Kalaid || ' ' || Moshtariid || ' ' || Ranandeid || ' ' || Khodrotypeid || ' ' || "
                        "Mabdaid || ' ' || Maghsadid FROM tblMain"_s)
                     .toString(),
                 u"5 4 3 3 4 5"_s);
    }

    // Esc closes an open list, or the names a list proposes, and nothing else.
    void escClosesAnOpenListFirst()
    {
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        // Through the window system, which hands keys to an open popup.
        const auto escape = [] {
            QWidget *popup = QApplication::activePopupWidget();
            QVERIFY(popup);
            QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        };

        QComboBox *goods = list(*form, "DtaC_Kala");
        goods->setFocus();
        goods->showPopup();
        QTRY_VERIFY(goods->view()->isVisible());
        escape();
        QTRY_VERIFY(!goods->view()->isVisible());
        QVERIFY(form->isVisible());

        QComboBox *customers = list(*form, "DtaC_Moshtari");
        customers->lineEdit()->setFocus();
        customers->lineEdit()->clear();
        // Typing shows the completer popup; Esc closes it and keeps the typed text.
        typeText(customers->lineEdit(), u"شرکت"_s);
        QTRY_VERIFY(customers->completer()->popup()->isVisible());
        escape();
        QTRY_VERIFY(!customers->completer()->popup()->isVisible());
        QVERIFY(form->isVisible());
        QCOMPARE(customers->currentText(), u"شرکت"_s);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void closingAsksBeforeEntriesAreLost_data()
    {
        // Each row gives the way of closing, what is entered first and whether the leave question
        // must appear.
        QTest::addColumn<QString>("way"); // Esc, Btn_Exit or the close box
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("asks");

        QTest::newRow("nothing typed, Esc") << u"Esc"_s << u"nothing"_s << false;
        QTest::newRow("nothing typed, close box") << u"close box"_s << u"nothing"_s << false;
        QTest::newRow("plate, Esc") << u"Esc"_s << u"plate"_s << true;
        QTest::newRow("plate digit, exit button") << u"Btn_Exit"_s << u"plate digit"_s << true;
        QTest::newRow("code, close box") << u"close box"_s << u"code"_s << true;
        QTest::newRow("name, Esc") << u"Esc"_s << u"name"_s << true;
        QTest::newRow("weight, exit button") << u"Btn_Exit"_s << u"weight"_s << true;
        // Right after a save the form holds no unsaved entries, so closing asks nothing.
        QTest::newRow("just saved, Esc") << u"Esc"_s << u"saved"_s << false;
        QTest::newRow("stored ticket as loaded, Esc") << u"Esc"_s << u"stored"_s << false;
        QTest::newRow("stored ticket weighed, close box") << u"close box"_s << u"stored weighed"_s << true;
    }

    // Esc, the exit button and the close box alike: a form with entries asks (No by
    // default) and No keeps it as it was; a form without any closes at once.
    void closingAsksBeforeEntriesAreLost()
    {
        QFETCH(QString, way);
        QFETCH(QString, entry);
        QFETCH(bool, asks);
        // A stored ticket is opened for a user who may edit. Loaded as it was, it counts as
        // untouched.
        if (entry.startsWith(u"stored"_s)) {
            exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Kalaid, Moshtariid, Ranandeid, Khodrotypeid, Mabdaid, "
                 "Maghsadid, Firstw, Compelet) VALUES (14020101, 2345678, 2, 2, 2, 2, 2, 3, 38240, 0)"_s);
            m_ticket = std::optional<int32_t>(1);
            m_user.CanEditRecords = 1;
        }
        auto form = openForm();
        if (entry.startsWith(u"stored"_s))
            QVERIFY(recalled(*form));
        if (entry == u"plate"_s || entry == u"saved"_s) {
            typePlate(*form, u"1234567"_s);
            QVERIFY(recalled(*form));
        } else if (entry == u"plate digit"_s) {
            QTest::keyClick(box(*form, "Txt_Pelak"), '1');
        } else if (entry == u"code"_s) {
            box(*form, "Code_Kala")->setText(u"11"_s);
        } else if (entry == u"name"_s) {
            list(*form, "DtaC_Kala")->setEditText(u"گندم"_s);
        } else if (entry == u"weight"_s) {
            typeWeight(*form, "Txt_1W", u"38240"_s);
        } else if (entry == u"stored weighed"_s) {
            typeWeight(*form, "Txt_2W", u"14120"_s);
        }
        if (entry == u"saved"_s) {
            enterAllCodes(*form);
            typeWeight(*form, "Txt_1W", u"38240"_s);
            click(*form, "Btn_Save");
            QCOMPARE(texts(), QStringList{savedOpen()});
            m_messages->shown.clear();
        }
        // A snapshot of every line edit, to show that answering No changes none of them.
        const QStringList before = [&] {
            QStringList all;
            for (QLineEdit *edit : form->findChildren<QLineEdit *>())
                all.append(edit->text());
            return all;
        }();
        // Esc is sent from the destination's line edit. Btn_Exit is clicked. The close box is
        // emulated by QWidget::close.
        const auto close = [&] {
            if (way == u"Esc"_s) {
                // From inside a name list, where the operator most often is.
                list(*form, "DtaC_Maghsad")->lineEdit()->setFocus();
                QTest::keyClick(list(*form, "DtaC_Maghsad")->lineEdit(), Qt::Key_Escape);
            } else if (way == u"Btn_Exit"_s) {
                click(*form, "Btn_Exit");
            } else {
                form->close();
            }
        };

        if (asks) {
            m_messages->answers = {Messages::Answer::No};
            close();
            QCOMPARE(ids(), QByteArrayList{T::LeaveUnsaved.id});
            QCOMPARE(titleId(), QByteArray(T::Notice.id));
            QCOMPARE(m_messages->shown.at(0).buttons, Messages::Buttons::YesNo);
            QCOMPARE(m_messages->shown.at(0).defaultAnswer, Messages::Answer::No);
            QVERIFY(form->isVisible());
            QStringList after;
            for (QLineEdit *edit : form->findChildren<QLineEdit *>())
                after.append(edit->text());
            QCOMPARE(after, before);
            // Nothing was written: the stored ticket's single row remains, or no row exists at
            // all.
            QCOMPARE(scalar(u"SELECT count(*) FROM tblMain"_s).toInt(), entry.startsWith(u"stored"_s) ? 1 : 0);
            m_messages->shown.clear();
            m_messages->answers = {Messages::Answer::Yes};
        }
        close();
        QCOMPARE(ids(), asks ? QByteArrayList{T::LeaveUnsaved.id} : QByteArrayList{});
        QVERIFY(!form->isVisible());
        // However it closes, the dialog ends with Rejected.
        QCOMPARE(form->result(), int(QDialog::Rejected));
    }

    void escFromEveryBox_data()
    {
        QTest::addColumn<QString>("box");
        // Six plain boxes plus a code box and a name list per family give 18 rows.
        for (const char *name : {"Txt_Pelak", "Txt_Pelak_3", "Txt_Pelak_iran", "Txt_Pelak_harf", "Txt_1W", "Txt_2W"})
            QTest::newRow(name) << QString::fromLatin1(name);
        for (int f = 0; f < Tickets::LookupCount; ++f) {
            QTest::newRow(codeBoxes[f]) << QString::fromLatin1(codeBoxes[f]);
            QTest::newRow(nameLists[f]) << QString::fromLatin1(nameLists[f]);
        }
    }

    // Esc asks the one question wherever the caret stands, digit boxes included,
    // also where the user may not type weights.
    void escFromEveryBox()
    {
        QFETCH(QString, box);
        m_user.CanEnterWeight = 0;
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        // Name lists are QComboBoxes, so their line edit is used when no QLineEdit of that name
        // exists.
        QWidget *target = form->findChild<QLineEdit *>(box);
        if (!target)
            target = list(*form, qPrintable(box))->lineEdit();
        target->setFocus();
        m_messages->answers = {Messages::Answer::No};
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(ids(), QByteArrayList{T::LeaveUnsaved.id});
        QCOMPARE(m_messages->shown.at(0).defaultAnswer, Messages::Answer::No);
        QVERIFY(form->isVisible());
        m_messages->answers = {Messages::Answer::Yes};
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
    }

    void typedMinus_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("mayType");
        QTest::addColumn<QByteArrayList>("told");
        QTest::addColumn<QString>("shown");

        const QByteArrayList refused{T::TypedMinus.id};
        QTest::newRow("first weight") << u"Txt_1W"_s << u"-500"_s << true << refused << u"500"_s;
        // U+2212 is the Unicode minus sign, refused the same way as a hyphen.
        QTest::newRow("second weight, minus sign") << u"Txt_2W"_s << u"\u2212500"_s << true << refused << u"500"_s;
        QTest::newRow("minus after the digits") << u"Txt_2W"_s << u"500-"_s << true << refused << u"500"_s;
        QTest::newRow("read-only box takes nothing") << u"Txt_1W"_s << u"-5"_s << false << QByteArrayList{} << u"0"_s;
        // A plate box drops the minus and shows no message, leaving "1".
        QTest::newRow("a plate box drops it as before") << u"Txt_Pelak"_s << u"-1"_s << true << QByteArrayList{} << u"1"_s;
    }

    // A minus typed into a weight is refused aloud, never dropped in silence.
    void typedMinus()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(bool, mayType);
        QFETCH(QByteArrayList, told);
        QFETCH(QString, shown);
        m_user.CanEnterWeight = mayType ? 1 : 0;
        auto form = openForm();
        QLineEdit *edit = form->findChild<QLineEdit *>(box);
        edit->setFocus();
        // Select-all makes the typed characters replace the box's "0".
        edit->selectAll();
        typeText(edit, typed);
        QCOMPARE(ids(), told);
        QCOMPARE(edit->text(), shown);
        if (!told.isEmpty()) {
            QCOMPARE(titleId(), QByteArray(T::Notice.id));
            // The keyboard's own minus key too.
            m_messages->shown.clear();
            // A keyClick with Qt::Key_Minus reaches the same refusal as a typed character.
            QTest::keyClick(edit, Qt::Key_Minus);
            QCOMPARE(ids(), told);
        }
    }

    void namesInEitherLetterForm_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");

        // Stored سيمان with the Arabic yeh, شرکت الف with the Persian kaf.
        QTest::newRow("Persian yeh for a stored Arabic one") << 0 << u"سیمان"_s << 3;
        QTest::newRow("Arabic kaf for a stored Persian one") << 1 << u"شركت الف"_s << 2;
        QTest::newRow("final alef maksura for a yeh") << 2 << u"رضا احمدى"_s << 2;
        QTest::newRow("same forms") << 0 << u"سيمان"_s << 3;
        QTest::newRow("another name") << 0 << u"سیمانی"_s << 0;
    }

    // A name typed with either form of yeh and kaf chooses its row, and the list
    // proposes it while typing.
    void namesInEitherLetterForm()
    {
        QFETCH(int, family);
        QFETCH(QString, typed);
        QFETCH(int, key);
        auto form = openForm();
        QComboBox *names = list(*form, nameLists[family]);
        names->lineEdit()->setFocus();
        // Three characters are typed first, so the completer must already match the other letter
        // form before the whole name is set.
        typeText(names->lineEdit(), typed.left(3));
        QVERIFY(names->completer()->completionCount() > 0);
        names->setEditText(typed);
        QCOMPARE(form->draft().keys[family], key);
    }

    // The real question box: Enter answers No and the form stays.
    void enterInTheLeaveQuestionKeepsTheForm()
    {
        auto form = openForm();
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        // An empty handler makes the real QMessageBox appear. The guard puts the recorder's
        // handler back afterwards.
        const auto recorder = Messages::setHandler({});
        auto restore = qScopeGuard([&] { Messages::setHandler(recorder); });
        QString asked;
        // Runs inside the message box's modal loop and presses Return there.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            asked = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::keyClick(box(*form, "Txt_Pelak_harf"), Qt::Key_Escape);
        QCOMPARE(asked, T::LeaveUnsaved.str()); // the real box, which has no identity to show
        QVERIFY(form->isVisible());
        // Txt_Pelak_3 still holds 345 from the typed plate.
        QCOMPARE(box(*form, "Txt_Pelak_3")->text(), u"345"_s);
    }

    // Digits of a Persian keyboard layout in the plate, a code and a weight: taken
    // as the digits they are, and the ticket saved with that plate.
    void persianDigits()
    {
        auto form = openForm();
        box(*form, "Txt_Pelak")->setFocus();
        // Each digit goes to the focused widget, which the form moves from box to box as they
        // fill.
        for (const QChar digit : u"۱۲۳۴۵۶۷"_s)
            typeText(QApplication::focusWidget(), QString(digit));
        QCOMPARE(box(*form, "Txt_Pelak")->text(), u"12"_s);
        QCOMPARE(box(*form, "Txt_Pelak_3")->text(), u"345"_s);
        QCOMPARE(box(*form, "Txt_Pelak_iran")->text(), u"67"_s);
        QCOMPARE(QApplication::focusWidget(), box(*form, "Txt_Pelak_harf"));
        typeText(box(*form, "Txt_Pelak_harf"), u"ب"_s);
        QVERIFY(recalled(*form));

        QLineEdit *code = box(*form, "Code_Kala");
        code->setFocus();
        // The code is typed in the other digit form and stored as "11", which finds key 2.
        typeText(code, u"١١"_s);
        QCOMPARE(code->text(), u"11"_s);
        QTest::keyClick(code, Qt::Key_Return);
        QCOMPARE(form->draft().keys[0], 2);
        const char16_t *otherCodes[] = {u"21", u"31", u"41", u"51", u"52"};
        for (int f = 1; f < Tickets::LookupCount; ++f)
            enterCode(*form, f, QString::fromUtf16(otherCodes[f - 1]));
        QLineEdit *first = box(*form, "Txt_1W");
        first->setFocus();
        first->selectAll();
        typeText(first, u"۳۸۲۴۰"_s);
        QCOMPARE(first->text(), u"38240"_s);
        click(*form, "Btn_Save");
        QCOMPARE(texts(), QStringList{savedOpen()});
        QCOMPARE(scalar(u"SELECT Khodroid || ' ' || Khodroharf || ' ' || Kalaid || ' ' || Firstw FROM tblMain"_s).toString(),
                 u"1234567 ب 2 38240"_s);
    }

    // Tab follows the Enter chain; Enter never presses a button from a box, only
    // the focused button itself.
    void keyboard()
    {
        auto form = openForm();
        QStringList order;
        QWidget *w = box(*form, "Txt_Pelak");
        // Walks 20 stops along the focus chain, skipping widgets without focus, unnamed ones and
        // qt_ internals.
        for (int i = 0; i < 20; ++i, w = w->nextInFocusChain()) {
            while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty() || w->objectName().startsWith(u"qt_"_s))
                w = w->nextInFocusChain();
            order.append(w->objectName());
        }
        QCOMPARE(order.join(u' '),
                 u"Txt_Pelak Txt_Pelak_3 Txt_Pelak_iran Txt_Pelak_harf Code_Kala DtaC_Kala Code_Moshtari DtaC_Moshtari "
                 "Code_Ranande DtaC_Ranande Code_khodrotype DtaC_khodrotype Code_Mabda DtaC_Mabda Code_Maghsad "
                 "DtaC_Maghsad Txt_1W Btn_1WReading Txt_2W Btn_2WReading"_s);

        box(*form, "Txt_Pelak")->setFocus();
        for (char digit : {'1', '2', '3', '4', '5', '6', '7'})
            QTest::keyClick(QApplication::focusWidget(), digit);
        QCOMPARE(QApplication::focusWidget(), box(*form, "Txt_Pelak_harf"));
        // Return in the letter box goes to Code_Kala and does not press a button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), box(*form, "Code_Kala"));
        QVERIFY(recalled(*form));
        box(*form, "Txt_2W")->setFocus();
        QTest::keyClick(box(*form, "Txt_2W"), Qt::Key_Return);
        QTest::keyClick(form.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QPushButton>(*form, "Btn_2WReading"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QPushButton>(*form, "Btn_Save"));
        // Return on the focused save button saves with both weights at "0" and gives the same
        // refusal as two zero weights, compared here by text.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(texts(), QStringList{u" براي ثبت قبض وارد كردن يكي از وزن ها الزامي است "_s});
    }

    // Closing, by the exit button or the close box, tells that the lists are to be
    // read again (another station may have added to them meanwhile).
    void closingRefreshesTheMainList()
    {
        QList<QUrl> help;
        // Records the URLs opened through Shell instead of opening them, and reports success.
        const auto previous = Shell::setHandler([&](const QUrl &url) {
            help.append(url);
            return true;
        });
        for (const char *way : {"Btn_Exit", "close box"}) {
            auto form = openForm();
            QSignalSpy tickets(form.get(), &FrmNew::ticketsChanged);
            QSignalSpy lookups(form.get(), &FrmNew::lookupsChanged);
            if (qstrcmp(way, "Btn_Exit") == 0) {
                // Only the Btn_Exit pass clicks XPButton1 first, so exactly one help URL is
                // recorded.
                click(*form, "XPButton1");
                click(*form, way);
            } else {
                form->close();
            }
            QVERIFY(!form->isVisible());
            QVERIFY(!form->Timer1->isActive() && !form->Timer2->isActive());
            // Each way of closing emits ticketsChanged and lookupsChanged once.
            QCOMPARE(tickets.count(), 1);
            QCOMPARE(lookups.count(), 1);
        }
        Shell::setHandler(previous);
        QCOMPARE(help, QList<QUrl>{QUrl::fromLocalFile(m_home->path() + u"/Help/NewGhabz.htm"_s)});
    }

    // A ticket from arrival to printout, with the scale played by the simulator.
    void oneTicketFromEndToEnd()
    {
        QProcess sim;
        sim.setReadChannel(QProcess::StandardOutput);
        // INDICATOR_SIM is the simulator's path, set at build time. With --weight-input it also
        // takes new weights on stdin; its first stdout line names the device.
        sim.start(QStringLiteral(INDICATOR_SIM),
                  {u"--weight"_s, u"38240"_s, u"--weight-input"_s, u"--rate"_s, u"20"_s});
        // Reads until a line arrives; each wait gives up after 3000 ms without data.
        while (!sim.canReadLine() && sim.waitForReadyRead(3000)) { }
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        // Stops the simulator on every exit path, killing it if it has not finished after 2000 ms.
        auto stop = qScopeGuard([&] {
            sim.terminate();
            if (!sim.waitForFinished(2000))
                sim.kill();
        });
        // Without a pseudo-terminal the simulator prints no device, and the test is skipped.
        if (device.isEmpty() && sim.readAllStandardError().contains("pseudo-terminal"))
            QSKIP("no pseudo-terminal");
        QVERIFY(!device.isEmpty());
        SerialSettings::portSetting(1).setValue(device);
        // With the runner cleared, the print opens the real waiting screen and viewer, which
        // weighTheTruckTwice closes.
        FrmWaiting::setRunner({}); // the real waiting screen and viewer

        // Log in.
        QVERIFY(UserAccounts::add(Startup::businessConnection(), {u"اپراتور"_s, u"7"_s, false, false, false, false},
                                  Journal::programActor())
                    .ok());
        Station &station = m_home->station();
        {
            // Scoped, so the login dialog is destroyed once it has opened the main window.
            FrmLogin login(station, FrmLogin::Mode::Start);
            auto *users = child<QComboBox>(login, "DataCombo1");
            users->setCurrentIndex(users->findText(u"اپراتور"_s));
            // setCurrentIndex does not emit activated, so the signal is emitted by hand as a
            // user's pick would.
            Q_EMIT users->activated(users->currentIndex());
            child<QLineEdit>(login, "Text1")->setText(u"7"_s);
            child<QPushButton>(login, "Cmd_OK")->click();
        }
        FrmMain *main = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *shown = qobject_cast<FrmMain *>(w); shown && shown->isVisible())
                main = shown;
        }
        QVERIFY(main);
        // Waits up to 5 s for the simulator's 38240 to reach the main window's caption.
        QTRY_COMPARE_WITH_TIMEOUT(main->weightCaption(), u"38240"_s, 5000);
        // The test screen is smaller than the layout needs: a window of the size it
        // was drawn for, without the resolution notice.
        main->showNormal();
        main->resize(1100, 760);
        QTest::qWait(50);
        m_messages->shown.clear();

        // The form the main window opens, modally: the steps run inside its loop.
        FrmNew *form = nullptr;
        // Runs inside the modal loop that Btn_New starts. The guard closes the form even when a
        // check fails early, so the loop ends.
        QTimer::singleShot(0, this, [&] {
            form = qobject_cast<FrmNew *>(QApplication::activeModalWidget());
            QVERIFY(form);
            auto closeAtLast = qScopeGuard([&] { form->close(); });
            showActive(*form);
            weighTheTruckTwice(sim, *main, *form);
        });
        child<QToolButton>(*main, "Btn_New")->click();
        QVERIFY(form);
        // A QVERIFY inside the lambda only leaves the lambda, so failures are collected here.
        QVERIFY(!QTest::currentTestFailed());

        // The main list, refreshed by the save, shows the net weight.
        auto *grid = child<QTableView>(*main, "Dtg_Main");
        QCOMPARE(grid->model()->rowCount(), 1);
        // Column 7 of the main grid holds the raw net, 38240 - 14120 = 24120.
        QCOMPARE(grid->model()->index(0, 7).data(RecordSetModel::RawValueRole).toInt(), 24120);

        // Both weighings are logged by whom, how, and with the frames they were cut from.
        QCOMPARE(rowsText(u"SELECT Weighing, Weight, Taken, UserName FROM tblWeighLog WHERE Weighing > 0 ORDER BY Seq"_s),
                 u"1:38240:0:اپراتور 2:14120:0:اپراتور"_s);
        // Each logged weighing carries a profile and a frame whose text contains its weight, so
        // the count must be 2.
        QCOMPARE(scalar(u"SELECT count(*) FROM tblWeighLog WHERE Weighing > 0 AND Profile <> '' "
                        "AND CAST(Frame AS TEXT) LIKE '%' || Weight || '%'"_s)
                     .toInt(),
                 2);
    }

private:
    // The morning and afternoon weighings of oneTicketFromEndToEnd, on the form
    // the main window opened, then the indicator switched off.
    void weighTheTruckTwice(QProcess &sim, FrmMain &mainWindow, FrmNew &ticketForm)
    {
        // Runs while the form's modal loop is active, so every check here happens with the form on
        // screen.
        FrmMain *main = &mainWindow;
        FrmNew *form = &ticketForm;
        Station &station = m_home->station();

        // Morning: the loaded truck.
        typePlate(*form, u"1234567"_s, u"ب"_s);
        QVERIFY(recalled(*form));
        QVERIFY(form->draft().isNew());
        enterAllCodes(*form);
        // Waits for the simulator's weight to be stable before the reading.
        QTRY_COMPARE(station.liveWeight().reading().state, ScaleState::Stable);
        click(*form, "Btn_1WReading");
        QCOMPARE(box(*form, "Txt_1W")->text(), u"38240"_s);
        click(*form, "Btn_Save");
        QCOMPARE(texts().join(u'|'), savedOpen());
        QCOMPARE(titleId(), QByteArray(T::Notice.id));
        // Tarefe comes from the vehicle type of code 41, 25000.
        QCOMPARE(scalar(u"SELECT Compelet || ' ' || Firstw || ' ' || Khodroid || ' ' || Khodroharf || ' ' || Tarefe FROM tblMain"_s)
                     .toString(),
                 u"0 38240 1234567 ب 25000"_s);
        // A new ticket moves the counter from "0" to "1".
        QCOMPARE(Tickets::newTicketCounter(), u"1"_s);
        QCOMPARE(box(*form, "Txt_Pelak")->text(), QString());
        QCOMPARE(list(*form, "DtaC_Kala")->currentText(), QString());
        QCOMPARE(box(*form, "Code_Kala")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), box(*form, "Txt_Pelak"));
        // After the save the form is reset for the next vehicle, and Timer2 runs again.
        QVERIFY(form->Timer2->isActive());

        // Afternoon: the same truck, empty, read while it still rocks the deck: the
        // reading waits until the weight settles.
        typePlate(*form, u"1234567"_s);
        QVERIFY(recalled(*form));
        QVERIFY(!form->draft().isNew());
        QCOMPARE(box(*form, "Txt_1W")->text(), u"38240"_s);
        QCOMPARE(list(*form, "DtaC_Ranande")->currentText(), u"رضا احمدي"_s);
        // Two lines to the simulator's stdin change the weight, and the live state shows Moving.
        sim.write("14600\n");
        QTRY_COMPARE_WITH_TIMEOUT(station.liveWeight().reading().text, u"14600"_s, 5000);
        sim.write("14120\n");
        QTRY_COMPARE_WITH_TIMEOUT(station.liveWeight().reading().text, u"14120"_s, 5000);
        QCOMPARE(station.liveWeight().reading().state, ScaleState::Moving);
        click(*form, "Btn_2WReading");
        // The button waits until the weight settles, then fills 14120.
        QCOMPARE(child<QPushButton>(*form, "Btn_2WReading")->text(), WeightTake::waitingText());
        QTRY_COMPARE_WITH_TIMEOUT(box(*form, "Txt_2W")->text(), u"14120"_s, 5000);
        QCOMPARE(station.liveWeight().reading().state, ScaleState::Stable);

        QString viewerTitle;
        QString viewerHtml;
        // Polls every 50 ms for the report viewer's modal window, keeps its title and HTML, and
        // closes it so the save can return.
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *viewer = qobject_cast<FrmGhabzPrint *>(QApplication::activeModalWidget());
            if (viewer && viewer->CrystalReport->report()) {
                viewerTitle = viewer->windowTitle();
                viewerHtml = viewer->CrystalReport->report()->html;
                viewer->close();
            }
        });
        poll.start();
        m_messages->answers = {Messages::Answer::Yes};
        click(*form, "Btn_Save");
        poll.stop();

        // The first text is left from the morning save; the second is the question this save
        // asked.
        QCOMPARE(texts(), (QStringList{savedOpen(), printQuestion()}));
        QCOMPARE(scalar(u"SELECT count(*) || ' ' || max(Compelet) || ' ' || max(Secendw) FROM tblMain"_s).toString(), u"1 1 14120"_s);
        // The printout must contain the net written out in words.
        const QString words = AdadBeHoroof::AmountToWords(24120);
        QCOMPARE(viewerTitle, u"فرم نمايش و چاپ قبض"_s);
        QVERIFY2(viewerHtml.contains(words), qPrintable(viewerHtml.left(400)));
        // Completing the stored ticket leaves the counter at "1".
        QCOMPARE(Tickets::newTicketCounter(), u"1"_s);

        // The indicator is switched off: the window says so and a reading is refused.
        sim.terminate();
        QVERIFY(sim.waitForFinished(3000));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(*main, "Lbl_ScaleState")->text(), u"بدون ارتباط"_s, 3000);
        QCOMPARE(main->weightCaption(), u"00000"_s);
        m_messages->shown.clear();
        click(*form, "Btn_1WReading");
        QCOMPARE(texts(), QStringList{noConnection});
        QCOMPARE(box(*form, "Txt_1W")->text(), u"0"_s);
    }
};

// QTEST_MAIN creates the QApplication that these widget tests need, then runs every private slot.
QTEST_MAIN(TstFrmNew)
#include "tst_frmnew.moc"
