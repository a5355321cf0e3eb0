/*
 * Tests a sealing service that hands out chained MACs for the numbered rows of a database's books.
 * It tests the service three ways: in process through State::handle, over its Unix socket through
 * SealerService::serve, and as a separate process under its own account that a station seals
 * through. The in-process tests open a State on a temporary folder and send it compact JSON
 * request lines through ask and seal. The end-to-end tests build a RunningService, which publishes
 * its socket in an environment variable before TestHome prepares a station. They then edit the
 * SQLite tables directly and run Verify to show that each change becomes a finding. The account
 * tests need root: initTestCase creates both system accounts and sets m_accounts, and needAccounts
 * skips any test that lacks them.
 */
#include "testsupport.h"

#include "core/store/journal.h"
#include "core/store/sealerclient.h"
#include "core/store/sealerservice.h"
#include "core/texts/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using SealerService::State;

namespace {

// initTestCase creates these accounts only when the tests run as root, and cleanupTestCase deletes
// them; whether both exist decides m_accounts.
const QString ServiceAccount = u"wbtest-sealer"_s;
const QString OperatorAccount = u"wbtest-operator"_s;

// The service expects this base64 text in a request's "message" field. Every row gets the same
// default value, so two messages differ only by their row number.
QString message(qint64 seq, const QString &value = u"x"_s)
{
    return QString::fromLatin1(Seal::message({seq, value}).toBase64());
}

// Sends one request to State::handle as a compact JSON line from the given uid, 1000 by default,
// and parses the reply. A reply that is not a JSON object comes back as an empty object, whose
// "ok" then reads false.
QJsonObject ask(State &state, const QJsonObject &request, uid_t uid = 1000)
{
    return QJsonDocument::fromJson(state.handle(QJsonDocument(request).toJson(QJsonDocument::Compact), uid)).object();
}

// Seals row seq of a book of one fixed absolute database path. prev is the MAC of the row before,
// empty for row 1. On success the reply carries "mac"; otherwise it carries "error".
QJsonObject seal(State &state, qint64 seq, const QString &prev, const QString &book = u"log"_s)
{
    return ask(state, {{u"op"_s, u"seal"_s}, {u"db"_s, u"/data/db.mdb"_s}, {u"book"_s, book}, {u"seq"_s, seq},
                       {u"prev"_s, prev}, {u"message"_s, message(seq)}});
}

// Logs the failure text and returns null, so callers can QVERIFY the pointer.
std::unique_ptr<State> openState(const QString &folder)
{
    auto opened = State::open(folder);
    if (!opened) {
        qWarning("%s", qPrintable(opened.failure().text));
        return nullptr;
    }
    return std::move(*opened);
}

// uid_t(-1) stands for "no such account"; initTestCase and the m_accounts check compare against
// it.
uid_t uidOf(const QString &account)
{
    const passwd *entry = ::getpwnam(account.toLatin1().constData());
    return entry ? entry->pw_uid : uid_t(-1);
}

// setpriv runs the command with the account's real uid, gid and supplementary groups. The wait
// lasts up to 30 s. A crash gives -1, so a caller that tests for a nonzero result also counts a
// crash as a refusal.
int runAs(const QString &account, const QStringList &command)
{
    QProcess process;
    process.start(u"setpriv"_s, QStringList{u"--reuid="_s + account, u"--regid="_s + account, u"--init-groups"_s} + command);
    process.waitForFinished(30000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// attacksAreFindings uses this to pin the exact row at which a book stops matching the service's
// record.
bool hasAnchorFinding(const Verify::Report &report, qint64 seq)
{
    for (const Verify::Finding &finding : report.findings) {
        if (finding.kind == Verify::Finding::Kind::Anchor && finding.seq == seq)
            return true;
    }
    return false;
}

// Puts the summary, the error and the text of each finding into one message for a failing
// QVERIFY2.
QString findingsText(const Verify::Report &report)
{
    QStringList texts{report.summary(), report.error};
    for (const Verify::Finding &finding : report.findings)
        texts << finding.text;
    return texts.join(u'\n');
}

// The error text is dropped; a database that failed to open shows up later as failing queries.
QSqlDatabase business()
{
    QString error;
    return Store::database(Startup::businessConnection(), &error);
}

// Verifies the business database against whichever authority Seal::authorityOf chooses for it.
Verify::Report verifyNow()
{
    QSqlDatabase db = business();
    return Verify::run(db, Seal::authorityOf(db));
}

// Drops the four named triggers on tblWeighLog and tblAudit before sql runs, so the statement
// meets the journal tables without them. The triggers are not restored, so later tamper and exec
// calls in the same test also run without them.
void tamper(const QString &sql)
{
    exec(u"DROP TRIGGER IF EXISTS tblWeighLog_keep"_s);
    exec(u"DROP TRIGGER IF EXISTS tblWeighLog_stay"_s);
    exec(u"DROP TRIGGER IF EXISTS tblAudit_keep"_s);
    exec(u"DROP TRIGGER IF EXISTS tblAudit_stay"_s);
    exec(sql);
}

// The service under its own account, with a state folder and a socket of its own.
class RunningService
{
public:
    // Sets up the folders before starting the service. The temporary folder gets mode 0711, so
    // other accounts can reach run/socket inside it without listing it. state and run are owned by
    // the service account. state is 0700, so the operator account can neither list it nor read the
    // key inside it. run is 0755.
    RunningService()
    {
        const uid_t uid = uidOf(ServiceAccount);
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0711);
        QDir(m_dir.path()).mkdir(u"state"_s);
        QDir(m_dir.path()).mkdir(u"run"_s);
        // chown needs root; the tests that build a RunningService call needAccounts first.
        for (const QString &folder : {state(), m_dir.path() + u"/run"_s}) {
            QVERIFY(::chown(QFile::encodeName(folder).constData(), uid, uid) == 0);
        }
        ::chmod(QFile::encodeName(state()).constData(), 0700);
        ::chmod(QFile::encodeName(m_dir.path() + u"/run"_s).constData(), 0755);
        // The service's stderr appears in the test log.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The service runs with the same setpriv identity switch that runAs uses.
        m_process.start(u"setpriv"_s, {u"--reuid="_s + ServiceAccount, u"--regid="_s + ServiceAccount, u"--init-groups"_s,
                                       QStringLiteral(SEALER_BINARY), u"--socket"_s, socket(), u"--state"_s, state()});
        // Polls up to 100 times at 50 ms, about 5 s, while events keep being processed.
        for (int i = 0; i < 100 && !QFileInfo::exists(socket()); ++i)
            QTest::qWait(50);
        QVERIFY2(QFileInfo::exists(socket()), "the service did not start");
        // Set before TestHome prepares the station. aTicketSealsThroughTheService then expects the
        // station's authority to be the Sealer kind.
        qputenv("WEIGHBRIDGE_SEALER_SOCKET", socket().toLocal8Bit());
    }
    // Also clears Seal's local authority, so no authority set during one test carries over into
    // the next.
    ~RunningService()
    {
        stop();
        qunsetenv("WEIGHBRIDGE_SEALER_SOCKET");
        Seal::setLocalAuthority(nullptr);
    }
    // Sends a terminate request and waits 5 s, then kills the process and waits again. Calling it
    // when the process is not running does nothing. That lets aStoppedServiceRefusesTheSave stop
    // the service early, and the destructor call it again afterwards.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString state() const { return m_dir.path() + u"/state"_s; }
    QString socket() const { return m_dir.path() + u"/run/socket"_s; }

private:
    // The destructor body stops the process first; the folder tree, socket and key included, is
    // then removed with this member.
    QTemporaryDir m_dir;
    QProcess m_process;
};

// A first weighing as the ticket form stores it; 0 when the save fails.
qint64 addTicket(int weight)
{
    // The id=0 query gives an empty result set, so addNew starts from the table's columns. update
    // is the save that seals: aStoppedServiceRefusesTheSave shows that it fails when no seal can
    // be had.
    RecordSet tickets;
    if (!tickets.open(Startup::businessConnection(), SqlText("select * from tblMain where id=", 0)))
        return 0;
    tickets.addNew();
    if (!tickets.setValue(u"Khodroid", 1234567) || !tickets.setValue(u"Firstw", weight)
        || !tickets.setValue(u"Datefw", u"1403/01/05"_s) || !tickets.setValue(u"Timefw", u"10:20:30"_s) || !tickets.update())
        return 0;
    // The id the save assigned, which the tests later use to edit or re-open this ticket.
    return tickets.value(u"id").toLongLong();
}

// The highest row number in a journal table; coalesce makes it 0 for an empty table.
qint64 lastSeq(const QString &table)
{
    return number(u"SELECT coalesce(max(Seq), 0) FROM "_s + table);
}

// The data rows of attacksAreFindings pass these as ints; each case edits a database that holds
// two tickets.
enum Attack { CutLast, OlderCopy, BooksEmptied, EmptiedAndRestarted, ReportDate, PrintCount, Fee, SerialZero };

} // namespace

// The in-process tests run under any account. The tests that start the service skip unless
// initTestCase ran as root and both accounts exist.
class TstSealer : public QObject
{
    Q_OBJECT

