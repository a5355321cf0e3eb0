/*
 * Qt Test suite that drives the FrmDefine master-data screen end to end against a prepared store.
 * The five code-and-name tabs are described once in the families table, and the empty-weight tab
 * is tested on its own. For each test, init builds a fresh TestHome with seeded rows and a user
 * whose rights each test adjusts. The test opens a FrmDefine, clicks buttons and fills boxes found
 * by object name, then checks three things: the messages caught by a MessageRecorder, the store
 * rows read back with SQL, and the screen's record sets and added ids. Data-driven tests pass an
 * index into families, so one test body runs for every tab.
 */
#include "screens/widgets/shell.h"
#include "screens/masterdata/frmdefine.h"
#include "screensupport.h"
#include "scalesupport.h"
#include "testsupport.h"
#include "screens/widgets/platedelegate.h"
#include "core/base/shamsi.h"
#include "core/texts/masterdata.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTime>

using namespace Qt::StringLiterals;

namespace {

namespace Words = Texts::MasterData;

// The catalogue's identities of the messages.
const QByteArray notice(Words::Notice.id);
// Title id used when the store itself fails (row gone, table missing, database out of reach, no
// sealing key); refusals of typed input use notice instead.
const QByteArray errorTitle(Words::Error.id);
// Shared by every family: refusal kind 1 in saveRefusals, for a code that reads as zero.
const QByteArray codeZero(Words::CodeZero.id);
// Shown when Edit is pressed on a reserved code-0 row, even by a user holding the edit right.
const QByteArray fixedRow(Words::FixedRow.id);
// Shown when Edit is pressed by a user whose CanEditRecords is 0.
const QByteArray noRight(Words::NoEditRight.id);
// The next three ids belong to the empty-weight tab: a plate or weight that breaks the rule, a
// plate already stored, and a weight that is not a real reading.
const QByteArray plateRule(Words::PlateRule.id);
const QByteArray plateTaken(Words::PlateTaken.id);
const QByteArray notAWeight(Words::NotAWeight.id);
// Exact query text of the empty-weight list when it shows every row; the doubled space is part of
// what the tests compare.
const QString emptyList = u"select * from QrFixWeight  order by id"_s;

// One code-and-name table as the screen shows it.
struct FamilyCase
{
    // Tab of the screen holding this family, passed to selectTab and recordSet.
    FrmDefine::Tab tab;
    // Table and column names are spliced unquoted into SQL by rows, rowCount and the tests, so
    // they must match the store's schema exactly.
    const char *table;
    const char *id;
    const char *code;
    const char *name;
    // Places is the one case with no third column; helpers test for nullptr before using it.
    const char *third; // nullptr: none
    // Object names of the grid and the four buttons, looked up with child<>.
    const char *grid;
    const char *add;
    const char *save;
    const char *edit;
    const char *cancel;
    // Object names of the boxes; each box's label is found by prefixing "Lbl_" to the box name.
    const char *nameBox;
    const char *codeBox;
    const char *thirdBox;
    // Expected maxLength of the third box; 0 for Places, where it is never read.
    int thirdLength;
    // Places holds only two parts, so labels.at(2) is read only when thirdBox is set.
    QString labels; // name, code and third label joined by '|'
    // Text of the tab's own Lbl_Note label.
    QString note;
    // Query text the list holds after the screen opens; spacing differs between families and is
    // compared character for character.
    QString loadSql;
    // Query text after a save, and for vehicle types also at load and after Cancel.
    QString savedSql;
    // Query text after a save refused for a duplicate code.
    QString duplicateSql;
    // Message ids for refusal kinds 0 (incomplete) and 2 (duplicate) in saveRefusals.
    QByteArray incomplete;
    QByteArray duplicate;
    // Family value reported by rowSaved and read back through addedId.
    MasterData::Family family;
};

// Order matters: tests use families[0] (goods), [1] (customers), [2] (drivers) and [4] (vehicle
// types) directly, and data rows carry the array index.
const FamilyCase families[] = {
    {FrmDefine::Goods, "tblkala", "kalaid", "kalaCode", "kalaname", "Ghaymat", "Dtg_kala", "Btn_AddKala",
     "Btn_Savekala", "Btn_Editkala", "Btn_cancelkala", "Txt_kala", "Code_Kala", "Txt_Ghymat", 10,
     u"نام كالا|كد كالا|قيمت واحد كالا-ريال"_s,
     u"توجه : تغيير و ويرايش نام كالا باعث تغيير نام كالا ، در كليه قبض هاي ثبت شده ميشود"_s,
     u"select * from tblkala   order by kalacode "_s, u"select * from tblkala  order by kalacode"_s,
     u"select * from tblkala  order by kalacode "_s, QByteArray(Words::GoodsIncomplete.id),
     QByteArray(Words::GoodsCodeTaken.id), MasterData::Family::Goods},
    {FrmDefine::Customers, "tblmoshtari", "moshtariid", "moshtaricode", "moshtariname", "Mobile", "Dtg_moshtari",
     "Btn_AddMoshtari", "Btn_Savemoshtari", "Btn_Editmoshtari", "Btn_cancelmoshtari", "Txt_moshtari",
     "Code_moshtari", "Tel_moshtari", 11, u"نام مشتري|كد مشتري|تلفن همراه"_s,
     u"توجه : تغيير و ويرايش نام مشتري باعث تغيير نام مشتري ، در كليه قبض هاي ثبت شده ميشود"_s,
     u"select * from tblmoshtari   order by moshtaricode "_s, u"select * from tblmoshtari  order by moshtaricode"_s,
     u"select * from tblmoshtari  order by moshtaricode "_s,
     QByteArray(Words::CustomerIncomplete.id), QByteArray(Words::CustomerCodeTaken.id),
     MasterData::Family::Customers},
    {FrmDefine::Drivers, "tblRanande", "Ranandeid", "RanandeCode", "RanandeName", "Mobile", "Dtg_ranande",
     "Btn_Addranande", "Btn_saveranande", "Btn_Editranande", "Btn_cancelranande", "Txt_ranande", "Code_Ranande",
     "Tel_ranande", 11, u"نام راننده|كد راننده|تلفن همراه"_s,
     u"توجه : تغيير و ويرايش نام راننده باعث تغيير نام راننده ، در كليه قبض هاي ثبت شده ميشود"_s,
     u"select * from  tblRanande order by RanandeCode "_s, u"select * from tblRanande  order by RanandeCode"_s,
     u"select * from tblRanande  order by RanandeCode "_s,
     QByteArray(Words::DriverIncomplete.id), QByteArray(Words::DriverCodeTaken.id),
     MasterData::Family::Drivers},
    {FrmDefine::Places, "tblmabdamaghsad", "Mabdamaghsadid", "MabdamaghsadCode", "MabdamaghsadName", nullptr,
     "Dtg_mabdamaghsad", "Btn_Addmabdamaghsad", "Btn_savemabdamaghsad", "Btn_editmabdamaghsad",
     "Btn_cancelmabdamaghsad", "Txt_mabdamaghsad", "Code_mabdamaghsad", nullptr, 0, u"نام مبدا و مقصد|كد "_s,
     u"توجه : تغيير و ويرايش نام مبدا و مقصد باعث تغيير نام مبدا و مقصد ، در كليه قبض هاي ثبت شده ميشود"_s,
     u"select * from  tblmabdamaghsad order by mabdamaghsadCode "_s,
     u"select * from tblmabdamaghsad  order by MabdamaghsadCode"_s,
     u"select * from tblmabdamaghsad  order by MabdamaghsadCode "_s,
     QByteArray(Words::PlaceIncomplete.id),
     QByteArray(Words::PlaceCodeTaken.id), MasterData::Family::Places},
    {FrmDefine::VehicleTypes, "tblkhodrotype", "KhodroID", "KhodroCode", "KhodroName", "TarefeTozin",
     "Dtg_khodrotype", "Btn_AddKhodrotype", "Btn_SaveKhodrotype", "Btn_EditKhodrotype", "Btn_CancelKhodrotype",
     "Txt_khodro", "Code_khodro", "Txt_tarefe", 10, u"نوع خودرو|كد خودرو|حق توزين-ريال"_s,
     u"توجه : تغيير و ويرايش نوع خودرو باعث تغيير نوع خودرو ، در كليه قبض هاي ثبت شده ميشود"_s,
     u"select * from  tblkhodrotype order by KhodroCode "_s, u"select * from tblkhodrotype  order by KhodroCode"_s,
     u"select * from tblkhodrotype  order by KhodroCode "_s, QByteArray(Words::VehicleTypeIncomplete.id),
     QByteArray(Words::VehicleTypeCodeTaken.id), MasterData::Family::VehicleTypes},
};

// Helper for the ASCII table, column and object names above.
QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

int rowCount(const FamilyCase &f)
{
    // Counts every row, the reserved code-0 row included, so a table holds 3 rows after init and 4
    // after one successful New.
    return scalar(u"SELECT COUNT(*) FROM "_s + latin(f.table)).toInt();
}

// The rows of a table as "code:name:third" in code order, to see that nothing changed.
QStringList rows(const FamilyCase &f)
{
    // The error text is not checked; a failing connection simply yields an empty list.
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    // Without a third column the SQL literal '' is selected, so each entry still has three parts
    // and ends with ':' (for example "5:name:").
    const QString third = f.third ? latin(f.third) : u"''"_s;
    // The fourth placeholder is the id column, used both as a selected column and in ORDER BY, so
    // rows come in id (insertion) order: for goods after init "0:-:0", then code 5, then code 41.
    query.exec(u"SELECT %1, %2, %3, %4 FROM %5 ORDER BY %4"_s.arg(latin(f.code), latin(f.name), third, latin(f.id),
                                                                   latin(f.table)));
    QStringList all;
    while (query.next())
        all.append(query.value(0).toString() + u':' + query.value(1).toString() + u':' + query.value(2).toString());
    return all;
}

// Types any text, Persian too, key by key.
void type(QWidget *widget, const QString &text)
{
    // Each character goes out as a key event carrying only its text with Key_unknown, so letters
    // with no Qt key code still pass through the widget's input handling and validators, unlike
    // setText.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void fillFamily(FrmDefine &screen, const FamilyCase &f, const QString &name, const QString &code, const QString &third)
{
    // setText bypasses key validation, so the tests can put any text, blanks and letters included,
    // into the code and third boxes.
    child<QLineEdit>(screen, f.nameBox)->setText(name);
    child<QLineEdit>(screen, f.codeBox)->setText(code);
    // The third value is ignored for a family without a third box.
    if (f.thirdBox)
        child<QLineEdit>(screen, f.thirdBox)->setText(third);
}

// Chooses the grid row showing this code, as the operator clicks it.
void pickCode(FrmDefine &screen, const FamilyCase &f, int code)
{
    // Looks up the grid and its model fresh each call, so the grid the screen currently shows is
    // searched.
    auto *grid = child<QTableView>(screen, f.grid);
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        // Column 0 of the grid holds the code; the first matching row wins.
        if (grid->model()->index(row, 0).data().toInt() == code) {
            grid->setCurrentIndex(grid->model()->index(row, 0));
            // Setting the grid's current index must also move the tab's record set, which is what
            // Edit reads from.
            QCOMPARE(screen.recordSet(f.tab).value(latin(f.code)).toInt(), code);
            return;
        }
    }
    // QFAIL and QCOMPARE here only leave this helper; the failure is recorded and the calling test
    // goes on.
    QFAIL("code not in the grid");
}

// Browse state for one tab: every box disabled; grid, New, Edit and Cancel enabled; Save disabled.
bool isBrowsing(FrmDefine &screen, const FamilyCase &f)
{
    // The third box counts only when the family has one.
    bool boxesOff = !child<QLineEdit>(screen, f.nameBox)->isEnabled() && !child<QLineEdit>(screen, f.codeBox)->isEnabled()
        && (!f.thirdBox || !child<QLineEdit>(screen, f.thirdBox)->isEnabled());
    return boxesOff && child<QTableView>(screen, f.grid)->isEnabled() && child<QPushButton>(screen, f.add)->isEnabled()
        && child<QPushButton>(screen, f.edit)->isEnabled() && !child<QPushButton>(screen, f.save)->isEnabled()
        && child<QPushButton>(screen, f.cancel)->isEnabled();
}

} // namespace

