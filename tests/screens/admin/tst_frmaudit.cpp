/*
 * Exercises the audit screen FrmAudit, and the JournalView code it shows, over a fresh database
 * prepared for each test. init() writes a known history through RecordSet and Journal: ticket 1
 * weighed twice, edited and deleted by the administrator, ticket 2 weighed once by the operator,
 * and one setting changed. Each test then opens the screen over that history, reads its two grids
 * through helpers, and drives the filter boxes, the search button and the export button by object
 * name. MessageRecorder catches the message boxes the screen raises, so tests can count them and
 * read their texts. cleanup() drops the recorder and then the home.
 */
#include "core/admin/adminstore.h"
#include "core/texts/journal.h"
#include "screens/admin/frmaudit.h"
#include "core/admin/journalview.h"
#include "core/station/login.h"
#include "core/station/useraccounts.h"
#include "screensupport.h"
#include "core/store/journal.h"
#include "core/store/recordset.h"
#include "testsupport.h"
#include "xlsxsupport.h"
#include "core/base/shamsi.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

// The exact text of the message shown when a typed date is refused.
const QString badDate = u"تاريخ وارد شده صحيح نيست"_s;

// Returns the first column of the first row, or an empty string when the query fails or finds no
// row.
QString queryText(const QString &sql)
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    return query.exec(sql) && query.next() ? query.value(0).toString() : QString();
}

} // namespace

class TstFrmAudit : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Catches the screen's messages. It is rebuilt in each init() so that the counts start at
    // zero.
    std::unique_ptr<MessageRecorder> m_messages;
    // Key of the administrator account created by addOfficeUsers.
    int m_admin = 0;
    // Key of the operator account.
    int m_operator = 0;
    // The account the screen opens as. init() sets the administrator; ordinaryUsersAreRefused
    // switches it to the operator.
    User m_user;

    // Stops at the first field the record set refuses and returns false, leaving the later fields
    // unset.
    static bool setAll(RecordSet &rows, const QVariantMap &values)
    {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (!rows.setValue(it.key(), it.value()))
                return false;
        }
        return true;
    }

    // Each book's rows as "serial kind", newest first.
    static QStringList shownRows(FrmAudit &screen, const char *grid, int serial, int kindColumn)
    {
        // The model may fetch lazily, so all rows are fetched before rowCount is trusted.
        auto *model = child<QTableView>(screen, grid)->model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows.append((model->index(row, serial).data().toString() + u' ' + model->index(row, kindColumn).data().toString())
                            .trimmed());
        return rows;
    }

    // In the weighings grid the serial is in column 5 and the kind in column 7. In the changes
    // grid they are in columns 7 and 8.
    static QStringList weighings(FrmAudit &screen) { return shownRows(screen, "Grd_WeighLog", 5, 7); }
    static QStringList changes(FrmAudit &screen) { return shownRows(screen, "Grd_Audit", 7, 8); }