    bool m_accounts = false;

    // Marks the calling test skipped when initTestCase could not provide both accounts.
    void needAccounts()
    {
        if (!m_accounts)
            QSKIP("needs root to make the service's and the operator's accounts");
    }

private Q_SLOTS:
    // Runs only as root. It adds each missing account as a system user with its own group and no
    // home. adduser's result is not checked; m_accounts is set only when both names resolve
    // afterwards.
    void initTestCase()
    {
        if (::geteuid() != 0)
            return;
        for (const QString &account : {ServiceAccount, OperatorAccount}) {
            if (uidOf(account) == uid_t(-1))
                QProcess::execute(u"adduser"_s, {u"--quiet"_s, u"--system"_s, u"--group"_s, u"--no-create-home"_s,
                                                 u"--home"_s, u"/nonexistent"_s, account});
        }
        m_accounts = uidOf(ServiceAccount) != uid_t(-1) && uidOf(OperatorAccount) != uid_t(-1);
    }

    // Deletes both accounts, including any that already existed before initTestCase ran.
    void cleanupTestCase()
    {
        if (!m_accounts)
            return;
        for (const QString &account : {ServiceAccount, OperatorAccount})
            QProcess::execute(u"deluser"_s, {u"--quiet"_s, u"--system"_s, account});
    }