// One instance runs every slot; init and cleanup bracket each test, so no screen, store or
// recorded message carries over between tests.
class TstFrmdefine : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Catches every message the screen would show, in order, in shown; tests read it and clear it
    // themselves.
    std::unique_ptr<MessageRecorder> m_messages;
    User m_user; // may edit records, may not type weights: each test changes what it needs

    // No row handed over to the ticket form.
    static bool nothingAdded(const FrmDefine &screen)
    {
        // Walks every family by its numeric value up to FamilyCount; any non-zero addedId means a
        // row was handed over.
        for (int f = 0; f < MasterData::FamilyCount; ++f) {
            if (screen.addedId(MasterData::Family(f)) != 0)
                return false;
        }
        return true;
    }

    // Requires exactly one message since the last clear, then clears the list so later checks
    // start from empty.
    void expectMessage(const QByteArray &titleId, const QByteArray &textId, Messages::Icon icon)
    {
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.first().titleId), titleId);
        QCOMPARE(QByteArray(m_messages->shown.first().textId), textId);
        QCOMPARE(m_messages->shown.first().icon, icon);
        m_messages->shown.clear();
    }

    // A message in the store's own words.
    void expectMessage(const QByteArray &titleId, const QString &text, Messages::Icon icon)
    {
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.first().titleId), titleId);
        QCOMPARE(m_messages->shown.first().text, text);
        QCOMPARE(m_messages->shown.first().icon, icon);
        m_messages->shown.clear();
    }

    // Data column holding an index into families.
    static void addFamilyColumn()
    {
        QTest::addColumn<int>("family");
    }
    // One data row per family, named after its table, for tests that need nothing else.
    static void addFamilyRows()
    {
        addFamilyColumn();
        for (int i = 0; i < int(std::size(families)); ++i)
            QTest::newRow(families[i].table) << i;
    }