private Q_SLOTS:
    // Two users; ticket 1 weighed twice by the administrator, edited and deleted,
    // ticket 2 weighed once by the operator; one setting changed.
    void init()
    {
        // QtTest runs init() before every test, so each test sees the same history.
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        const OfficeUsers users = addOfficeUsers();
        QVERIFY(users.ok());
        m_admin = users.admin;
        m_operator = users.op;
        m_messages = std::make_unique<MessageRecorder>();

        m_user = userOf(m_admin);
        const QString db = Startup::businessConnection();
        // Goods code 1 behind key 2: the code 0 row holds key 1.
        exec(u"INSERT INTO tblkala (kalaid, kalaCode, kalaname) VALUES (2, 1, 'گندم')"_s);
        RecordSet tickets;
        tickets.setActor(m_home->station().actor(m_user));
        QVERIFY(tickets.open(db, SqlText("select * from tblMain")));
        tickets.addNew();
        // The first weighing of ticket 1, taken with a FirstwTaken of 0.
        QVERIFY(setAll(tickets, {{u"Tarikh"_s, 14030501}, {u"Khodroid"_s, 1234567}, {u"Khodroharf"_s, u"ب"_s}, {u"Karbarid"_s, m_admin}, {u"Firstw"_s, 38240},
                                 {u"Datefw"_s, u"1403/05/01"_s}, {u"Timefw"_s, u"10:00:00"_s}, {u"FirstwTaken"_s, 0}}));
        QVERIFY2(tickets.update(), qPrintable(tickets.errorString()));
        // The second weighing is saved with a Journal note. The weighing book then shows the
        // note's raw frame and its profile name, "profile A".
        QVERIFY(setAll(tickets, {{u"Secendw"_s, 14250}, {u"Datesw"_s, u"1403/05/02"_s}, {u"Timesw"_s, u"11:30:00"_s},
                                 {u"SecendwTaken"_s, 1}, {u"Compelet"_s, 1}}));
        Journal::Note note;
        note.second = {QByteArray("\x02+014250\r\n"), u"profile A"_s};
        QVERIFY2(tickets.update(note), qPrintable(tickets.errorString()));
        // The goods are set in a separate update, which gives the trail a second edit row for
        // ticket 1.
        QVERIFY(tickets.setValue(u"Kalaid", 2) && tickets.update());

        // Ticket 2 is written under the operator's actor, so the user filters can tell the two
        // tickets apart.
        tickets.setActor(m_home->station().actor(userOf(m_operator)));
        tickets.addNew();
        QVERIFY(setAll(tickets, {{u"Tarikh"_s, 14030610}, {u"Khodroid"_s, 7654321}, {u"Firstw"_s, 20000},
                                 {u"Datefw"_s, u"1403/06/10"_s}, {u"Timefw"_s, u"08:00:00"_s}, {u"FirstwTaken"_s, 2}}));
        QVERIFY2(tickets.update(), qPrintable(tickets.errorString()));

        tickets.setActor(m_home->station().actor(m_user));
        // The actor is set back to the administrator before ticket 1 is deleted, so the delete is
        // his.
        QVERIFY(tickets.moveFirst());
        QCOMPARE(tickets.value(u"id").toInt(), 1);
        QVERIFY(tickets.deleteCurrent());
        QString error;
        QSqlDatabase business = Store::database(db, &error);
        // The setting change from 2000 to 800 becomes the newest row of the trail.
        QVERIFY(Journal::recordSetting(business, m_home->station().actor(m_user), u"Scale/StableMs"_s, 2000, 800).ok());
    }

    void cleanup()
    {
        m_messages.reset();
        m_home.reset();
    }

    void booksShowEveryWriteInWords()
    {
        FrmAudit screen(m_home->station(), m_user);
        QVERIFY(m_messages->shown.isEmpty());
        // The rows come newest first: ticket 2's first weighing, ticket 1's second and first
        // weighings, then the book's opening row.
        QCOMPARE(weighings(screen), (QStringList{u"2 توزين اول"_s, u"1 توزين دوم"_s, u"1 توزين اول"_s, u"آغاز دفتر"_s}));
        auto *log = child<QTableView>(screen, "Grd_WeighLog")->model();
        QCOMPARE(log->headerData(12, Qt::Horizontal).toString(), Texts::Journal::ColumnFrame.str());
        // The taken column maps FirstwTaken/SecendwTaken as follows: 2 to TakenTyped (ticket 2), 1
        // to TakenUnstable (ticket 1's second weighing) and 0 to TakenStable (ticket 1's first
        // weighing).
        QCOMPARE(log->index(0, 10).data().toString(), Texts::Journal::TakenTyped.str());
        QCOMPARE(log->index(1, 3).data().toString(), u"مدير"_s);
        QCOMPARE(log->index(1, 9).data().toString(), u"14250"_s);
        // The plate as on the vehicle; a weighing without a letter reads "-".
        QCOMPARE(withoutBidiMarks(log->index(1, 8).data().toString()), u"12 ب 345 - 67"_s);
        QCOMPARE(withoutBidiMarks(log->index(0, 8).data().toString()), u"76 - 543 - 21"_s);
        QCOMPARE(log->index(1, 10).data().toString(), Texts::Journal::TakenUnstable.str());
        QCOMPARE(log->index(1, 11).data().toString(), u"profile A"_s);
        // Control bytes of the frame are shown by name in angle brackets, inside U+2066
        // (left-to-right isolate) and U+2069 (pop directional isolate).
        QCOMPARE(log->index(1, 12).data().toString(), u"\u2066<STX>+014250<CR><LF>\u2069"_s);
        QCOMPARE(log->index(2, 10).data().toString(), Texts::Journal::TakenStable.str());
        QCOMPARE(log->index(3, 10).data().toString(), QString()); // the opening row weighs nothing

        child<QTabWidget>(screen, "Tab_Books")->setCurrentIndex(FrmAudit::changesTab);
        const QStringList trail = changes(screen);
        // From newest to oldest, the trail is: the setting, the delete of 1, the insert of 2, the
        // goods edit, the second-weighing edit, and the insert of 1. Only these six rows are
        // checked.
        QCOMPARE(trail.mid(0, 6), (QStringList{u"تغيير تنظيمات"_s, u"1 حذف"_s, u"2 افزودن"_s, u"1 ويرايش"_s,
                                               u"1 ويرايش"_s, u"1 افزودن"_s}));
        auto *model = child<QTableView>(screen, "Grd_Audit")->model();
        // A setting row reads as its caption followed by the old value ← the new value.
        QCOMPARE(model->index(0, 9).data().toString(), u"مدت بررسي وزن ثابت (ميلي ثانيه): 2000 ← 800"_s);
        QCOMPARE(model->index(1, 5).data().toString(), Texts::Journal::TableTicket.str());
        // The deleted ticket is kept whole in its delete row.
        const QString deleted = model->index(1, 9).data().toString();
        // The delete row names every field of the removed ticket by its caption, including empty
        // ones, which read as "(خالي)".
        for (const QString &part : {u"سريال: 1"_s, u"پلاك: 1234567"_s, u"توزين اول: 38240"_s, u"توزين دوم: 14250"_s,
                                    u"تاريخ توزين دوم: 1403/05/02"_s, u"كالا: گندم (كد 1)"_s, u"كاربر: مدير"_s,
                                    u"مشتري: (خالي)"_s, u"تكميل شده: 1"_s})
            QVERIFY2(deleted.contains(part), qPrintable(part + u" / "_s + deleted));
        // Captions, never the columns' own names.
        static const QRegularExpression latin(u"[A-Za-z]"_s);
        QVERIFY2(!deleted.contains(latin), qPrintable(deleted));
        // Row 3 is the goods edit, from empty to the name with its code; row 4 is the second
        // weighing, going from 0 to 14250.
        QCOMPARE(model->index(3, 9).data().toString(), u"كالا: (خالي) ← گندم (كد 1)"_s);
        QVERIFY(model->index(4, 9).data().toString().contains(u"توزين دوم: 0 ← 14250"_s));
    }

    void filtersPickTheRows_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rows");

        // An empty box sets no limit, and both date ends are inclusive. The opening row falls
        // inside "from 1403/06/10" but drops out under any serial or kind. The trail is filtered
        // by the day each change was written, so "today" keeps ticket 2's insert, and a past year
        // keeps nothing. A user not on the list matches no row.
        const int log = FrmAudit::weighingsTab;
        const int trail = FrmAudit::changesTab;
        const QString today = ShamsiFuction::ShamsiTodayText();
        QTest::newRow("log, one day") << log << u"1403/05/02"_s << u"1403/05/02"_s << QString() << QString() << QString()
                                      << QStringList{u"1 توزين دوم"_s};
        QTest::newRow("log, up to a day") << log << QString() << u"1403/05/31"_s << QString() << QString() << QString()
                                          << QStringList{u"1 توزين دوم"_s, u"1 توزين اول"_s};
        QTest::newRow("log, from a day") << log << u"1403/06/10"_s << QString() << QString() << QString() << QString()
                                         << QStringList{u"2 توزين اول"_s, u"آغاز دفتر"_s};
        QTest::newRow("log, a user") << log << QString() << QString() << u"اپراتور"_s << QString() << QString()
                                     << QStringList{u"2 توزين اول"_s};
        QTest::newRow("log, a user not on the list") << log << QString() << QString() << u"مدير قبلي"_s << QString()
                                                     << QString() << QStringList{};
        QTest::newRow("log, a ticket") << log << QString() << QString() << QString() << u"1"_s << QString()
                                       << QStringList{u"1 توزين دوم"_s, u"1 توزين اول"_s};
        QTest::newRow("log, a kind") << log << QString() << QString() << QString() << QString() << u"توزين اول"_s
                                     << QStringList{u"2 توزين اول"_s, u"1 توزين اول"_s};
        QTest::newRow("log, all at once") << log << u"1403/05/01"_s << u"1403/05/01"_s << u"مدير"_s << u"1"_s
                                          << u"توزين اول"_s << QStringList{u"1 توزين اول"_s};
        QTest::newRow("trail, a ticket") << trail << QString() << QString() << QString() << u"1"_s << QString()
                                         << QStringList{u"1 حذف"_s, u"1 ويرايش"_s, u"1 ويرايش"_s, u"1 افزودن"_s};
        QTest::newRow("trail, a kind") << trail << QString() << QString() << QString() << QString() << u"حذف"_s
                                       << QStringList{u"1 حذف"_s};
        QTest::newRow("trail, a user and a ticket") << trail << QString() << QString() << u"اپراتور"_s << u"2"_s
                                                    << QString() << QStringList{u"2 افزودن"_s};
        QTest::newRow("trail, today") << trail << today << today << QString() << u"2"_s << QString()
                                      << QStringList{u"2 افزودن"_s};
        QTest::newRow("trail, a past year") << trail << u"1403/01/01"_s << u"1403/12/29"_s << QString() << QString()
                                            << QString() << QStringList{};
    }

    void filtersPickTheRows()
    {
        QFETCH(int, tab);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, user);
        QFETCH(QString, serial);
        QFETCH(QString, kind);
        QFETCH(QStringList, rows);

        FrmAudit screen(m_home->station(), m_user);
        child<QTabWidget>(screen, "Tab_Books")->setCurrentIndex(tab);
        child<QLineEdit>(screen, "Mask_FromDate")->setText(from);
        child<QLineEdit>(screen, "Mask_ToDate")->setText(to);
        child<QComboBox>(screen, "Cmb_User")->setEditText(user);
        child<QLineEdit>(screen, "Txt_Serial")->setText(serial);
        auto *kinds = child<QComboBox>(screen, "Cmb_Kind");
        // An empty kind picks the first entry of the list. findText gives -1 for a kind the list
        // lacks, which the next check catches.
        kinds->setCurrentIndex(kind.isEmpty() ? 0 : kinds->findText(kind));
        QVERIFY(kinds->currentIndex() >= 0);
        child<QPushButton>(screen, "Btn_Search")->click();
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(tab == FrmAudit::weighingsTab ? weighings(screen) : changes(screen), rows);
    }

    // A date that is typed must be whole and real; the rows shown stay as they were.
    void unfinishedDatesAreRefused_data()
    {
        QTest::addColumn<QString>("date");
        QTest::newRow("half typed") << u"1403/05"_s;
        QTest::newRow("no such day") << u"1403/12/31"_s;
        QTest::newRow("no such month") << u"1403/13/01"_s;
    }

    void unfinishedDatesAreRefused()
    {
        QFETCH(QString, date);
        FrmAudit screen(m_home->station(), m_user);
        const QStringList before = weighings(screen);
        // The serial typed here must not take effect, because the search is refused.
        child<QLineEdit>(screen, "Txt_Serial")->setText(u"2"_s);
        child<QLineEdit>(screen, "Mask_ToDate")->setText(date);
        child<QPushButton>(screen, "Btn_Search")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.at(0).text, badDate);
        QCOMPARE(weighings(screen), before);
        // The filter in use keeps no serial, so the refused search left it untouched.
        QVERIFY(!screen.shownFilter().serial);
    }

    // The file holds every row of the filter that was searched, not what the boxes
    // say since, as the grid shows them.
    void csvHoldsWhatTheFilterShows()
    {
        FrmAudit screen(m_home->station(), m_user);
        child<QTabWidget>(screen, "Tab_Books")->setCurrentIndex(FrmAudit::changesTab);
        // The search is for ticket 1. The box is then changed to 2 without searching, so the
        // export must still hold ticket 1's four trail rows.
        child<QLineEdit>(screen, "Txt_Serial")->setText(u"1"_s);
        child<QPushButton>(screen, "Btn_Search")->click();
        child<QLineEdit>(screen, "Txt_Serial")->setText(u"2"_s);
        const QString path = m_home->path() + u"/trail.csv"_s;
        screen.chooseFile = [&](QWidget *) { return path; };
        child<QPushButton>(screen, "Btn_Export")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.at(0).icon, Messages::Icon::Information);
        QVERIFY(m_messages->shown.at(0).text.startsWith(u"4 رديف"_s));

        const QByteArray file = readFile(path);
        // The file starts with a UTF-8 byte order mark and ends its lines with CRLF.
        QVERIFY(file.startsWith("\xEF\xBB\xBF"));
        QVERIFY(file.endsWith("\r\n"));
        // mid(3) drops the mark and chopped(1) drops the final '\n'. The split therefore gives the
        // header plus four rows, each still ending in '\r', so '\n' is added back to compare with
        // csvLine.
        const QList<QByteArray> lines = file.mid(3).chopped(1).split('\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(QString::fromUtf8(lines.at(0)).trimmed(), JournalView::captions(JournalView::Book::Changes).join(u','));
        auto *model = child<QTableView>(screen, "Grd_Audit")->model();
        for (int row = 0; row < 4; ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells.append(model->index(row, column).data().toString());
            QCOMPARE(QString::fromUtf8(lines.at(row + 1) + '\n'), QString::fromUtf8(JournalView::csvLine(cells)));
        }
    }

    // The same rows as a spreadsheet, when the file asked for is one.
    void excelHoldsWhatTheFilterShows()
    {
        FrmAudit screen(m_home->station(), m_user);
        child<QTabWidget>(screen, "Tab_Books")->setCurrentIndex(FrmAudit::changesTab);
        child<QLineEdit>(screen, "Txt_Serial")->setText(u"1"_s);
        child<QPushButton>(screen, "Btn_Search")->click();
        const QString path = m_home->path() + u"/trail.xlsx"_s;
        screen.chooseFile = [&](QWidget *) { return path; };
        child<QPushButton>(screen, "Btn_Export")->click();
        QCOMPARE(m_messages->shown.size(), 1);
        QVERIFY(m_messages->shown.at(0).text.startsWith(u"4 رديف"_s));
        // readXlsx describes the sheet as JSON. The sheet must run right to left with its header
        // row frozen.
        const QJsonObject sheet = readXlsx(path);
        QVERIFY(sheet[u"rtl"_s].toBool());
        QCOMPARE(sheet[u"freeze"_s].toString(), u"A2"_s);
        const QJsonArray cells = sheet[u"cells"_s].toArray();
        QCOMPARE(cells.size(), 5);
        const QStringList captions = JournalView::captions(JournalView::Book::Changes);
        for (qsizetype column = 0; column < captions.size(); ++column)
            QCOMPARE(cells[0].toArray()[column].toObject()[u"value"_s].toString(), captions.at(column));
        auto *model = child<QTableView>(screen, "Grd_Audit")->model();
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QJsonValue value = cells[row + 1].toArray()[column].toObject()[u"value"_s];
                const QString shown = model->index(row, column).data().toString();
                // Numbers are stored as numeric cells and are compared through their integer text;
                // any other value is compared as a string.
                QCOMPARE(value.isDouble() ? QString::number(value.toInteger()) : value.toString(), shown);
            }
        }
    }

    // An export stopped part way leaves the file that was there as it was.
    void stoppedExportLeavesTheFileAsItWas()
    {
        QString error;
        QSqlDatabase business = Store::database(Startup::businessConnection(), &error);
        // With the 600 extra setting rows, the export is long enough to be stopped halfway
        // through.
        for (int n = 0; n < 600; ++n)
            QVERIFY(Journal::recordSetting(business, m_home->station().actor(m_user), u"Scale/StableMs"_s, n, n + 1).ok());
        const QString path = m_home->path() + u"/trail.csv"_s;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("before");
        }
        qint64 lastDone = 0;
        const Result<qint64> written = JournalView::exportCsv(business, JournalView::Book::Changes, {}, path,
                                                              [&](qint64 done, qint64) {
                                                                  lastDone = done;
                                                                  // Returning false once done reaches 300 stops the
                                                                  // export.
                                                                  return done < 300;
                                                              });
        QVERIFY(!written);
        QCOMPARE(int(written.failure().kind), int(Failure::Kind::Cancelled));
        QVERIFY(lastDone >= 300);
        QVERIFY(lastDone < 600);
        // The cancelled export is a Cancelled failure, its last reported progress falls between
        // 300 and 600, and the file still holds the bytes written before the export.
        QCOMPARE(readFile(path), QByteArray("before"));
    }

    void csvQuotesWhatASpreadsheetWouldSplit_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("line");
        // A field is quoted only when it holds a comma, a quote, CR or LF, and a quote inside is
        // doubled: say "hi" becomes "say ""hi""". Each line ends with CRLF, and an empty field
        // stays empty.
        QTest::newRow("plain") << QStringList{u"a"_s, u"قبض"_s, QString()} << QByteArray("a,\xD9\x82\xD8\xA8\xD8\xB6,\r\n");
        QTest::newRow("comma") << QStringList{u"1,2"_s} << QByteArray("\"1,2\"\r\n");
        QTest::newRow("quote") << QStringList{u"say \"hi\""_s} << QByteArray("\"say \"\"hi\"\"\"\r\n");
        QTest::newRow("line break") << QStringList{u"a\nb"_s, u"c\rd"_s} << QByteArray("\"a\nb\",\"c\rd\"\r\n");
    }

    void csvQuotesWhatASpreadsheetWouldSplit()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, line);
        QCOMPARE(JournalView::csvLine(fields), line);
    }

    // The trail notes that a password changed, never the password or its hash.
    void passwordsNeverShow()
    {
        RecordSet own;
        own.setActor(m_home->station().actor(m_user));
        QVERIFY(own.open(Startup::businessConnection(), SqlText("select * from tblkarbar where karbarid=", m_admin)));
        // The changed password is stored as a hash, which is read back so the export can be
        // searched for it.
        QVERIFY(AdminStore::changePassword(own, u"5150"_s).ok());
        const QString hash = queryText(u"SELECT password FROM tblkarbar WHERE karbarid = %1"_s.arg(m_admin));
        QVERIFY(!hash.isEmpty());

        FrmAudit screen(m_home->station(), m_user);
        child<QTabWidget>(screen, "Tab_Books")->setCurrentIndex(FrmAudit::changesTab);
        auto *model = child<QTableView>(screen, "Grd_Audit")->model();
        // A password change shows stars on both sides of the arrow.
        QCOMPARE(model->index(0, 9).data().toString(), u"كلمه عبور: * ← *"_s);
        const QString path = m_home->path() + u"/all.csv"_s;
        screen.chooseFile = [&](QWidget *) { return path; };
        child<QPushButton>(screen, "Btn_Export")->click();
        const QString text = QString::fromUtf8(readFile(path));
        QVERIFY(text.contains(u"كلمه عبور: *"_s));
        // The exported file must contain neither the stored hash, the new password, nor the third
        // string checked.
        for (const QString &secret : {hash, u"5150"_s, u"0042"_s})
            QVERIFY2(!text.contains(secret), qPrintable(secret));
    }

    void detailsReadAsText_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        // An update holds [old, new] pairs and reads as old ← new, with several fields joined by
        // "؛ ". An insert holds plain values joined by "، ". Fields come out in key order, so
        // Ghaymat comes before kalaname. Null reads as "(خالي)" and booleans read as 1 or 0.
        // Tarikh reads as a date, 14030501 as 1403/05/01, while 0 stays 0. Keys become names and
        // codes, and a key whose row is gone is noted as removed. A column with no caption keeps
        // its name, and text that is not JSON comes back unchanged.
        QTest::newRow("update from nothing") << u"tblMain"_s << u"update"_s << uR"({"Datesw":[null,"1403/05/02"]})"_s
                                             << u"تاريخ توزين دوم: (خالي) ← 1403/05/02"_s;
        QTest::newRow("the ticket's day as a date") << u"tblMain"_s << u"update"_s << uR"({"Tarikh":[0,14030501]})"_s
                                                    << u"تاريخ: 0 ← 1403/05/01"_s;
        QTest::newRow("goods by name and code")
            << u"tblMain"_s << u"update"_s << uR"({"Kalaid":[1,2]})"_s << u"كالا: - (كد 0) ← گندم (كد 1)"_s;
        QTest::newRow("a row removed since") << u"tblMain"_s << u"insert"_s << uR"({"Mabdaid":9,"Maghsadid":0})"_s
                                             << u"مبدا: كليد 9 (رديف آن حذف شده است)، مقصد: (خالي)"_s;
        QTest::newRow("a key in a master table is no name")
            << u"tblkala"_s << u"insert"_s << uR"({"kalaid":2})"_s << u"كليد: 2"_s;
        QTest::newRow("master table's captions")
            << u"tblkala"_s << u"update"_s << uR"({"kalaname":["گندم","جو"],"Ghaymat":[1.5,2]})"_s
            << u"قيمت: 1.5 ← 2؛ نام كالا: گندم ← جو"_s;
        QTest::newRow("an account") << u"tblkarbar"_s << u"insert"_s << uR"({"Add":0,"admin":-1,"karbarname":"مدير"})"_s
                                    << u"مجوز افزودن: 0، مدير: -1، نام كاربر: مدير"_s;
        QTest::newRow("insert") << u"tblFixWeight"_s << u"insert"_s << uR"({"EmptyWeight":14250,"PelakID":12})"_s
                                << u"وزن خالي: 14250، پلاك: 12"_s;
        QTest::newRow("a station's line") << u"tblStation"_s << u"update"_s << uR"({"BaudRate":["9600","19200"]})"_s
                                          << u"سرعت پورت: 9600 ← 19200"_s;
        QTest::newRow("a setting") << u"weighbridge.ini"_s << u"setting"_s << uR"({"Scale/RequireStable":[true,false]})"_s
                                   << u"فقط وزن ثابت خوانده شود: 1 ← 0"_s;
        QTest::newRow("a column without a caption") << u"tblMain"_s << u"update"_s << uR"({"Later":[1,2]})"_s
                                                    << u"Later: 1 ← 2"_s;
        QTest::newRow("not JSON") << u"tblMain"_s << u"update"_s << u"{broken"_s << u"{broken"_s;
    }

    void detailsReadAsText()
    {
        QFETCH(QString, table);
        QFETCH(QString, change);
        QFETCH(QString, json);
        QFETCH(QString, text);
        QString error;
        // KeyNames looks keys up in the business database, so goods key 2 reads as the name
        // inserted in init().
        JournalView::KeyNames names(Store::database(Startup::businessConnection(), &error));
        QCOMPARE(JournalView::detailText(table, change, json, &names), text);
    }

    void ordinaryUsersAreRefused()
    {
        m_user = userOf(m_operator);
        FrmAudit screen(m_home->station(), m_user);
        // An operator gets one message, an empty weighings grid, and disabled search and export
        // buttons.
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(child<QTableView>(screen, "Grd_WeighLog")->model()->rowCount(), 0);
        QVERIFY(!child<QPushButton>(screen, "Btn_Search")->isEnabled());
        QVERIFY(!child<QPushButton>(screen, "Btn_Export")->isEnabled());
    }
};

QTEST_MAIN(TstFrmAudit)
#include "tst_frmaudit.moc"