    // ---- The service's rules, in process.

    void sealsOnlyTheNextRow_data()
    {
        // Each row starts from a two-row chain with head 2. error is the expected error code,
        // empty for success. sealedTwice expects exactly one note on the head.
        QTest::addColumn<qint64>("seq");
        QTest::addColumn<bool>("afterHead"); // prev is the head's MAC, else the head's own prev
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("sealedTwice");
        QTest::newRow("next row") << qint64(3) << true << QString() << false;
        // Row 2 again with row 1's MAC as prev: this is the head's own position, so it is
        // accepted, the head stays 2, and a sealed-twice note is added.
        QTest::newRow("the head again") << qint64(2) << false << QString() << true;
        QTest::newRow("skips a row") << qint64(4) << true << u"not-after-head"_s << false;
        // Row 3 with row 1's MAC: the number follows the head but prev does not, so the request is
        // refused.
        QTest::newRow("next number, wrong prev") << qint64(3) << false << u"not-after-head"_s << false;
        QTest::newRow("an earlier row") << qint64(1) << false << u"not-after-head"_s << false;
    }

    void sealsOnlyTheNextRow()
    {
        QFETCH(qint64, seq);
        QFETCH(bool, afterHead);
        QFETCH(QString, error);
        QFETCH(bool, sealedTwice);
        QTemporaryDir dir;
        auto state = openState(dir.path());
        QVERIFY(state);
        // Row 1 chains on an empty prev and row 2 on row 1's MAC. A MAC is 64 characters of text,
        // as checked just below.
        const QString first = seal(*state, 1, QString()).value(u"mac"_s).toString();
        const QString second = seal(*state, 2, first).value(u"mac"_s).toString();
        QCOMPARE(second.size(), 64);
        // afterHead picks the head's MAC (second) or the head's own prev (first).
        const QJsonObject reply = seal(*state, seq, afterHead ? second : first);
        QCOMPARE(reply.value(u"error"_s).toString(), error);
        QCOMPARE(reply.value(u"ok"_s).toBool(), error.isEmpty());
        const QJsonObject head = ask(*state, {{u"op"_s, u"head"_s}, {u"db"_s, u"/data/db.mdb"_s}, {u"book"_s, u"log"_s}});
        // The head moves to seq only when the seal succeeds; after a refusal it is still 2.
        QCOMPARE(head.value(u"seq"_s).toInteger(), error.isEmpty() ? seq : 2);
        const QJsonArray notes = head.value(u"notes"_s).toArray();
        QCOMPARE(notes.size(), sealedTwice ? 1 : 0);
        if (sealedTwice) {
            QCOMPARE(notes.at(0)[u"kind"_s].toString(), QString::fromLatin1(SealerService::NoteSealedTwice));
            QCOMPARE(notes.at(0)[u"seq"_s].toInteger(), 2);
            // The note records the uid that asked, here ask's default of 1000.
            QCOMPARE(notes.at(0)[u"uid"_s].toInteger(), 1000);
        }
        // A fresh start of the same folder knows the same head.
        state.reset();
        state = openState(dir.path());
        QCOMPARE(ask(*state, {{u"op"_s, u"head"_s}, {u"db"_s, u"/data/db.mdb"_s}, {u"book"_s, u"log"_s}}), head);
        // The books of a database and the databases are apart.
        QVERIFY(seal(*state, 1, QString(), u"trail"_s).value(u"ok"_s).toBool());
    }