private Q_SLOTS:
    // Runs before each test: a fresh store, the seed rows, the users, then a new recorder.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // Everything after this needs a prepared store; a failure here stops the test.
        QVERIFY(m_home->prepare());
        // Beside the reserved code-0 rows: codes 5 and 41, the highest last.
        exec(u"INSERT INTO tblkala (kalaCode, kalaname, Ghaymat) VALUES (5, 'گندم', 1500), (41, 'سيمان', 2500)"_s);
        // Customers get one real mobile number and one 0, so the third box shows both kinds of
        // value.
        exec(u"INSERT INTO tblmoshtari (moshtaricode, moshtariname, Mobile) VALUES (5, 'شرکت الف', 9121112233), (41, 'شرکت ب', 0)"_s);
        exec(u"INSERT INTO tblRanande (RanandeCode, RanandeName, Mobile) VALUES (5, 'علي', 9351112233), (41, 'رضا', 0)"_s);
        exec(u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (5, 'تهران'), (41, 'اصفهان')"_s);
        exec(u"INSERT INTO tblkhodrotype (KhodroCode, KhodroName, TarefeTozin) VALUES (5, 'تريلي', 50000), (41, 'نيسان', 20000)"_s);
        // Three empty weights with ids 1 to 3, stamped with an old date and midnight so a
        // rewritten stamp is visible. The six-digit plate 123456 makes "0123456" count as taken.
        exec(u"INSERT INTO tblFixWeight (PelakID, EmptyWeight, EmptyDate, EmptyTime) VALUES "
             "(1234567, 14250, '1400/01/01', '00:00:00'), (123456, 9000, '1400/01/01', '00:00:00'), "
             "(7654321, 12000, '1400/01/01', '00:00:00')"_s);
        // The operator user op becomes the screen's user; the others are not used here.
        const OfficeUsers users = addOfficeUsers();
        QVERIFY(users.ok());
        m_user = userOf(users.op);
        // Default rights: the weight box is read-only (no weight entry) and Edit is allowed.
        m_user.CanEnterWeight = 0;
        m_user.CanEditRecords = 1;
        m_messages = std::make_unique<MessageRecorder>();
    }

    void cleanup()
    {
        // The recorder goes before the home that holds the store.
        m_messages.reset();
        m_home.reset();
    }

    void loadsEveryTab()
    {
        FrmDefine screen(m_home->station(), m_user);
        // The window title and tab captions are compared with their exact spacing.
        QCOMPARE(screen.windowTitle(), u"تعــــاريـــــف"_s);
        auto *tabs = child<QTabWidget>(screen, "XTab1");
        const QStringList captions{u"ثبت کالا"_s,          u"ثبت مشتري"_s,         u" ثبت راننده "_s,
                                   u" ثبت مبدا و مقصد "_s, u" ثبت وزن خالي بار "_s, u" ثبت نوع خودرو"_s};
        QCOMPARE(tabs->count(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(tabs->tabText(i), captions.at(i));
        // The empty-weights page is the fifth tab, index 4, between places and vehicle types.
        screen.selectTab(FrmDefine::EmptyWeights);
        QCOMPARE(tabs->currentIndex(), 4);
        QVERIFY(nothingAdded(screen));
        QCOMPARE(child<QPushButton>(screen, "Btn_Exit")->text(), u"خـــــروج"_s);

        auto *plate = child<QLineEdit>(screen, "Txt_Pelak");
        auto *weight = child<QLineEdit>(screen, "Txt_empty");
        // Plate box takes 7 characters, weight box 6.
        QCOMPARE(plate->maxLength(), 7);
        QCOMPARE(weight->maxLength(), 6);
        QVERIFY(!plate->isEnabled() && !weight->isEnabled());
        // Read-only because m_user.CanEnterWeight is 0; emptyWeightIsSavedAndChanged shows it
        // writable with the right.
        QVERIFY(weight->isReadOnly());
        QVERIFY(!child<QPushButton>(screen, "Btn_Saveempty")->isEnabled());
        QVERIFY(!child<QPushButton>(screen, "Btn_WReading")->isEnabled());
        QCOMPARE(child<QPushButton>(screen, "Btn_Editempty")->text(), u"اصـــلاح وزن"_s);
        QCOMPARE(child<QPushButton>(screen, "Btn_WReading")->text(), u"خواندن وزن از باسكول"_s);
        QCOMPARE(screen.recordSet(FrmDefine::EmptyWeights).sql().toString(), emptyList); // selectTab cancelled

        // Rows are ordered by code and the last one is current.
        for (const FamilyCase &f : families) {
            // For Places the split yields two labels, and index 2 is never read.
            const QStringList labels = f.labels.split(u'|');
            // Label object names are built as "Lbl_" plus the box name and converted to Latin-1
            // for child<>.
            QCOMPARE(child<QLabel>(screen, (u"Lbl_"_s + latin(f.nameBox)).toLatin1().constData())->text(), labels.at(0));
            QCOMPARE(child<QLabel>(screen, (u"Lbl_"_s + latin(f.codeBox)).toLatin1().constData())->text(), labels.at(1));
            QCOMPARE(child<QLineEdit>(screen, f.nameBox)->maxLength(), 255);
            QCOMPARE(child<QLineEdit>(screen, f.codeBox)->maxLength(), 6);
            if (f.thirdBox) {
                QCOMPARE(child<QLabel>(screen, (u"Lbl_"_s + latin(f.thirdBox)).toLatin1().constData())->text(),
                         labels.at(2));
                QCOMPARE(child<QLineEdit>(screen, f.thirdBox)->maxLength(), f.thirdLength);
            }
            QCOMPARE(child<QPushButton>(screen, f.add)->text(), u"جـــديد"_s);
            QCOMPARE(child<QPushButton>(screen, f.save)->text(), u"ثبـــــت"_s);
            QCOMPARE(child<QPushButton>(screen, f.edit)->text(), u"اصـــلاح "_s);
            QCOMPARE(child<QPushButton>(screen, f.cancel)->text(), u"انصراف"_s);
            QVERIFY(isBrowsing(screen, f));
            // Each tab page has its own Lbl_Note, so the search is limited to that page's widget.
            QCOMPARE(child<QLabel>(*tabs->widget(f.tab), "Lbl_Note")->text(), f.note);
            RecordSet &records = screen.recordSet(f.tab);
            // Vehicle types open with their saved-list query, and their current row is not checked
            // here.
            const QString expectedSql = f.tab == FrmDefine::VehicleTypes ? f.savedSql : f.loadSql;
            QCOMPARE(records.sql().toString(), expectedSql);
            if (f.tab != FrmDefine::VehicleTypes)
                QCOMPARE(records.value(latin(f.code)).toInt(), 41);
        }
    }

    // Proposed code is the highest code plus one: 41 gives 42, and an empty table gives 1.
    void newProposesTheNextCode_data()
    {
        addFamilyColumn();
        QTest::addColumn<bool>("emptyTable");
        QTest::addColumn<QString>("proposed");
        for (int i = 0; i < int(std::size(families)); ++i) {
            // Each family gets two data rows: one after the seed rows and one with its table
            // emptied.
            QTest::addRow("%s after 41", families[i].table) << i << false << u"42"_s;
            QTest::addRow("%s empty", families[i].table) << i << true << u"1"_s;
        }
    }
    void newProposesTheNextCode()
    {
        QFETCH(int, family);
        QFETCH(bool, emptyTable);
        QFETCH(QString, proposed);
        const FamilyCase &f = families[family];
        // Removes every row, the reserved code-0 row included.
        if (emptyTable)
            exec(u"DELETE FROM "_s + latin(f.table));
        FrmDefine screen(m_home->station(), m_user);
        if (emptyTable)
            QCOMPARE(child<QTableView>(screen, f.grid)->model()->rowCount(), 0);
        else
            pickCode(screen, f, 5); // New goes to the last row whichever is chosen
        // Text typed before New, to show that New clears the name box.
        child<QLineEdit>(screen, f.nameBox)->setText(u"x"_s);
        child<QPushButton>(screen, f.add)->click();
        QVERIFY(screen.isAdding());
        QCOMPARE(child<QLineEdit>(screen, f.nameBox)->text(), QString());
        QCOMPARE(child<QLineEdit>(screen, f.codeBox)->text(), proposed);
        QVERIFY(child<QLineEdit>(screen, f.codeBox)->isEnabled());
        if (f.thirdBox)
            QCOMPARE(child<QLineEdit>(screen, f.thirdBox)->text(), u"0"_s);
        // Adding state: grid, New and Edit off, Save on, code box enabled.
        QVERIFY(!child<QTableView>(screen, f.grid)->isEnabled());
        QVERIFY(!child<QPushButton>(screen, f.add)->isEnabled());
        QVERIFY(!child<QPushButton>(screen, f.edit)->isEnabled());
        QVERIFY(child<QPushButton>(screen, f.save)->isEnabled());
    }

    // Each row sets name, code and third text plus the refusal kind expected from Save.
    void saveRefusals_data()
    {
        addFamilyColumn();
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("third");
        QTest::addColumn<int>("refusal"); // 0 incomplete, 1 code zero, 2 duplicate
        for (int i = 0; i < int(std::size(families)); ++i) {
            const char *t = families[i].table;
            QTest::addRow("%s no name", t) << i << QString() << u"50"_s << u"7"_s << 0;
            // A name of spaces only counts as missing.
            QTest::addRow("%s blank name", t) << i << u"   "_s << u"50"_s << u"7"_s << 0;
            QTest::addRow("%s no code", t) << i << u"نو"_s << QString() << u"7"_s << 0;
            if (families[i].thirdBox)
                QTest::addRow("%s no third", t) << i << u"نو"_s << u"50"_s << QString() << 0;
            QTest::addRow("%s code 0", t) << i << u"نو"_s << u"0"_s << u"7"_s << 1;
            // "000" is read as the number 0 and refused like "0".
            QTest::addRow("%s code 000", t) << i << u"نو"_s << u"000"_s << u"7"_s << 1;
            QTest::addRow("%s taken code", t) << i << u"نو"_s << u"5"_s << u"7"_s << 2;
            // "0041" is read as 41, which is taken, so codes are compared as numbers.
            QTest::addRow("%s taken code, zeros", t) << i << u"نو"_s << u"0041"_s << u"7"_s << 2;
        }
    }
    void saveRefusals()
    {
        QFETCH(int, family);
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, third);
        QFETCH(int, refusal);
        const FamilyCase &f = families[family];
        // Snapshot of the table taken before the screen opens, compared after the refusal.
        const QStringList before = rows(f);
        FrmDefine screen(m_home->station(), m_user);
        child<QPushButton>(screen, f.add)->click();
        fillFamily(screen, f, name, code, third);
        child<QPushButton>(screen, f.save)->click();
        // Indexed by the refusal column: 0 incomplete, 1 code zero, 2 duplicate.
        const QByteArray texts[] = {f.incomplete, codeZero, f.duplicate};
        expectMessage(notice, texts[refusal], Messages::Icon::Critical);
        QCOMPARE(rows(f), before);
        QVERIFY(nothingAdded(screen));
        // Still editing, with what was typed, to correct it.
        QCOMPARE(child<QLineEdit>(screen, f.nameBox)->text(), name);
        QCOMPARE(child<QLineEdit>(screen, f.codeBox)->text(), code);
        QVERIFY(child<QPushButton>(screen, f.save)->isEnabled());
        QVERIFY(!child<QTableView>(screen, f.grid)->isEnabled());
        // A duplicate refusal also reloads the list with duplicateSql, still showing the three
        // rows.
        if (refusal == 2) {
            QCOMPARE(screen.recordSet(f.tab).sql().toString(), f.duplicateSql);
            QCOMPARE(screen.recordSet(f.tab).recordCount(), 3);
            // A free code saves from the same boxes.
            child<QLineEdit>(screen, f.codeBox)->setText(u"77"_s);
            child<QPushButton>(screen, f.save)->click();
            QVERIFY(m_messages->shown.isEmpty());
            // Saving with the free code 77 adds one row: 3 becomes 4.
            QCOMPARE(rowCount(f), 4);
        }
    }

    void newRowIsSavedAndHandedOver_data() { addFamilyRows(); }
    void newRowIsSavedAndHandedOver()
    {
        QFETCH(int, family);
        const FamilyCase &f = families[family];
        FrmDefine screen(m_home->station(), m_user);
        // Told at once, for the ticket form behind to choose the row while this stays open.
        QList<std::pair<MasterData::Family, int32_t>> told;
        // The screen is the context object, so the lambda is disconnected when the screen goes.
        connect(&screen, &FrmDefine::rowSaved, &screen,
                [&told](MasterData::Family saved, int32_t key) { told.append({saved, key}); });
        child<QPushButton>(screen, f.add)->click();
        // Keeps the proposed code (42) and pads the name with spaces to show it is stored trimmed.
        fillFamily(screen, f, u"  نام تازه  "_s, child<QLineEdit>(screen, f.codeBox)->text(), u"120"_s);
        child<QPushButton>(screen, f.save)->click();
        QVERIFY(m_messages->shown.isEmpty());
        // The new row has the highest id in its table.
        const int id = scalar(u"SELECT MAX(%1) FROM %2"_s.arg(latin(f.id), latin(f.table))).toInt();
        // Exactly one rowSaved signal, carrying the saved family and the new id.
        QCOMPARE(told, (QList<std::pair<MasterData::Family, int32_t>>{{f.family, id}}));
        // Places has no third column, so its entry ends after the name with an empty third part.
        QCOMPARE(rows(f).last(), u"42:نام تازه:"_s + (f.third ? u"120"_s : QString()));
        for (const FamilyCase &other : families)
            QCOMPARE(screen.addedId(other.family), &other == &f ? id : 0);
        QVERIFY(isBrowsing(screen, f));
        QCOMPARE(child<QLineEdit>(screen, f.nameBox)->text(), u"  نام تازه  "_s); // boxes kept, disabled
        RecordSet &records = screen.recordSet(f.tab);
        QCOMPARE(records.sql().toString(), f.savedSql);
        QCOMPARE(records.value(latin(f.id)).toInt(), id);
        // The grid's current row follows the record set's position on the new row.
        QCOMPARE(child<QTableView>(screen, f.grid)->currentIndex().row(), records.position());
    }

    void editKeepsTheCode_data() { addFamilyRows(); }
    void editKeepsTheCode()
    {
        QFETCH(int, family);
        const FamilyCase &f = families[family];
        // Id of the code-5 row, used to read the row back after the save.
        const int id = scalar(u"SELECT %1 FROM %2 WHERE %3 = 5"_s.arg(latin(f.id), latin(f.table), latin(f.code))).toInt();
        FrmDefine screen(m_home->station(), m_user);
        pickCode(screen, f, 5);
        child<QPushButton>(screen, f.edit)->click();
        QVERIFY(m_messages->shown.isEmpty());
        QVERIFY(!screen.isAdding());
        auto *code = child<QLineEdit>(screen, f.codeBox);
        QCOMPARE(code->text(), u"5"_s);
        // Edit leaves the code box disabled, so the code cannot change.
        QVERIFY(!code->isEnabled());
        QVERIFY(child<QLineEdit>(screen, f.nameBox)->isEnabled());
        QVERIFY(child<QPushButton>(screen, f.save)->isEnabled());
        QVERIFY(!child<QTableView>(screen, f.grid)->isEnabled());
        // rows(f).at(1) is the code-5 row, second by id after the code-0 row.
        QCOMPARE(child<QLineEdit>(screen, f.nameBox)->text(), rows(f).at(1).section(u':', 1, 1));
        if (f.thirdBox)
            QCOMPARE(child<QLineEdit>(screen, f.thirdBox)->text(), rows(f).at(1).section(u':', 2, 2));
        fillFamily(screen, f, u"نام نو"_s, code->text(), u"333"_s);
        child<QPushButton>(screen, f.save)->click();
        QVERIFY(m_messages->shown.isEmpty());
        // Edit rewrites the row in place: still 3 rows.
        QCOMPARE(rowCount(f), 3);
        QCOMPARE(scalar(u"SELECT %1 FROM %2 WHERE %3 = %4"_s.arg(latin(f.name), latin(f.table), latin(f.id)).arg(id)),
                 QVariant(u"نام نو"_s));
        QCOMPARE(scalar(u"SELECT %1 FROM %2 WHERE %3 = %4"_s.arg(latin(f.code), latin(f.table), latin(f.id)).arg(id)),
                 QVariant(5));
        // An edit also hands the row over through addedId.
        QCOMPARE(screen.addedId(f.family), id);
        QVERIFY(isBrowsing(screen, f));
    }

    void editRefusals_data()
    {
        addFamilyColumn();
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("right");
        QTest::addColumn<QByteArray>("message");
        for (int i = 0; i < int(std::size(families)); ++i) {
            // Code 0 is refused even with the edit right (1).
            QTest::addRow("%s code 0", families[i].table) << i << 0 << 1 << fixedRow;
            // Code 5 with no right is refused; 255 is allowed with no message.
            QTest::addRow("%s without the right", families[i].table) << i << 5 << 0 << noRight;
            QTest::addRow("%s administrator", families[i].table) << i << 5 << 255 << QByteArray();
        }
    }
    void editRefusals()
    {
        QFETCH(int, family);
        QFETCH(int, code);
        QFETCH(int, right);
        QFETCH(QByteArray, message);
        const FamilyCase &f = families[family];
        // Rights are set before the screen is built, since the screen is given the user when it is
        // built.
        m_user.CanEditRecords = uint8_t(right);
        FrmDefine screen(m_home->station(), m_user);
        pickCode(screen, f, code);
        child<QPushButton>(screen, f.edit)->click();
        // No expected message means Edit was allowed, so the tab has left browse state.
        if (message.isEmpty()) {
            QVERIFY(m_messages->shown.isEmpty());
            QVERIFY(!isBrowsing(screen, f));
            return;
        }
        expectMessage(notice, message, Messages::Icon::Information);
        QVERIFY(isBrowsing(screen, f));
        // A refused Edit loads nothing into the boxes.
        QCOMPARE(child<QLineEdit>(screen, f.nameBox)->text(), QString());
    }

    void editOnAnEmptyTableDoesNothing()
    {
        exec(u"DELETE FROM tblkala"_s);
        // Without the right and with no rows, Edit still shows no message and stays in browse
        // state: the empty table is checked first.
        m_user.CanEditRecords = 0;
        FrmDefine screen(m_home->station(), m_user);
        child<QPushButton>(screen, "Btn_Editkala")->click();
        QVERIFY(m_messages->shown.isEmpty());
        QVERIFY(isBrowsing(screen, families[0]));
    }

    // Codes shared by rows from before (the screen refuses new ones): the edited row is
    // the one written, not the first of that code.
    void editWritesTheOpenedRowOnly()
    {
        // Drops the unique index on goods codes so two rows can share code 5.
        exec(u"DROP INDEX tblkala_once"_s);
        // This row gets id 4, after the code-0 row and the two seed rows.
        exec(u"INSERT INTO tblkala (kalaCode, kalaname, Ghaymat) VALUES (5, 'جو', 700)"_s);
        FrmDefine screen(m_home->station(), m_user);
        auto *grid = child<QTableView>(screen, "Dtg_kala");
        // The grid is in code order: code 0, the first code 5, this second code 5, then 41.
        grid->setCurrentIndex(grid->model()->index(2, 0)); // the second code 5, by id order
        QCOMPARE(screen.recordSet(FrmDefine::Goods).text(u"kalaname"), u"جو"_s);
        child<QPushButton>(screen, "Btn_Editkala")->click();
        child<QLineEdit>(screen, "Txt_kala")->setText(u"جو دامي"_s);
        child<QPushButton>(screen, "Btn_Savekala")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // Only the opened row changed; the first code-5 row keeps its name and price.
        QCOMPARE(rows(families[0]), (QStringList{u"0:-:0"_s, u"5:گندم:1500"_s, u"41:سيمان:2500"_s, u"5:جو دامي:700"_s}));
        // The handed-over id is that of the edited row, 4, not the first row with code 5.
        QCOMPARE(screen.addedId(MasterData::Family::Goods), 4);
    }

    // Another station changed the row while it was open here: told, nothing written,
    // the boxes kept; the next Save writes them over the row as it now is.
    void staleEditIsToldThenSaved()
    {
        // The weight right makes the weight box writable for the empty-weight half of the test.
        m_user.CanEnterWeight = 1;
        FrmDefine screen(m_home->station(), m_user);
        pickCode(screen, families[0], 5);
        child<QPushButton>(screen, "Btn_Editkala")->click();
        child<QLineEdit>(screen, "Txt_kala")->setText(u"جو"_s);
        // A direct UPDATE stands in for another station changing the row while it is open here.
        exec(u"UPDATE tblkala SET Ghaymat = 1600 WHERE kalaCode = 5"_s);
        child<QPushButton>(screen, "Btn_Savekala")->click();
        expectMessage(notice, RecordSet::changedElsewhereText(), Messages::Icon::Critical);
        // The refused save wrote nothing: the other station's price 1600 stays.
        QCOMPARE(rows(families[0]).at(1), u"5:گندم:1600"_s);
        QCOMPARE(screen.addedId(MasterData::Family::Goods), 0);
        QCOMPARE(child<QLineEdit>(screen, "Txt_kala")->text(), u"جو"_s);
        QVERIFY(child<QPushButton>(screen, "Btn_Savekala")->isEnabled());
        child<QPushButton>(screen, "Btn_Savekala")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // The second save writes the boxes over the row as it now is, the price box's 1500
        // included.
        QCOMPARE(rows(families[0]).at(1), u"5:جو:1500"_s);
        // The code-5 row has id 2, after the code-0 row.
        QCOMPARE(screen.addedId(MasterData::Family::Goods), 2);

        screen.selectTab(FrmDefine::EmptyWeights); // its list back at the first row
        child<QPushButton>(screen, "Btn_Editempty")->click();
        // The list's first row is id 1, plate 1234567.
        QCOMPARE(child<QLineEdit>(screen, "Txt_Pelak")->text(), u"1234567"_s);
        child<QLineEdit>(screen, "Txt_empty")->setText(u"12100"_s);
        // The empty-weight row is changed behind the screen in the same way.
        exec(u"UPDATE tblFixWeight SET EmptyWeight = 12050 WHERE id = 1"_s);
        child<QPushButton>(screen, "Btn_Saveempty")->click();
        expectMessage(notice, RecordSet::changedElsewhereText(), Messages::Icon::Critical);
        QCOMPARE(scalar(u"SELECT EmptyWeight FROM tblFixWeight WHERE id = 1"_s).toInt(), 12050);
        child<QPushButton>(screen, "Btn_Saveempty")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // The second Save writes the typed 12100 over the 12050.
        QCOMPARE(scalar(u"SELECT EmptyWeight FROM tblFixWeight WHERE id = 1"_s).toInt(), 12100);
    }

    // A row gone, or a store that fails, is reported and never taken for a save.
    void storeFailuresAreReported()
    {
        FrmDefine screen(m_home->station(), m_user);
        // The row is opened for edit, then deleted behind the screen.
        pickCode(screen, families[0], 5);
        child<QPushButton>(screen, "Btn_Editkala")->click();
        exec(u"DELETE FROM tblkala WHERE kalaCode = 5"_s);
        child<QPushButton>(screen, "Btn_Savekala")->click();
        // A row gone is a store error under errorTitle, not a refusal under notice.
        expectMessage(errorTitle, QByteArray(Words::NotFound.id), Messages::Icon::Critical);
        // Nothing was written back: the two remaining rows are unchanged in number.
        QCOMPARE(rowCount(families[0]), 2);
        QCOMPARE(screen.addedId(MasterData::Family::Goods), 0);
        QVERIFY(child<QPushButton>(screen, "Btn_Savekala")->isEnabled());

        // New on the customers tab while the goods edit is still open.
        child<QPushButton>(screen, "Btn_AddMoshtari")->click();
        child<QLineEdit>(screen, "Txt_moshtari")->setText(u"نو"_s);
        // Renaming the table makes the insert fail at the store.
        exec(u"ALTER TABLE tblmoshtari RENAME TO gone"_s);
        child<QPushButton>(screen, "Btn_Savemoshtari")->click();
        expectMessage(errorTitle, QByteArray(Words::StoreFailed.id), Messages::Icon::Critical);
        QCOMPARE(screen.addedId(MasterData::Family::Customers), 0);
        // Save stays enabled after a failure, so the same boxes can be saved again.
        QVERIFY(child<QPushButton>(screen, "Btn_Savemoshtari")->isEnabled());
    }

    void unreachableOrUnsealed_data()
    {
        // true cuts off the database; false removes the installation sealing key.
        QTest::addColumn<bool>("lost"); // the database out of reach, else no sealing key
        QTest::newRow("database out of reach") << true;
        QTest::newRow("no sealing key") << false;
    }

    // Each its own message; nothing written, the boxes kept, and a second Save,
    // the cause gone, stores them.
    void unreachableOrUnsealed()
    {
        QFETCH(bool, lost);
        const FamilyCase &f = families[0];
        FrmDefine screen(m_home->station(), m_user);
        child<QPushButton>(screen, f.add)->click();
        fillFamily(screen, f, u"جو"_s, u"50"_s, u"7"_s);
        // The current key is kept so the lambda can put it back.
        const QByteArray key = Seal::installationKey();
        std::function<void()> bringBack;
        if (lost) {
            // loseTheDatabase returns the function that restores the database.
            bringBack = loseTheDatabase();
        } else {
            Seal::setInstallationKey({});
            bringBack = [key] { Seal::setInstallationKey(key); };
        }
        child<QPushButton>(screen, f.save)->click();
        // The cause is removed right after the first Save, so the second Save can succeed.
        bringBack();
        // Each cause has its own text, made by RecordSet and compared as a whole string.
        expectMessage(errorTitle, lost ? RecordSet::unreachableText() : RecordSet::noSealKeyText(),
                      Messages::Icon::Critical);
        // Nothing was written: the table still holds its 3 seed rows.
        QCOMPARE(rowCount(f), 3);
        QCOMPARE(screen.addedId(MasterData::Family::Goods), 0);
        QCOMPARE(child<QLineEdit>(screen, f.nameBox)->text(), u"جو"_s);
        QCOMPARE(child<QLineEdit>(screen, f.codeBox)->text(), u"50"_s);
        child<QPushButton>(screen, f.save)->click();
        QVERIFY(m_messages->shown.isEmpty());
        // The second Save stores the kept boxes: 3 rows become 4.
        QCOMPARE(rowCount(f), 4);
    }

    // A NULL third value shows as "0" for the goods price and customer mobile, but as empty for
    // the driver mobile and the vehicle fee. Places has no third column and is left out.
    void editShowsEmptyValues_data()
    {
        addFamilyColumn();
        QTest::addColumn<QString>("shown");
        QTest::newRow("goods price") << 0 << u"0"_s;
        QTest::newRow("customer mobile") << 1 << u"0"_s;
        QTest::newRow("driver mobile") << 2 << QString();
        QTest::newRow("vehicle fee") << 4 << QString();
    }
    void editShowsEmptyValues()
    {
        QFETCH(int, family);
        QFETCH(QString, shown);
        const FamilyCase &f = families[family];
        // Clears the third column of the code-5 row before the screen reads it.
        exec(u"UPDATE %1 SET %2 = NULL WHERE %3 = 5"_s.arg(latin(f.table), latin(f.third), latin(f.code)));
        FrmDefine screen(m_home->station(), m_user);
        pickCode(screen, f, 5);
        child<QPushButton>(screen, f.edit)->click();
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(child<QLineEdit>(screen, f.thirdBox)->text(), shown);
        // An empty third box still lets the edit go on to Save.
        QVERIFY(child<QPushButton>(screen, f.save)->isEnabled());
    }

    void mobileNumbersAreStoredAsNumbers_data()
    {
        addFamilyColumn();
        QTest::newRow("customer") << 1;
        QTest::newRow("driver") << 2;
    }
    void mobileNumbersAreStoredAsNumbers()
    {
        QFETCH(int, family);
        const FamilyCase &f = families[family];
        FrmDefine screen(m_home->station(), m_user);
        auto *mobile = child<QLineEdit>(screen, f.thirdBox);
        child<QPushButton>(screen, f.add)->click();
        child<QLineEdit>(screen, f.nameBox)->setText(u"نو"_s);
        mobile->clear();
        // Typed through the validator: the dash and the space are dropped, leaving eleven digits.
        QTest::keyClicks(mobile, u"0912-123 4567"_s);
        QCOMPARE(mobile->text(), u"09121234567"_s);
        child<QPushButton>(screen, f.save)->click();
        QVERIFY(m_messages->shown.isEmpty());
        // Eleven digits stored as a number, without its leading zero.
        QCOMPARE(scalar(u"SELECT Mobile FROM %1 WHERE %2 = 42"_s.arg(latin(f.table), latin(f.code))).toLongLong(),
                 9121234567LL);
        // Edit reads the stored number back, so the box now shows ten digits.
        child<QPushButton>(screen, f.edit)->click();
        QCOMPARE(mobile->text(), u"9121234567"_s);
    }

    void codeBoxesTakeDigitsOnly()
    {
        FrmDefine screen(m_home->station(), m_user);
        child<QPushButton>(screen, "Btn_AddKala")->click();
        auto *code = child<QLineEdit>(screen, "Code_Kala");
        auto *name = child<QLineEdit>(screen, "Txt_kala");
        code->clear();
        // Letters, dash and dot are dropped from the code box; only the digits 123 stay.
        QTest::keyClicks(code, u"1a-2.3"_s);
        QCOMPARE(code->text(), u"123"_s);
        // The name box takes any text, digits included, typed key by key.
        type(name, u"گندم 2"_s);
        QCOMPARE(name->text(), u"گندم 2"_s);
    }

    void enterMovesOnInGoodsAndCustomersOnly()
    {
        FrmDefine screen(m_home->station(), m_user);
        // Focus checks need a shown, active window; offscreen focusWidget would stay null.
        screen.show();
        QApplication::setActiveWindow(&screen);
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // Copies of the goods and customers cases, the two tabs where Enter moves on.
        for (const FamilyCase &f : {families[0], families[1]}) {
            screen.selectTab(f.tab);
            child<QPushButton>(screen, f.add)->click();
            auto *name = child<QLineEdit>(screen, f.nameBox);
            // New moves focus to the name box, and the test waits until it arrives.
            QTRY_COMPARE(QApplication::focusWidget(), name);
            type(name, u"نو"_s);
            QTest::keyClick(name, Qt::Key_Return);
            QCOMPARE(name->text(), u"نو"_s);
            QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(screen, f.codeBox));
            // Key_Enter moves on just as Key_Return does.
            QTest::keyClick(child<QLineEdit>(screen, f.codeBox), Qt::Key_Enter);
            QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(screen, f.thirdBox));
        }
        screen.selectTab(FrmDefine::Drivers);
        child<QPushButton>(screen, "Btn_Addranande")->click();
        auto *name = child<QLineEdit>(screen, "Txt_ranande");
        QTRY_COMPARE(QApplication::focusWidget(), name);
        // On the drivers tab Return neither moves focus nor saves: no message, still 3 rows.
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), name);
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(rowCount(families[2]), 3);
    }

    // New on one tab and Edit on another: the one flag says "editing", so the goods
    // save writes over the row with that code instead of refusing the duplicate.
    void isAddingIsSharedByAllTabs()
    {
        // New on goods sets the shared flag to adding.
        FrmDefine screen(m_home->station(), m_user);
        child<QPushButton>(screen, "Btn_AddKala")->click();
        QVERIFY(screen.isAdding());
        pickCode(screen, families[1], 5);
        // Edit on customers sets the same flag back to editing.
        child<QPushButton>(screen, "Btn_Editmoshtari")->click();
        QVERIFY(!screen.isAdding());
        fillFamily(screen, families[0], u"جو"_s, u"5"_s, u"10"_s);
        child<QPushButton>(screen, "Btn_Savekala")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // The goods save took the editing path and overwrote the code-5 row: still three rows,
        // with the typed name and price.
        QCOMPARE(rows(families[0]), (QStringList{u"0:-:0"_s, u"5:جو:10"_s, u"41:سيمان:2500"_s}));
        // Cancel leaves the flag; the empty weights' New and Edit weight set it too.
        child<QPushButton>(screen, "Btn_cancelmoshtari")->click();
        child<QPushButton>(screen, "Btn_AddMoshtari")->click();
        child<QPushButton>(screen, "Btn_cancelmoshtari")->click();
        // Cancel left the flag set by the customers' New.
        QVERIFY(screen.isAdding());
        // Edit weight clears the flag and its Cancel leaves it cleared; New on empty weights sets
        // it again.
        child<QPushButton>(screen, "Btn_Editempty")->click();
        QVERIFY(!screen.isAdding());
        child<QPushButton>(screen, "Btn_cancelempty")->click();
        QVERIFY(!screen.isAdding());
        child<QPushButton>(screen, "Btn_Addempty")->click();
        QVERIFY(screen.isAdding());
    }

    void switchingTabsCancelsEveryTab()
    {
        FrmDefine screen(m_home->station(), m_user);
        // Every family tab is put into New at once.
        for (const FamilyCase &f : families)
            child<QPushButton>(screen, f.add)->click();
        // Edit weight opens the list's current row, the last one, plate 7654321 with 12000.
        child<QPushButton>(screen, "Btn_Editempty")->click();
        QCOMPARE(child<QLineEdit>(screen, "Txt_empty")->text(), u"12000"_s);
        // Selecting any tab cancels every tab, the empty-weight tab included.
        screen.selectTab(FrmDefine::Customers);
        for (const FamilyCase &f : families) {
            QVERIFY2(isBrowsing(screen, f), f.table);
            // Cancel empties the code boxes.
            QCOMPARE(child<QLineEdit>(screen, f.codeBox)->text(), QString());
        }
        QVERIFY(!screen.isAdding()); // as Edit weight left it: the cancels do not touch it
        QVERIFY(!child<QLineEdit>(screen, "Txt_empty")->isEnabled());
        QCOMPARE(child<QLineEdit>(screen, "Txt_empty")->text(), QString());
        QVERIFY(!child<QPushButton>(screen, "Btn_Saveempty")->isEnabled());
        QVERIFY(child<QTableView>(screen, "Dtg_empty")->isEnabled());
        // Only the vehicle types and the empty weights reload their lists on Cancel.
        QCOMPARE(screen.recordSet(FrmDefine::EmptyWeights).sql().toString(), emptyList);
        QCOMPARE(screen.recordSet(FrmDefine::VehicleTypes).sql().toString(), families[4].savedSql);
        QCOMPARE(screen.recordSet(FrmDefine::Goods).sql().toString(), families[0].loadSql);
        // Goods keep their load query and their current row, code 41.
        QCOMPARE(screen.recordSet(FrmDefine::Goods).value(u"kalaCode").toInt(), 41);
    }

    // Refused saves on the empty-weight tab: adding or editing, the typed plate and weight, and
    // the expected message.
    void emptyWeightRefusals_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QByteArray>("message");
        // A six-digit plate, a missing plate or a missing weight all break the plate rule.
        QTest::newRow("six digits") << true << u"123456"_s << u"9000"_s << plateRule;
        QTest::newRow("no plate") << true << QString() << u"9000"_s << plateRule;
        QTest::newRow("no weight") << true << u"1112223"_s << QString() << plateRule;
        QTest::newRow("plate taken") << true << u"1234567"_s << u"9000"_s << plateTaken;
        // "0123456" is read as the number 123456, which row id 2 already holds.
        QTest::newRow("plate taken without its zero") << true << u"0123456"_s << u"9000"_s << plateTaken;
        QTest::newRow("scale error") << true << u"1112223"_s << u"خطا"_s << notAWeight;
        // A weight that is not a positive number gives notAWeight.
        QTest::newRow("scale idle") << true << u"1112223"_s << u"00000"_s << notAWeight;
        // The same two rules apply when editing the opened row.
        QTest::newRow("edit to a taken plate") << false << u"1234567"_s << u"9000"_s << plateTaken;
        QTest::newRow("edit to six digits") << false << u"765432"_s << u"9000"_s << plateRule;
    }
    void emptyWeightRefusals()
    {
        QFETCH(bool, adding);
        QFETCH(QString, plate);
        QFETCH(QString, weight);
        QFETCH(QByteArray, message);
        // Snapshot of every empty-weight row as id/plate/weight/date, compared before and after.
        const auto table = [] {
            QString error;
            QSqlQuery query(Store::database(Startup::businessConnection(), &error));
            query.exec(u"SELECT id, PelakID, EmptyWeight, EmptyDate FROM tblFixWeight ORDER BY id"_s);
            QStringList all;
            while (query.next())
                all.append(query.value(0).toString() + u'/' + query.value(1).toString() + u'/'
                           + query.value(2).toString() + u'/' + query.value(3).toString());
            return all;
        };
        const QStringList before = table();
        FrmDefine screen(m_home->station(), m_user);
        // Edit opens the list's current row, which the typed plate then replaces.
        child<QPushButton>(screen, adding ? "Btn_Addempty" : "Btn_Editempty")->click();
        child<QLineEdit>(screen, "Txt_Pelak")->setText(plate);
        child<QLineEdit>(screen, "Txt_empty")->setText(weight);
        child<QPushButton>(screen, "Btn_Saveempty")->click();
        expectMessage(notice, message, Messages::Icon::Critical);
        QCOMPARE(table(), before);
        QVERIFY(child<QPushButton>(screen, "Btn_Saveempty")->isEnabled());
        QCOMPARE(child<QLineEdit>(screen, "Txt_Pelak")->text(), plate);
        // A taken plate on New filters the list to that plate, its number written without leading
        // zeros: "0123456" gives where PelakID=123456, one row.
        if (adding && message == plateTaken) {
            // The list shows the row already held for that plate.
            RecordSet &records = screen.recordSet(FrmDefine::EmptyWeights);
            QCOMPARE(records.sql().toString(),
                     u"select * from QrFixWeight  where PelakID="_s + QString::number(plate.toLongLong()));
            QCOMPARE(records.recordCount(), 1);
        }
    }

    void emptyWeightIsSavedAndChanged()
    {
        m_user.CanEnterWeight = 1;
        m_user.CanEditRecords = 0; // editing an empty weight needs no right
        FrmDefine screen(m_home->station(), m_user);
        auto *plate = child<QLineEdit>(screen, "Txt_Pelak");
        auto *weight = child<QLineEdit>(screen, "Txt_empty");
        // With CanEnterWeight set, the weight box can be typed into.
        QVERIFY(!weight->isReadOnly());
        child<QPushButton>(screen, "Btn_Addempty")->click();
        QVERIFY(plate->isEnabled() && weight->isEnabled());
        QVERIFY(child<QPushButton>(screen, "Btn_WReading")->isEnabled());
        // Leading zero typed: the plate is stored as the number 224466.
        QTest::keyClicks(plate, u"0224466"_s);
        // The letter is dropped by the weight box, leaving 8500.
        QTest::keyClicks(weight, u"8a500"_s);
        // Taken before Save to bound the stored time from below.
        const QTime before = QTime::currentTime();
        child<QPushButton>(screen, "Btn_Saveempty")->click();
        QVERIFY(m_messages->shown.isEmpty());
        RecordSet &records = screen.recordSet(FrmDefine::EmptyWeights);
        QCOMPARE(records.sql().toString(), emptyList);
        QCOMPARE(records.value(u"PelakID").toLongLong(), 224466LL);
        QCOMPARE(records.value(u"EmptyWeight").toInt(), 8500);
        QCOMPARE(records.value(u"EmptyTaken").toInt(), 2); // typed by hand
        // The date is stamped with today's date from ShamsiFuction::ShamsiTodayText.
        QCOMPARE(records.text(u"EmptyDate"), ShamsiFuction::ShamsiTodayText());
        const QTime saved = QTime::fromString(records.text(u"EmptyTime"), u"HH:mm:ss"_s);
        // The stored time has whole seconds, so one second of slack is allowed against the earlier
        // reading.
        QVERIFY(saved.isValid() && saved.addSecs(1) >= before && saved <= QTime::currentTime());
        QVERIFY(!plate->isEnabled() && child<QTableView>(screen, "Dtg_empty")->isEnabled());
        // Empty-weight saves never hand a row over.
        QVERIFY(nothingAdded(screen));

        // Edit weight rewrites the chosen row, keeping its own plate, with a new stamp.
        auto *grid = child<QTableView>(screen, "Dtg_empty");
        // The list is ordered by id, so row 0 is id 1.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QCOMPARE(records.value(u"PelakID").toInt(), 1234567);
        child<QPushButton>(screen, "Btn_Editempty")->click();
        QCOMPARE(plate->text(), u"1234567"_s);
        QCOMPARE(weight->text(), u"14250"_s);
        weight->setText(u"14300"_s);
        child<QPushButton>(screen, "Btn_Saveempty")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // Edit rewrote the row: three seed rows plus the one added above.
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM tblFixWeight"_s).toInt(), 4);
        QCOMPARE(scalar(u"SELECT EmptyWeight FROM tblFixWeight WHERE id = 1"_s).toInt(), 14300);
        QCOMPARE(scalar(u"SELECT EmptyDate FROM tblFixWeight WHERE id = 1"_s).toString(),
                 ShamsiFuction::ShamsiTodayText());
        // Changing the weight restamps the row, replacing the seed's midnight.
        QVERIFY(scalar(u"SELECT EmptyTime FROM tblFixWeight WHERE id = 1"_s).toString() != u"00:00:00"_s);

        // The plate may change to one no other row holds; the weight unchanged keeps
        // the time it was taken at.
        grid->setCurrentIndex(grid->model()->index(2, 0));
        child<QPushButton>(screen, "Btn_Editempty")->click();
        plate->setText(u"7654320"_s);
        child<QPushButton>(screen, "Btn_Saveempty")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // Only the plate changed; date, time and EmptyTaken keep their seed values.
        QCOMPARE(scalar(u"SELECT PelakID || ' ' || EmptyDate || ' ' || EmptyTime || ' ' || EmptyTaken FROM tblFixWeight WHERE id = 3"_s)
                     .toString(),
                 u"7654320 1400/01/01 00:00:00 0"_s);
    }

    // The letter box: a plate's letter is part of it, so the same digits with another
    // letter are another vehicle's weight, the same whole plate is refused, and a row
    // stored without a letter gets one when edited. The list shows the whole plate.
    void emptyWeightKeepsItsLetter()
    {
        m_user.CanEnterWeight = 1;
        FrmDefine screen(m_home->station(), m_user);
        auto *plate = child<QLineEdit>(screen, "Txt_Pelak");
        auto *letter = child<QLineEdit>(screen, "Txt_PelakHarf");
        auto *weight = child<QLineEdit>(screen, "Txt_empty");
        auto *grid = child<QTableView>(screen, "Dtg_empty");
        // Runs New, types plate 1234567 with the given letter and weight 15000, then saves.
        const auto add = [&](const QString &typedLetter) {
            child<QPushButton>(screen, "Btn_Addempty")->click();
            // New leaves the letter box enabled and empty.
            QVERIFY(letter->isEnabled() && letter->text().isEmpty());
            plate->setText(u"1234567"_s);
            letter->setText(typedLetter);
            weight->setText(u"15000"_s);
            child<QPushButton>(screen, "Btn_Saveempty")->click();
        };
        // Plate 1234567 with a letter is a new plate next to row id 1, which has none.
        add(u"ب"_s);
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(scalar(u"SELECT count(*) FROM tblFixWeight WHERE PelakID = 1234567 AND PelakHarf = 'ب'"_s).toInt(), 1);
        // The same plate with the same letter is refused.
        add(u"ب"_s);
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(QByteArray(m_messages->shown.first().textId), plateTaken);
        // The refusal message is left in the recorder, so later counts include it.
        child<QPushButton>(screen, "Btn_cancelempty")->click();

        RecordSet &records = screen.recordSet(FrmDefine::EmptyWeights);
        // The record set and the grid are both put on row 0, id 1.
        QVERIFY(records.moveTo(0));
        grid->setCurrentIndex(grid->model()->index(0, 0));
        // The plate column is drawn by a PlateDelegate, whose text gives the displayed plate.
        auto *shown = dynamic_cast<PlateDelegate *>(grid->itemDelegateForIndex(grid->model()->index(0, 0)));
        QVERIFY(shown);
        // The plate shows in groups, with a dash where the letter would be.
        QCOMPARE(withoutBidiMarks(shown->text(grid->model()->index(0, 0))), u"12 - 345 - 67"_s);
        child<QPushButton>(screen, "Btn_Editempty")->click();
        QCOMPARE(letter->text(), QString()); // stored without one
        letter->setText(u"ج"_s);
        child<QPushButton>(screen, "Btn_Saveempty")->click();
        // Still the one earlier message, so this save showed none.
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(scalar(u"SELECT PelakHarf FROM tblFixWeight WHERE id = 1"_s).toString(), u"ج"_s);
        // The stored letter now sits in the letter's place in the shown plate.
        QCOMPARE(withoutBidiMarks(shown->text(grid->model()->index(0, 0))), u"12 ج 345 - 67"_s);
    }

    void emptyWeightComesFromTheScaleWithoutTheRight()
    {
        LiveWeight &live = m_home->station().liveWeight();
        // ScalePlayer feeds readings into the station's live weight.
        ScalePlayer scale(&live);
        scale.stand(23450);
        FrmDefine screen(m_home->station(), m_user);
        auto *weight = child<QLineEdit>(screen, "Txt_empty");
        child<QPushButton>(screen, "Btn_Addempty")->click();
        // Without the weight right the box is read-only, and typed keys change nothing.
        QVERIFY(weight->isReadOnly());
        QTest::keyClicks(weight, u"99"_s);
        QCOMPARE(weight->text(), QString());
        // The reading button copies the scale's stable weight into the box.
        child<QPushButton>(screen, "Btn_WReading")->click();
        QCOMPARE(weight->text(), u"23450"_s);
        child<QLineEdit>(screen, "Txt_Pelak")->setText(u"5556667"_s);
        child<QPushButton>(screen, "Btn_Saveempty")->click();
        QVERIFY(m_messages->shown.isEmpty());
        // A weight read from the scale is stored with EmptyTaken 0; one typed by hand gets 2.
        QCOMPARE(scalar(u"SELECT EmptyWeight || ' ' || EmptyTaken FROM tblFixWeight WHERE PelakID = 5556667"_s).toString(),
                 u"23450 0"_s);

        // Nothing real on the scale: refused, the box as it was.
        scale.silent();
        // Waits until the live reading reports the lost connection.
        QTRY_COMPARE(live.reading().state, ScaleState::NoConnection);
        child<QPushButton>(screen, "Btn_Addempty")->click();
        child<QPushButton>(screen, "Btn_WReading")->click();
        QCOMPARE(weight->text(), QString());
        QCOMPARE(m_messages->shown.size(), 1);
        // The message is compared by the beginning of its text, not by an id.
        QVERIFY(m_messages->shown.at(0).text.startsWith(u"ارتباط با نمايشگر باسكول برقرار نيست"_s));
    }

    void helpAndExit()
    {
        QUrl opened;
        // Shell::setHandler swaps the URL opener and returns the previous one.
        const auto previous = Shell::setHandler([&](const QUrl &url) {
            opened = url;
            return true;
        });
        FrmDefine screen(m_home->station(), m_user);
        screen.show();
        child<QPushButton>(screen, "XPButton1")->click();
        // The handler is put back before any check, so a failing check cannot leave it installed.
        Shell::setHandler(previous);
        // The help button opens the Define.htm page.
        QCOMPARE(opened.fileName(), u"Define.htm"_s);
        child<QPushButton>(screen, "Btn_Exit")->click();
        // Exit hides the screen.
        QVERIFY(!screen.isVisible());
    }
};

// QTEST_MAIN creates the application object the widgets need; the moc include supplies the
// meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(TstFrmdefine)
#include "tst_frmdefine.moc"