    void takesOverAndRebasesWithANote()
    {
        QTemporaryDir dir;
        auto state = openState(dir.path());
        QVERIFY(state);
        // A book sealed with a key file up to row 4: the service starts at 5.
        const QString prev = QString(64, u'a');
        // An empty state accepts row 5 with a prev it never saw, which is how the service takes
        // over a book already sealed up to row 4.
        const QString fifth = seal(*state, 5, prev).value(u"mac"_s).toString();
        QCOMPARE(fifth.size(), 64);
        // The four rows are checked against the service's record. Row 4 precedes the taken-over
        // start and is not reported. Row 5 matches. Row 6 carries row 5's MAC as its own. Row 7
        // carries row 5's message and MAC under another number. So exactly 6 and 7 fail.
        const QJsonObject rows{{u"op"_s, u"check"_s}, {u"db"_s, u"/data/db.mdb"_s}, {u"book"_s, u"log"_s},
                               {u"rows"_s, QJsonArray{
                                   QJsonObject{{u"seq"_s, 4}, {u"prev"_s, prev}, {u"message"_s, message(4)}, {u"mac"_s, QString(64, u'b')}},
                                   QJsonObject{{u"seq"_s, 5}, {u"prev"_s, prev}, {u"message"_s, message(5)}, {u"mac"_s, fifth}},
                                   QJsonObject{{u"seq"_s, 6}, {u"prev"_s, fifth}, {u"message"_s, message(6)}, {u"mac"_s, fifth}},
                                   // A sealed row presented as another number.
                                   QJsonObject{{u"seq"_s, 7}, {u"prev"_s, prev}, {u"message"_s, message(5)}, {u"mac"_s, fifth}}}}};
        const QJsonObject checked = ask(*state, rows);
        QCOMPARE(checked.value(u"failing"_s).toArray(), (QJsonArray{6, 7}));
        // The genuine MAC of row 5 appears nowhere in the reply: check reports failing numbers
        // without handing out any MAC.
        QVERIFY(!QJsonDocument(checked).toJson().contains(fifth.toLatin1()));
        // Moves the head back to row 3 with a given MAC and a free-text note; it is sent as uid 42
        // so the note's uid can be told apart.
        QJsonObject rebase{{u"op"_s, u"rebase"_s}, {u"db"_s, u"/data/db.mdb"_s}, {u"book"_s, u"log"_s}, {u"seq"_s, 3},
                           {u"mac"_s, QString(64, u'c')}, {u"note"_s, u"rows 4-5 dropped by admin"_s}};
        QVERIFY(ask(*state, rebase, 42).value(u"ok"_s).toBool());
        const QJsonObject head = ask(*state, {{u"op"_s, u"head"_s}, {u"db"_s, u"/data/db.mdb"_s}, {u"book"_s, u"log"_s}});
        QCOMPARE(head.value(u"seq"_s).toInteger(), 3);
        const QJsonArray notes = head.value(u"notes"_s).toArray();
        // Two notes in order: taken over at 5, then rebased from 5 by uid 42.
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.at(0)[u"kind"_s].toString(), QString::fromLatin1(SealerService::NoteTakenOver));
        QCOMPARE(notes.at(0)[u"seq"_s].toInteger(), 5);
        QCOMPARE(notes.at(1)[u"kind"_s].toString(), QString::fromLatin1(SealerService::NoteRebased));
        QCOMPARE(notes.at(1)[u"uid"_s].toInteger(), 42);
        QCOMPARE(notes.at(1)[u"from"_s].toInteger(), 5);
        // The rebased head has no known previous row: nothing seals in its place.
        QCOMPARE(seal(*state, 3, QString()).value(u"error"_s).toString(), u"not-after-head"_s);
    }

    void garbageLeavesTheStateAlone_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Builds a seal request for row 3 with one field replaced. The base request would already
        // fail the chain rule, because the head is 2 and prev is empty. So these rows also show
        // that bad fields are refused as bad-request before the chain is checked.
        const auto sealWith = [](const char *field, const QJsonValue &value) {
            QJsonObject request{{u"op"_s, u"seal"_s}, {u"db"_s, u"/data/db.mdb"_s}, {u"book"_s, u"log"_s},
                                {u"seq"_s, 3}, {u"prev"_s, QString()}, {u"message"_s, message(3)}};
            request.insert(QString::fromLatin1(field), value);
            return QJsonDocument(request).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("seal me");
        QTest::newRow("an array") << QByteArray("[1,2]");
        QTest::newRow("no op") << QByteArray("{}");
        QTest::newRow("unknown op") << QByteArray(R"({"op":"key"})");
        QTest::newRow("relative db") << sealWith("db", u"db.mdb"_s);
        QTest::newRow("unknown book") << sealWith("book", u"tickets"_s);
        // seq must be a whole JSON number; a fraction, a string and zero are all refused.
        QTest::newRow("fractional seq") << sealWith("seq", 2.5);
        QTest::newRow("seq as text") << sealWith("seq", u"3"_s);
        QTest::newRow("seq zero") << sealWith("seq", 0);
        QTest::newRow("prev not a MAC") << sealWith("prev", u"zz"_s);
        QTest::newRow("message not base64") << sealWith("message", u"!!!"_s);
        // A valid message, but built for row 2 while seq says 3: the message must belong to its
        // row number.
        QTest::newRow("message of another row") << sealWith("message", message(2));
        QTest::newRow("message too short") << sealWith("message", u"AAA="_s);
        // One row more than SealerService::MaxRows; the rows are empty objects.
        QTest::newRow("too many rows") << QJsonDocument(QJsonObject{
            {u"op"_s, u"check"_s}, {u"db"_s, u"/data/db.mdb"_s}, {u"book"_s, u"log"_s},
            {u"rows"_s, QJsonArray::fromVariantList(QVariantList(SealerService::MaxRows + 1, QVariantMap{}))}})
                                              .toJson(QJsonDocument::Compact);
        // A note one character over SealerService::MaxNoteText.
        QTest::newRow("rebase note too long") << QJsonDocument(QJsonObject{
            {u"op"_s, u"rebase"_s}, {u"db"_s, u"/data/db.mdb"_s}, {u"book"_s, u"log"_s}, {u"seq"_s, 0},
            {u"mac"_s, QString()}, {u"note"_s, QString(SealerService::MaxNoteText + 1, u'x')}})
                                                     .toJson(QJsonDocument::Compact);
        // A ping padded so the line is longer than SealerService::MaxLine.
        QTest::newRow("oversized") << QByteArray(R"({"op":"ping","pad":")") + QByteArray(SealerService::MaxLine, 'x')
                                          + QByteArray(R"("})");
    }

    void garbageLeavesTheStateAlone()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        auto state = openState(dir.path());
        QVERIFY(state);
        const QString first = seal(*state, 1, QString()).value(u"mac"_s).toString();
        const QString second = seal(*state, 2, first).value(u"mac"_s).toString();
        // heads.json is compared byte for byte after the request, so a refused request must write
        // nothing.
        const QByteArray before = readFile(dir.path() + u"/heads.json"_s);
        const QJsonObject reply = QJsonDocument::fromJson(state->handle(line, 1000)).object();
        QCOMPARE(reply.value(u"ok"_s).toBool(), false);
        QCOMPARE(reply.value(u"error"_s).toString(), QString::fromLatin1(SealerService::ErrorBadRequest));
        QCOMPARE(readFile(dir.path() + u"/heads.json"_s), before);
        // The head is still row 2, so row 3 chained on row 2's MAC seals.
        QVERIFY(seal(*state, 3, second).value(u"ok"_s).toBool());
    }

    void theSocketRefusesALineWithoutEnd()
    {
        QTemporaryDir dir;
        auto state = openState(dir.path());
        QVERIFY(state);
        const QString socket = dir.path() + u"/socket"_s;
        std::atomic_bool stop{false};
        // serve runs on its own thread and returns once stop is set; join below waits for it.
        std::thread serving([&] { QVERIFY(SealerService::serve(socket, *state, stop).ok()); });
        for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i)
            QTest::qWait(20);
        // Other accounts may write to the socket, which the station's operator needs in order to
        // connect.
        QCOMPARE(QFileInfo(socket).permissions() & QFile::WriteOther, QFile::WriteOther);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(socket).constData());
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        // MaxLine plus 64 KiB of data with no newline anywhere.
        const QByteArray endless(SealerService::MaxLine + 65536, 'x');
        qsizetype sent = 0;
        while (sent < endless.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error result instead of a SIGPIPE that
            // would end the test. The loop stops at the first failure, since the service may stop
            // reading once the limit is passed.
            const ssize_t n = ::send(fd, endless.constData() + sent, size_t(endless.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        QByteArray reply(4096, '\0');
        // A single read of up to 4096 bytes is enough for the short error line.
        const ssize_t got = ::recv(fd, reply.data(), size_t(reply.size()), 0);
        ::close(fd);
        QVERIFY(got > 0);
        QVERIFY(reply.left(got).contains("bad-request"));
        // And it still seals.
        QSqlDatabase none;
        // A new client on the same socket still gets ready, so the oversized line closed only its
        // own connection.
        Seal::SealerAuthority authority(socket);
        QVERIFY(authority.ready(none).ok());
        stop = true;
        serving.join();
    }

    // ---- The service under its own account, a station sealing through it.

    void aTicketSealsThroughTheService()
    {
        needAccounts();
        RunningService service;
        TestHome home;
        QVERIFY(home.prepare());
        QVERIFY(addTicket(38240) > 0);
        // Sealing through the service writes no local key file.
        QVERIFY(!QFileInfo::exists(Seal::keyFile()));
        QSqlDatabase db = business();
        QCOMPARE(Seal::authorityOf(db)->kind(), Seal::Authority::Kind::Sealer);
        const Verify::Report report = verifyNow();
        QVERIFY2(report.clean(), qPrintable(findingsText(report)));
        QVERIFY(report.sealNote().isEmpty());
        // The operator cannot read the service's key, so re-seals with one of its own.
        QVERIFY(runAs(OperatorAccount, {u"cat"_s, service.state() + u"/key"_s}) != 0);
        QVERIFY(runAs(OperatorAccount, {u"ls"_s, service.state()}) != 0);
        // A key of Seal::KeyBytes bytes chosen by the operator.
        const QByteArray ownKey(Seal::KeyBytes, 'k');
        const qint64 seq = lastSeq(u"tblWeighLog"_s);
        // Raises the weight in the last log row, then computes a MAC for the changed row with the
        // operator's key over the same prev and fields. The row keeps its place in the chain, but
        // its MAC no longer matches the service's.
        tamper(u"UPDATE tblWeighLog SET Weight = Weight + 10000 WHERE Seq = %1"_s.arg(seq));
        QSqlQuery row(db);
        QVERIFY(row.exec(u"SELECT * FROM tblWeighLog WHERE Seq = %1"_s.arg(seq)) && row.next());
        QVariantList values;
        // Every field except the first, paired with seq by Seal::sealedValues just as the sealed
        // message is built.
        for (const QString &field : Journal::weighLogFields().mid(1))
            values << row.value(field);
        const QString forgedMac = Seal::Sealer(ownKey).mac(row.value(u"PrevMac"_s).toString(), Seal::sealedValues(seq, values));
        // Releases the query before tamper writes to the same table.
        row.finish();
        tamper(u"UPDATE tblWeighLog SET Mac = '%1' WHERE Seq = %2"_s.arg(forgedMac).arg(seq));
        // Verification must report a Changed finding at that row number.
        const Verify::Report forged = verifyNow();
        QVERIFY(!forged.clean());
        bool found = false;
        for (const Verify::Finding &finding : forged.findings)
            found = found || (finding.kind == Verify::Finding::Kind::Changed && finding.seq == seq);
        QVERIFY2(found, qPrintable(findingsText(forged)));
    }

    // What an operator with sqlite3 and the program's own login can do to a copy of
    // the data folder: each is a finding. (The re-seal with a key of the operator's
    // own is aTicketSealsThroughTheService.)
    void attacksAreFindings_data()
    {
        using K = Verify::Finding::Kind;
        // Both columns are plain ints, cast back to Attack and Kind in the test.
        QTest::addColumn<int>("attack");
        QTest::addColumn<int>("kind");
        QTest::newRow("last ticket cut off with its rows") << int(CutLast) << int(K::Anchor);
        QTest::newRow("older copy over the live file") << int(OlderCopy) << int(K::Anchor);
        QTest::newRow("both books emptied") << int(BooksEmptied) << int(K::Anchor);
        QTest::newRow("books emptied, a ticket changed, the program started again")
            << int(EmptiedAndRestarted) << int(K::Anchor);
        QTest::newRow("report date changed") << int(ReportDate) << int(K::Ticket);
        QTest::newRow("print count changed") << int(PrintCount) << int(K::Ticket);
        QTest::newRow("fee changed") << int(Fee) << int(K::Ticket);
        QTest::newRow("a ticket with serial 0") << int(SerialZero) << int(K::Ticket);
    }

    void attacksAreFindings()
    {
        QFETCH(int, attack);
        QFETCH(int, kind);
        needAccounts();
        RunningService service;
        TestHome home;
        QVERIFY(home.prepare());
        const qint64 first = addTicket(38240);
        QVERIFY(first > 0);
        const qint64 log = lastSeq(u"tblWeighLog"_s), trail = lastSeq(u"tblAudit"_s);
        // Closes connections so the copy below is taken from a file that has no open connection;
        // it holds the first ticket only.
        Store::closeAll();
        const QString live = AppPaths::businessDatabase();
        QVERIFY(QFile::copy(live, home.path() + u"/older.mdb"_s));
        const qint64 last = addTicket(41000);
        QVERIFY(last > 0);
        switch (Attack(attack)) {
        case CutLast:
            // Deletes both books' rows after the first ticket, and the second ticket itself. What
            // remains still chains, but ends before the service's head, so each book is reported
            // at its first missing row, log+1 and trail+1.
            tamper(u"DELETE FROM tblWeighLog WHERE Seq > %1"_s.arg(log));
            tamper(u"DELETE FROM tblAudit WHERE Seq > %1"_s.arg(trail));
            exec(u"DELETE FROM tblMain WHERE id = %1"_s.arg(last));
            break;
        case OlderCopy:
            // Puts back the copy from before the second ticket; the expected findings are the same
            // as for CutLast.
            Store::closeAll();
            QVERIFY(QFile::remove(live));
            QVERIFY(QFile::copy(home.path() + u"/older.mdb"_s, live));
            break;
        case BooksEmptied:
        case EmptiedAndRestarted:
            // With both books empty, each is reported missing from row 1 on.
            tamper(u"DELETE FROM tblWeighLog"_s);
            tamper(u"DELETE FROM tblAudit"_s);
            if (attack == EmptiedAndRestarted) {
                exec(u"UPDATE tblMain SET Firstw = 28240 WHERE id = %1"_s.arg(first));
                Store::closeAll();
                // The program starts; its log never starts again over the service's anchor.
                QVERIFY(Startup::prepareDatabases().ok());
                QCOMPARE(lastSeq(u"tblWeighLog"_s), 0);
            }
            break;
        case ReportDate:
            // Edits to tblMain alone leave both books intact, so each of these cases is reported
            // as a Ticket finding.
            exec(u"UPDATE tblMain SET Tarikh = 14050101 WHERE id = %1"_s.arg(first));
            break;
        case PrintCount:
            exec(u"UPDATE tblMain SET PrintCount = 3 WHERE id = %1"_s.arg(last));
            break;
        case Fee:
            exec(u"UPDATE tblMain SET Tarefe = 90000 WHERE id = %1"_s.arg(first));
            break;
        case SerialZero:
            // A ticket with id 0, which the normal save path never produces.
            exec(u"INSERT INTO tblMain (id, Khodroid, Firstw) VALUES (0, 1234567, 30000)"_s);
            break;
        }
        const Verify::Report report = verifyNow();
        QVERIFY2(!report.clean(), qPrintable(findingsText(report)));
        bool found = false;
        for (const Verify::Finding &finding : report.findings)
            found = found || int(finding.kind) == kind;
        QVERIFY2(found, qPrintable(findingsText(report)));
        // For Anchor findings, both books must be reported at their first missing row: row 1 when
        // emptied, otherwise the row after the head recorded before the second ticket.
        if (kind == int(Verify::Finding::Kind::Anchor)) {
            const bool emptied = attack == BooksEmptied || attack == EmptiedAndRestarted;
            QVERIFY2(hasAnchorFinding(report, emptied ? 1 : log + 1), qPrintable(findingsText(report)));
            QVERIFY2(hasAnchorFinding(report, emptied ? 1 : trail + 1), qPrintable(findingsText(report)));
        }
    }

    void aRowSealedTwiceIsReported()
    {
        needAccounts();
        RunningService service;
        TestHome home;
        QVERIFY(home.prepare());
        QVERIFY(addTicket(38240) > 0);
        const qint64 log = lastSeq(u"tblWeighLog"_s);
        {
            // Sealed, then the write fails: the row never is.
            QSqlDatabase db = business();
            QVERIFY(db.transaction());
            // The service seals the next row, then the insert fails on the unknown column and the
            // transaction rolls back. The service's head is now one row past the table.
            const auto appended = Seal::authorityOf(db)->append(db, Seal::Book::Log, {u"NoSuchColumn"_s}, {1});
            QVERIFY(!appended);
            QVERIFY(db.rollback());
        }
        QCOMPARE(lastSeq(u"tblWeighLog"_s), log);
        // The next save seals row log+1 again, with different content, which the service records
        // as sealed twice.
        QVERIFY(addTicket(41000) > 0); // the next save seals the same row again
        const Verify::Report report = verifyNow();
        // Exactly one finding: an Anchor at log+1, the row that was sealed twice.
        QCOMPARE(report.findingCount, qint64(1));
        QCOMPARE(report.findings.at(0).kind, Verify::Finding::Kind::Anchor);
        QCOMPARE(report.findings.at(0).seq, log + 1);
    }

    void aStoppedServiceRefusesTheSave()
    {
        needAccounts();
        RunningService service;
        TestHome home;
        QVERIFY(home.prepare());
        const qint64 id = addTicket(38240);
        QVERIFY(id > 0);
        RecordSet second;
        QVERIFY(second.open(Startup::businessConnection(), SqlText("select * from tblMain where id = ", id)));
        // The second weighing, which completes the ticket while the service is still running.
        QVERIFY(second.setValue(u"Secendw", 14620) && second.setValue(u"Datesw", u"1405/09/22"_s)
                && second.setValue(u"Timesw", u"09:40:00"_s) && second.setValue(u"Compelet", 1));
        QVERIFY2(second.update(), qPrintable(second.errorString()));
        // The ticket's check code, taken while the service can still be reached.
        const QString code = [&] {
            QSqlDatabase db = business();
            return Journal::ticketSeal(db, id)->checkCode;
        }();
        const qint64 log = lastSeq(u"tblWeighLog"_s);
        service.stop();

        RecordSet tickets;
        QVERIFY(tickets.open(Startup::businessConnection(), SqlText("select * from tblMain where id=", 0)));
        tickets.addNew();
        QVERIFY(tickets.setValue(u"Khodroid", 1234567) && tickets.setValue(u"Firstw", 41000));
        // With the service down the save is refused with NoSealKey. The message is built from
        // NotSealed with SealerUnreachable inserted.
        QVERIFY(!tickets.update());
        QCOMPARE(tickets.failure(), RecordSet::Failure::NoSealKey);
        QCOMPARE(tickets.errorString(), Texts::Store::NotSealed.str().arg(Texts::Store::SealerUnreachable.str()));
        // The refused save keeps the typed values in the record set, adds no log row and adds no
        // ticket.
        QCOMPARE(tickets.value(u"Firstw").toInt(), 41000); // the entries stay
        QCOMPARE(lastSeq(u"tblWeighLog"_s), log);
        QCOMPARE(number(u"SELECT count(*) FROM tblMain"_s), 1);
        // There is no fallback to a local key file.
        QVERIFY(!QFileInfo::exists(Seal::keyFile()));

        // Closes this process's connections before the command-line program opens the same
        // database.
        Store::closeAll();
        QProcess cli;
        // Runs the program's verify command for the sealed ticket and its check code while the
        // service is down. It must exit with code 2 and must not create a key file.
        cli.start(QStringLiteral(WEIGHBRIDGE_BINARY),
                  {u"--home"_s, home.path(), u"--verify"_s, u"--ticket"_s, QString::number(id), u"--code"_s, code});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 2);
        QVERIFY(!QFileInfo::exists(Seal::keyFile()));
    }
};

QTEST_GUILESS_MAIN(TstSealer)
#include "tst_sealer.moc"
