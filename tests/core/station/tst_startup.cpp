/*
 * Checks how the weighbridge program starts up: where its data folder is resolved, how the
 * program's help pages and report templates reach that folder, and how the two databases are
 * prepared. Most tests prepare a home through TestHome from the test support and read it back with
 * RecordSet and rowsText. Store::closeAll must come before anything removes or re-prepares a
 * database. It also covers file modes and the shared group, password hashing, user accounts, login
 * permissions and station settings. The rest run the built program through runProgram, with every
 * display variable removed, and judge it by exit code and error text.
 */
#include "core/config/apppaths.h"
#include "core/station/login.h"
#include "core/station/passwords.h"
#include "core/config/shippedtemplates.h"
#include "core/station/station.h"
#include "core/indicator/stationsettings.h"
#include "core/config/settings.h"
#include "core/station/startup.h"
#include "core/texts/station.h"
#include "core/station/useraccounts.h"
#include "core/store/connection.h"
#include "core/store/recordset.h"
#include "testsupport.h"
#include "core/base/filerights.h"
#include "core/base/instancelock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSqlError>
#include <QSqlQuery>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Uses lstat, so a symbolic link reports its own mode rather than its target's. Masking with 07777
// keeps the setuid, setgid and sticky bits, so a shared folder compares as 02770. A missing path
// gives -1.
int modeOf(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// QVERIFY in a void helper returns only from the helper on failure; the failure is still recorded
// against the running test.
void setMode(const QString &path, int mode)
{
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

// Unlike modeOf this follows links, and it returns -1 when the path cannot be read.
int groupOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_gid) : -1;
}

// Gives the lowercase hex digest, the form written before the two spaces and the relative path in
// the .earlier and .shipped lines.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// finished stays false when the program ran past its wait and had to be killed; exitCode and the
// output texts are then those of the killed process.
struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString out, err;
};

// The program with no display at all: a screen it tried to open would fail it. With
// `as`, run by that command first (another account through setpriv).
Run runProgram(const QStringList &arguments, const QByteArray &input = {}, int waitMs = 30000,
               const QStringList &as = {})
{
    // Removing the display variables means the program cannot find a screen, so any attempt to
    // open one shows up as a failed run.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    if (as.isEmpty())
        process.start(QStringLiteral(WEIGHBRIDGE_BINARY), arguments);
    else
        process.start(as.first(), as.mid(1) + QStringList{QStringLiteral(WEIGHBRIDGE_BINARY)} + arguments);
    // The write channel is closed straight after the input, so a program reading standard input
    // sees its end and does not wait for more.
    process.write(input);
    process.closeWriteChannel();
    Run run;
    run.finished = process.waitForFinished(waitMs);
    // On timeout the process is killed and waited for, so the QProcess is never destroyed while
    // its program is still running.
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TstStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The server's password comes from the file named; an unreadable one stops the
    // start with its name, and the password never enters weighbridge.ini.
    void serverPasswordFile()
    {
        // Skipped unless onServer() holds.
        if (!onServer())
            QSKIP("a server's setting");
        TestHome home;
        const QString file = home.path() + u"/db-password"_s;
        Settings::write(u"Database/PasswordFile"_s, file);
        // The password file does not exist yet, so preparing must fail with a text that names it.
        const auto prepared = Startup::prepareDatabases();
        QVERIFY(!prepared);
        QVERIFY2(prepared.failure().text.contains(file), qPrintable(prepared.failure().text));
        // Connections are closed before preparing again, so the second attempt does not reuse the
        // failed state.
        Store::closeAll();
        writeFile(file, "not-in-the-ini\n");
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(home.prepare());
        // The password from the file may be used to connect, but its text must never be copied
        // into the settings file.
        QVERIFY(!readFile(AppPaths::settingsFile()).contains("not-in-the-ini"));
    }

    // A ";" in the ini would make the connection text name another database: the
    // start is refused with the value, never cut short to something else.
    void serverSettingWithASemicolon()
    {
        TestHome home;
        Settings::write(u"Database/Driver"_s, u"QPSQL"_s);
        Settings::write(u"Database/Host"_s, u"/tmp"_s);
        // The database name carries a semicolon followed by another driver key; splicing it into
        // the connection text as it stands would change what is opened.
        Settings::write(u"Database/Name"_s, u"wb;Driver=QSQLITE"_s);
        Settings::write(u"Database/User"_s, u"wb"_s);
        const auto prepared = Startup::prepareDatabases();
        QVERIFY(!prepared);
        QCOMPARE(prepared.failure().kind, Failure::Kind::Refused);
        QVERIFY2(prepared.failure().text.contains(u"wb;Driver=QSQLITE"_s), qPrintable(prepared.failure().text));
    }

    void homeFolder()
    {
        // Precedence: --home, given as two arguments or as --home=, beats the environment
        // variable, and the variable beats the program folder.
        qputenv("WEIGHBRIDGE_HOME", "/from/environment");
        QCOMPARE(AppPaths::resolveHome({u"wb"_s, u"--home"_s, u"/given"_s}, u"/app"_s), u"/given"_s);
        QCOMPARE(AppPaths::resolveHome({u"wb"_s, u"--home=/given"_s}, u"/app"_s), u"/given"_s);
        QCOMPARE(AppPaths::resolveHome({u"wb"_s}, u"/app"_s), u"/from/environment"_s);
        qunsetenv("WEIGHBRIDGE_HOME");

        // A program folder holding its reports and open to writing keeps the data (a
        // build, a copied folder); an installed one is read only with its reports
        // under share/weighbridge, and the data go to the user's data folder, unless
        // the administrators' settings file names one.
        QTemporaryDir dir;
        const QString portable = dir.filePath(u"portable"_s), prefix = dir.filePath(u"usr"_s);
        QVERIFY(QDir().mkpath(portable + u"/Reports"_s));
        QVERIFY(QDir().mkpath(prefix + u"/bin"_s));
        QVERIFY(QDir().mkpath(prefix + u"/share/weighbridge/Reports"_s));
        const QString none = dir.filePath(u"no-such.conf"_s);
        // The folder holds Reports and is writable, and the settings file named does not exist, so
        // the program folder itself is the home.
        QCOMPARE(AppPaths::resolveHome({u"wb"_s}, portable, none), portable);
        QCOMPARE(AppPaths::resourceFolder(portable), portable);
        // An installed program in prefix/bin finds its resources two levels up, under
        // share/weighbridge.
        QCOMPARE(AppPaths::resourceFolder(prefix + u"/bin"_s), prefix + u"/share/weighbridge"_s);
        const QString installed = AppPaths::resolveHome({u"wb"_s}, prefix + u"/bin"_s, none);
        QCOMPARE(installed, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QVERIFY(!installed.startsWith(prefix));
        // Made read-only, the portable folder should resolve like an installed one. root can write
        // regardless of the mode bits, so the check runs only when the folder really became
        // unwritable.
        setMode(portable, 0555);
        if (!QFileInfo(portable).isWritable()) // root writes anywhere
            QCOMPARE(AppPaths::resolveHome({u"wb"_s}, portable, none), installed);
        // Write access is given back so QTemporaryDir can remove the Reports folder inside it when
        // it cleans up.
        setMode(portable, 0755);
        const QString conf = dir.filePath(u"weighbridge.conf"_s);
        // The QSettings temporary is destroyed at the end of the statement, and that writes the
        // Home key to the file before it is read.
        QSettings(conf, QSettings::IniFormat).setValue(u"Home"_s, u"/srv/weighbridge"_s);
        QCOMPARE(AppPaths::resolveHome({u"wb"_s}, prefix + u"/bin"_s, conf), u"/srv/weighbridge"_s);
        // The administrators' file outranks the user's data folder, but an explicit --home still
        // outranks the file.
        QCOMPARE(AppPaths::resolveHome({u"wb"_s, u"--home"_s, u"/given"_s}, prefix + u"/bin"_s, conf), u"/given"_s);
    }

    // A data folder gets what the program carries: help pages follow the program's
    // own after an update, report templates the office changed stay its own.
    void resourcesReachTheDataFolder()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(u"program"_s), data = dir.filePath(u"data"_s);
        QVERIFY(QDir().mkpath(program + u"/Reports"_s) && QDir().mkpath(program + u"/Help/pictures"_s));
        writeFile(program + u"/Reports/RptAll.rpt"_s, "shipped template");
        writeFile(program + u"/Help/Setting.htm"_s, "old help");
        writeFile(program + u"/Help/pictures/setting-1.png"_s, "picture");
        // The data folder starts empty, so the first provideResources copies the help page, its
        // picture and the template.
        AppPaths::setHome(data);
        AppPaths::provideResources(program);
        QCOMPARE(readFile(data + u"/Help/pictures/setting-1.png"_s), QByteArray("picture"));
        writeFile(data + u"/Reports/RptAll.rpt"_s, "the office's own template");
        // Of another size: a copy newer than the program's and of its size is not read to compare.
        writeFile(program + u"/Help/Setting.htm"_s, "newer help");
        // The second call replaces the help page, which changed in the program, but leaves alone
        // the template the office changed in the data folder.
        AppPaths::provideResources(program);
        QCOMPARE(readFile(data + u"/Help/Setting.htm"_s), QByteArray("newer help"));
        QCOMPARE(readFile(data + u"/Reports/RptAll.rpt"_s), QByteArray("the office's own template"));
    }

    // A template still as the program shipped it follows the program's new one; one
    // the office changed is kept, and the log says so once per new template.
    void templatesFollowTheProgramUnlessChanged_data()
    {
        QTest::addColumn<QByteArray>("copy");     // the folder's file before the start; empty: none
        QTest::addColumn<QByteArray>("recorded"); // the program's file last compared with; empty: no record
        QTest::addColumn<QByteArray>("earlier");  // an earlier program's file, as the program lists it
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("outcome");     // copied, replaced, kept, or empty for nothing done
        QTest::newRow("missing") << QByteArray() << QByteArray() << QByteArray() << QByteArray("new") << u"copied"_s;
        QTest::newRow("as shipped before") << QByteArray("old") << QByteArray("old") << QByteArray()
                                           << QByteArray("new") << u"replaced"_s;
        QTest::newRow("changed here") << QByteArray("mine") << QByteArray("old") << QByteArray("older")
                                      << QByteArray("mine") << u"kept"_s;
        QTest::newRow("no record, an earlier program's file")
            << QByteArray("older") << QByteArray() << QByteArray("older") << QByteArray("new") << u"replaced"_s;
        QTest::newRow("no record, not a program's file")
            << QByteArray("mine") << QByteArray() << QByteArray("older") << QByteArray("mine") << u"kept"_s;
        QTest::newRow("already the new one") << QByteArray("new") << QByteArray("old") << QByteArray()
                                             << QByteArray("new") << QString();
        QTest::newRow("kept before for this template")
            << QByteArray("mine") << QByteArray("new") << QByteArray() << QByteArray("mine") << QString();
    }

    void templatesFollowTheProgramUnlessChanged()
    {
        QFETCH(QByteArray, copy);
        QFETCH(QByteArray, recorded);
        QFETCH(QByteArray, earlier);
        QFETCH(QByteArray, expected);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString shipped = dir.filePath(u"shipped"_s), folder = dir.filePath(u"Reports"_s);
        QVERIFY(QDir().mkpath(shipped + u"/sub"_s) && QDir().mkpath(folder));
        // The template sits in a subfolder, so the outcome lists and the hash lines must use the
        // relative path sub/RptAll.rpt.
        writeFile(shipped + u"/sub/RptAll.rpt"_s, "new");
        if (!earlier.isEmpty())
            writeFile(shipped + u"/.earlier"_s, sha256(earlier) + "  sub/RptAll.rpt\n");
        const QString target = folder + u"/sub/RptAll.rpt"_s;
        if (!copy.isEmpty()) {
            QVERIFY(QDir().mkpath(folder + u"/sub"_s));
            writeFile(target, copy);
        }
        if (!recorded.isEmpty())
            writeFile(folder + u"/.shipped"_s, sha256(recorded) + "  sub/RptAll.rpt\n");
        // Each expected outcome must log exactly its warning; for rows with no outcome, any
        // warning naming RptAll fails the test.
        if (outcome == u"kept"_s)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"RptAll.rpt: kept as changed here; the program's "
                                                                  "new template is .*shipped/sub/RptAll.rpt"_s));
        else if (outcome == u"replaced"_s)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"RptAll.rpt: the program's new template"_s));
        else
            QTest::failOnWarning(QRegularExpression(u"RptAll"_s));

        const ShippedTemplates::Outcome done = ShippedTemplates::refresh(shipped, folder);
        QVERIFY2(done.error.isEmpty(), qPrintable(done.error));
        QCOMPARE(readFile(target), expected);
        // The .earlier list belongs to the program's folder and must not be copied into the data
        // folder.
        QVERIFY(!QFileInfo::exists(folder + u"/.earlier"_s));
        const QStringList named{u"sub/RptAll.rpt"_s};
        QCOMPARE(done.copied, outcome == u"copied"_s ? named : QStringList());
        QCOMPARE(done.replaced, outcome == u"replaced"_s ? named : QStringList());
        QCOMPARE(done.kept, outcome == u"kept"_s ? named : QStringList());
        // The next program's file is compared with this one: a kept template is not
        // reported again, and one still as shipped follows the next upgrade.
        QCOMPARE(readFile(folder + u"/.shipped"_s), sha256("new") + "  sub/RptAll.rpt\n");
        // The earlier ignoreMessage covered only one message, so the second refresh is made to
        // fail on any warning naming the template.
        QTest::failOnWarning(QRegularExpression(u"RptAll"_s));
        const ShippedTemplates::Outcome again = ShippedTemplates::refresh(shipped, folder);
        QVERIFY(again.copied.isEmpty() && again.replaced.isEmpty() && again.kept.isEmpty());
    }

    // The data folder is its owner's alone however it is first made, and a check
    // makes nothing at all.
    void dataFolderIsTheOwnersOnEveryPath_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("--init") << QStringList{u"--init"_s, u"--admin"_s, u"مدير"_s} << QByteArray("1234\n");
        QTest::newRow("--set-port") << QStringList{u"--set-port"_s, u"1:/dev/ttyUSB0"_s} << QByteArray();
        QTest::newRow("--report") << QStringList{u"--report"_s, u"RptAll.rpt"_s, u"--from"_s, u"1403/01/01"_s,
                                                 u"--to"_s, u"1403/01/02"_s, u"--csv"_s, u"/dev/null"_s}
                                  << QByteArray();
    }

    void dataFolderIsTheOwnersOnEveryPath()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        if (onServer())
            QSKIP("database files only");
        // A umask of 022 alone would leave new folders open to reading, so a 0700 result must come
        // from the program. The guard restores the caller's mask even when a check fails.
        const mode_t previousMask = ::umask(022);
        const auto restoreMask = qScopeGuard([&] { ::umask(previousMask); });
        QTemporaryDir dir;
        // Neither "new" nor "office" exists yet, so each command must create the whole path
        // itself.
        const QString home = dir.filePath(u"new/office"_s);
        const Run run = runProgram(QStringList{u"--home"_s, home} + arguments, input);
        QVERIFY2(run.finished, qPrintable(run.err));
        // --init, --set-port and --report each reach the Data folder along a different path; every
        // one must leave it 0700.
        QCOMPARE(modeOf(home + u"/Data"_s), 0700);
    }

    void verifyChangesNothing_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("no folder") << false;
        QTest::newRow("empty folder") << true;
    }

    void verifyChangesNothing()
    {
        QFETCH(bool, folderExists);
        if (onServer())
            QSKIP("database files only");
        QTemporaryDir dir;
        const QString home = dir.filePath(u"office"_s);
        if (folderExists)
            QVERIFY(QDir().mkdir(home));
        // --verify finds no database and exits 2 naming the expected db.mdb path. It must create
        // neither the home folder nor, when the folder exists, any entry in it, hidden entries
        // included.
        const Run run = runProgram({u"--home"_s, home, u"--verify"_s});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"No database at "_s + home + u"/Data/db.mdb"_s), qPrintable(run.err));
        QCOMPARE(QFileInfo::exists(home), folderExists);
        if (folderExists)
            QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Without a display a bad option is a usage error and a plain start says why it
    // cannot show its screens; neither aborts.
    void withoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << u"Unknown option 'bogus'"_s;
        QTest::newRow("missing value") << QStringList{u"--home"_s} << u"Missing value after '--home'"_s;
        QTest::newRow("with a console option") << QStringList{u"--verify"_s, u"--bogus"_s}
                                               << u"Unknown option 'bogus'"_s;
        QTest::newRow("screens") << QStringList() << u"no display"_s;
    }

    void withoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        QTemporaryDir dir;
        // The environment home keeps these runs out of the real user's data folder; the guard
        // unsets it even when a check fails.
        qputenv("WEIGHBRIDGE_HOME", QFile::encodeName(dir.path()));
        const auto unset = qScopeGuard([] { qunsetenv("WEIGHBRIDGE_HOME"); });
        const Run run = runProgram(arguments);
        QVERIFY(run.finished);
        // Every row, the plain start with no arguments included, must end with exit code 1 and its
        // reason, rather than aborting.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
    }

    // The group shares the folder the administrators' file names, and no other: an
    // account's own folder (--home, its data folder) stays its own.
    void sharedGroupOfTheNamedFolderOnly_data()
    {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("group");
        const QByteArray both = "Home=/srv/weighbridge\nSharedGroup=weighbridge\n";
        QTest::newRow("the named folder") << both << u"/srv/weighbridge"_s << u"weighbridge"_s;
        // The same folder written with "./" and a trailing slash must still count as the named
        // folder.
        QTest::newRow("spelt another way") << both << u"/srv/./weighbridge/"_s << u"weighbridge"_s;
        QTest::newRow("another folder") << both << u"/home/op/office"_s << QString();
        QTest::newRow("no group named") << QByteArray("Home=/srv/weighbridge\n") << u"/srv/weighbridge"_s
                                        << QString();
        QTest::newRow("no folder named") << QByteArray("SharedGroup=weighbridge\n") << u"/srv/weighbridge"_s
                                         << QString();
        QTest::newRow("as shipped, all comments")
            << QByteArray(";Home=/srv/weighbridge\n;SharedGroup=weighbridge\n") << u"/srv/weighbridge"_s << QString();
    }

    void sharedGroupOfTheNamedFolderOnly()
    {
        QFETCH(QByteArray, conf);
        QFETCH(QString, folder);
        QFETCH(QString, group);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"weighbridge.conf"_s);
        writeFile(file, conf);
        QCOMPARE(AppPaths::sharedGroup(folder, file), group);
        // When the administrators' file is missing, no folder is shared with a group.
        QCOMPARE(AppPaths::sharedGroup(folder, dir.filePath(u"none.conf"_s)), QString());
    }

    // One folder for several accounts: with the group the administrator names, what
    // the program makes there is the group's to read and write, so a second account
    // works in it; without, a second account is told its permission is denied, not
    // that the program runs or that there is no database.
    void folderOfSeveralAccounts_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("owner only") << false;
        QTest::newRow("shared through a group") << true;
    }

    void folderOfSeveralAccounts()
    {
        QFETCH(bool, shared);
        if (onServer())
            QSKIP("database files only");
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        const struct group *users = ::getgrnam("users");
        if (::geteuid() != 0 || setpriv.isEmpty() || !users)
            QSKIP("needs root, setpriv and the group users to act as a second account");
        const int gid = int(users->gr_gid);
        // setpriv runs the program as uid and gid 65534, with the group users as its only extra
        // group, which gives a second account.
        const QStringList other{setpriv, u"--reuid=65534"_s, u"--regid=65534"_s,
                                u"--groups=%1"_s.arg(gid), u"--"_s};
        // If that account cannot even run --version from the build folder, the rest cannot be
        // judged, so the test is skipped.
        const Run reached = runProgram({u"--version"_s}, {}, 30000, other);
        if (!reached.finished || reached.exitCode != 0)
            QSKIP("the second account cannot reach the program in this build folder");
        QTemporaryDir dir;
        // The temporary folder is opened to others, so the second account can pass through it to
        // reach the office folder.
        setMode(dir.path(), 0755);
        const QString home = dir.filePath(u"office"_s);
        QVERIFY(QDir().mkdir(home));
        QVERIFY(::chown(QFile::encodeName(home).constData(), 0, gid_t(gid)) == 0);
        // The office folder belongs to root and the group users. With the setgid bit (02770),
        // entries made inside it take the folder's group.
        setMode(home, 02770);

        const mode_t previousMask = ::umask(022);
        // The guard restores the umask and clears the shared group, so later tests in this process
        // create owner-only files again.
        const auto restore = qScopeGuard([&] {
            ::umask(previousMask);
            FileRights::setSharedGroup({});
        });
        FileRights::setSharedGroup(shared ? u"users"_s : QString());
        AppPaths::setHome(home);
        {
            const auto prepared = Startup::prepareDatabases();
            QVERIFY2(prepared, qPrintable(prepared ? QString() : prepared.failure().text));
            Store::closeAll();
            FileLock lock;
            const auto locked = lock.tryLock(Instance::lockPath(home));
            QVERIFY2(locked, qPrintable(locked ? QString() : locked.failure().text));
            Settings::write(u"Station/Name"_s, u"باسكول 1"_s);
        }
        // Worked case: shared gives Data 02770 and files 0660 in the group users; not shared gives
        // Data 0700 and files 0600.
        const int fileMode = shared ? 0660 : 0600;
        QCOMPARE(modeOf(home + u"/Data"_s), shared ? 02770 : 0700);
        for (const QString &file : {u"Data/db.mdb"_s, u"Data/Indicators.mdb"_s, u"Data/seal.key"_s,
                                    u"weighbridge.ini"_s, u".weighbridge.lock"_s}) {
            QVERIFY2(modeOf(home + u'/' + file) == fileMode, qPrintable(file));
            QVERIFY2(!shared || groupOf(home + u'/' + file) == gid, qPrintable(file));
        }

        // Without the group, --verify must exit 2 naming the Data folder it cannot enter, and
        // --init must exit 1 naming the lock file. Neither may say there is no database or that
        // the program is already running.
        const Run verified = runProgram({u"--home"_s, home, u"--verify"_s}, {}, 30000, other);
        const Run init = runProgram({u"--home"_s, home, u"--init"_s, u"--admin"_s, u"ب"_s}, "1234\n", 30000, other);
        if (shared) {
            QVERIFY2(verified.exitCode == 0, qPrintable(verified.err + verified.out));
            QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        } else {
            QCOMPARE(verified.exitCode, 2);
            QVERIFY2(verified.err.contains(u"Permission denied: "_s + home + u"/Data"_s), qPrintable(verified.err));
            QVERIFY(!verified.err.contains(u"No database"_s));
            QCOMPARE(init.exitCode, 1);
            QVERIFY2(init.err.contains(u"Permission denied: "_s + home + u"/.weighbridge.lock"_s), qPrintable(init.err));
            QVERIFY(!init.err.contains(Instance::runningText(home)));
        }
    }

    void createsBothDatabasesAndKeepsThem()
    {
        if (onServer())
            QSKIP("database files only");
        TestHome home;
        QVERIFY(!QFile::exists(AppPaths::businessDatabase()));
        QVERIFY(home.prepare());
        QVERIFY(QFile::exists(home.path() + u"/Data/db.mdb"_s));
        QVERIFY(QFile::exists(home.path() + u"/Data/Indicators.mdb"_s));
        // A ticket row is added, so the restart below can show that the business database was kept
        // rather than made anew.
        exec(u"INSERT INTO tblMain (Tarikh, Khodroid) VALUES (14030105, 1234567)"_s);

        // A restart keeps the tickets; a lost profile library is made anew.
        Store::closeAll();
        // Only the indicators database is removed; preparing again must recreate it with profile
        // rows while leaving the ticket in place.
        QVERIFY(QFile::remove(AppPaths::indicatorsDatabase()));
        QVERIFY(home.prepare());
        RecordSet rs;
        QVERIFY(rs.open(Startup::businessConnection(), SqlText("select * from tblMain  ")));
        QCOMPARE(rs.recordCount(), 1);
        QVERIFY(rs.open(Startup::indicatorsConnection(), SqlText("select * from TblIndicators ")));
        QVERIFY(!rs.isEmpty());
    }

    void dataFilesAreTheOwnersOnly_data()
    {
        QTest::addColumn<bool>("leftOpen"); // by an earlier run or a copy, before this start
        QTest::newRow("made now") << false;
        QTest::newRow("left open to others") << true;
    }

    void dataFilesAreTheOwnersOnly()
    {
        QFETCH(bool, leftOpen);
        if (onServer())
            QSKIP("database files only");
        const mode_t previousMask = ::umask(022);
        const auto restoreMask = qScopeGuard([&] { ::umask(previousMask); });
        TestHome home;
        const QString data = home.path() + u"/Data"_s;
        const QString outside = home.path() + u"/outside.txt"_s;
        // Simulates an earlier run or a copy: the folder and files are opened up, an extra 0666
        // file is added, and a link points to a file outside the folder.
        if (leftOpen) {
            QVERIFY(home.prepare());
            Store::closeAll();
            setMode(data, 0755);
            for (const QString &file : QDir(data).entryList(QDir::Files))
                setMode(data + u'/' + file, 0644);
            writeFile(data + u"/db-14030105-101010.mdb"_s, "kept");
            setMode(data + u"/db-14030105-101010.mdb"_s, 0666);
            writeFile(outside, "not ours to change");
            QVERIFY(QFile::link(outside, data + u"/link.txt"_s));
        }
        QVERIFY(home.prepare());
        // The Data folder is back to 0700 whether it was just made or had been loosened.
        QCOMPARE(modeOf(data), 0700);
        QStringList files = QDir(data).entryList(QDir::Files);
        // entryList with QDir::Files lists links to files as well, so the link is dropped before
        // the regular files are counted and checked.
        files.removeOne(u"link.txt"_s);
        // The extra file left in the folder is counted too, so the "left open" row has four files.
        QCOMPARE(files.size(), leftOpen ? 4 : 3);
        for (const QString &file : files)
            QVERIFY2(modeOf(data + u'/' + file) == 0600, qPrintable(file));
        if (leftOpen)
            QCOMPARE(modeOf(outside), 0644);

        // The engine's journal takes the database's rights.
        QString error;
        QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
        // The journal file exists only while a write transaction is open, so its mode is read
        // before the rollback discards the insert.
        QVERIFY(db.transaction());
        exec(u"INSERT INTO tblkala (kalaid, kalaname) VALUES (7, 'x')"_s);
        QCOMPARE(modeOf(AppPaths::businessDatabase() + u"-journal"_s), 0600);
        QVERIFY(db.rollback());

        // The settings file, made and then replaced by a later save.
        const Setting<QString> station("Station/Name", {});
        station.setValue(u"باسكول 1"_s);
        QCOMPARE(modeOf(AppPaths::settingsFile()), 0600);
        station.setValue(u"باسكول 2"_s);
        QCOMPARE(modeOf(AppPaths::settingsFile()), 0600);
        QCOMPARE(station.value(), u"باسكول 2"_s);
    }

    void passwordsKeepTheirNumericForm_data()
    {
        // Leading zeros and blanks are dropped, and an empty or all-zero password becomes "0". A
        // 14-digit password is kept whole.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("form");
        QTest::newRow("plain") << u"1234"_s << u"1234"_s;
        QTest::newRow("leading zeros") << u"0042"_s << u"42"_s;
        QTest::newRow("empty") << QString() << u"0"_s;
        QTest::newRow("zeros") << u"000"_s << u"0"_s;
        QTest::newRow("blanks") << u" 7 "_s << u"7"_s;
        QTest::newRow("long") << u"12345678901234"_s << u"12345678901234"_s;
    }

    void passwordsKeepTheirNumericForm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, form);
        QCOMPARE(Passwords::numericForm(typed), form);
    }

    void passwordsAreHashed()
    {
        // The stored form starts with "$argon2id$", and the bare number never appears after a "$".
        const QString stored = Passwords::hash(u"0042"_s).valueOr({});
        QVERIFY(stored.startsWith(u"$argon2id$"_s));
        QVERIFY(!stored.contains(u"42"_s.prepend(u'$')));
        // Hashing the same numeric form twice gives different texts, because each hash has its own
        // salt.
        QVERIFY(stored != Passwords::hash(u"42"_s).valueOr({})); // salted
        QVERIFY(Passwords::matches(u"42"_s, stored));
        // Passwords are compared by their numeric form: "42" and "00042" match the stored "0042",
        // but "43" and "420" do not.
        QVERIFY(Passwords::matches(u"00042"_s, stored));
        QVERIFY(!Passwords::matches(u"43"_s, stored));
        QVERIFY(!Passwords::matches(u"420"_s, stored));
        // An empty password is 0.
        QVERIFY(Passwords::matches(u"0"_s, Passwords::hash(QString()).valueOr({})));
        // A password kept in the clear never matches.
        QVERIFY(!Passwords::matches(u"42"_s, u"42"_s));
    }

    void usersAndTheirKeys()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const QString db = Startup::businessConnection();
        // anyUser returns a result holding a bool, checked for success first and then for false on
        // a fresh database.
        const auto none = UserAccounts::anyUser(db);
        QVERIFY(none);
        QCOMPARE(*none, false);

        Journal::Actor actor = Journal::programActor();
        actor.userId = 9;
        actor.userName = u"راه انداز"_s;
        // The name carries blanks around it, which are trimmed when stored. The admin flag is
        // stored as -1 and a false flag as 0; the first key given out is 1.
        const auto admin = UserAccounts::add(db, {u" مدير "_s, u"0042"_s, true, false, false, false}, actor);
        QVERIFY2(admin, admin ? "" : qPrintable(admin.failure().text));
        QCOMPARE(*admin, 1);
        QCOMPARE(UserAccounts::anyUser(db).valueOr(false), true);
        // The journal names who added the account.
        QCOMPARE(rowsText(u"SELECT UserId, UserName FROM tblAudit WHERE TableName = 'tblkarbar'"_s),
                 u"9:راه انداز"_s);
        RecordSet row;
        QVERIFY(row.open(db, SqlText("select * from tblkarbar where karbarid=", *admin)));
        QCOMPARE(row.text(u"karbarname"), u"مدير"_s);
        QCOMPARE(row.value(u"admin").toInt(), -1);
        QCOMPARE(row.value(u"EnterWeight").toInt(), 0);
        QVERIFY(Login::passwordMatches(u"42"_s, row));

        // A name of blanks only is refused, with a text of its own rather than the no-free-key
        // text.
        const auto nameless = UserAccounts::add(db, {u"  "_s, u"1"_s}, actor);
        QVERIFY(!nameless);
        QCOMPARE(nameless.failure().kind, Failure::Kind::Refused);
        QVERIFY(nameless.failure().text != UserAccounts::noFreeKeyText());

        // The recursive query fills keys 2 to 255, so with the administrator at 1 every key up to
        // 255 is taken and the next add must be refused.
        exec(u"WITH RECURSIVE n(k) AS (SELECT 2 UNION ALL SELECT k + 1 FROM n WHERE k < 255) "
             "INSERT INTO tblkarbar (karbarid, karbarname) SELECT k, 'u' || k FROM n"_s);
        const auto full = UserAccounts::add(db, {u"اضافه"_s, u"1"_s}, actor);
        QVERIFY(!full);
        QCOMPARE(full.failure().kind, Failure::Kind::Refused);
        QCOMPARE(full.failure().text, Texts::Station::NoFreeUserKey.str());
    }

    void loginCopiesPermissions_data()
    {
        QTest::addColumn<int>("admin");
        QTest::addColumn<int>("enter");
        QTest::addColumn<int>("edit");
        QTest::addColumn<int>("remove");
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<int>("expectEnter");
        QTest::addColumn<int>("expectEdit");
        QTest::addColumn<int>("expectRemove");
        // A stored admin value of -1 or 1 makes the user an administrator with every permission at
        // 255, whatever the flags say. For an operator, a flag stored as -1 or 1 becomes 1 and 0
        // stays 0.
        QTest::newRow("administrator without flags") << -1 << 0 << 0 << 0 << true << 255 << 255 << 255;
        QTest::newRow("operator") << 0 << -1 << 0 << -1 << false << 1 << 0 << 1;
        QTest::newRow("flags stored as 1") << 0 << 1 << 1 << 0 << false << 1 << 1 << 0;
        QTest::newRow("administrator stored as 1") << 1 << 0 << -1 << 0 << true << 255 << 255 << 255;
    }

    void loginCopiesPermissions()
    {
        QFETCH(int, admin);
        QFETCH(int, enter);
        QFETCH(int, edit);
        QFETCH(int, remove);
        TestHome home;
        QVERIFY(home.prepare());
        exec(u"INSERT INTO tblkarbar (karbarid, karbarname, admin, EnterWeight, EditRecord, DeleteRecord) "
             "VALUES (9, 'x', %1, %2, %3, %4)"_s.arg(admin).arg(enter).arg(edit).arg(remove));
        RecordSet row;
        QVERIFY(row.open(Startup::businessConnection(), SqlText("select * from tblkarbar where karbarid=", 9)));
        const User state = User::fromRow(row);
        QCOMPARE(state.CurrentUserId, 9);
        QCOMPARE(state.CurrentUserName, u"x"_s);
        // QTEST compares against the expected columns, which are not fetched into locals.
        QTEST(state.IsAdmin, "isAdmin");
        QTEST(int(state.CanEnterWeight), "expectEnter");
        QTEST(int(state.CanEditRecords), "expectEdit");
        QTEST(int(state.CanDeleteRecords), "expectRemove");
    }

    void settingsRowReachesTheStation()
    {
        TestHome home;
        QVERIFY(home.prepare());
        RecordSet settings;
        QVERIFY(settings.open(Startup::businessConnection(), SqlText("select * from tblseting")));
        Station state;
        QVERIFY(state.apply(StationSettings::fromRow(settings)).ok());
        // The prepared settings row gives port 1 at 9600 baud with parity n, 8 data bits and 1
        // stop bit, and a frame starting at 1 with 7 weight digits, end code 13 and a minimum
        // length of 10.
        QCOMPARE(state.port.portNumber, u"1"_s);
        QCOMPARE(state.port.baudRate, u"9600"_s);
        QCOMPARE(state.port.parity, u"n"_s);
        QCOMPARE(state.port.dataBits, u"8"_s);
        QCOMPARE(state.port.stopBits, u"1"_s);
        QCOMPARE(std::tuple(int(state.frame.weightStart), int(state.frame.weightLength), int(state.frame.endCode)),
                 std::tuple(1, 7, 13));
        QCOMPARE(int(state.frame.minimumLength), 10);
        QCOMPARE(int(state.frame.reverseFlag), 0);
        exec(u"UPDATE tblseting SET StartCode = 2, SignByte = 3, SignMask = 130"_s);
        // refresh rereads the row after the UPDATE; the values set there must appear in the
        // station's frame.
        QVERIFY(settings.refresh());
        QVERIFY(state.apply(StationSettings::fromRow(settings)).ok());
        QCOMPARE(std::tuple(int(state.frame.startCode), int(state.frame.signPosition), int(state.frame.signMask)),
                 std::tuple(2, 3, 130));

        // A value that does not fit a byte stops the copy after the port texts.
        exec(u"UPDATE tblseting SET ComPort = '3', CN = 300"_s);
        QVERIFY(settings.refresh());
        Station broken;
        // weightLength is set to 0 beforehand, so finding 0 afterwards shows the frame fields were
        // left unwritten once the value of 300 was refused.
        broken.frame.weightLength = 0;
        const auto refused = broken.apply(StationSettings::fromRow(settings));
        QVERIFY(!refused);
        QCOMPARE(refused.failure().kind, Failure::Kind::Refused);
        QCOMPARE(broken.port.portNumber, u"3"_s);
        QCOMPARE(int(broken.frame.weightStart), 1);
        QCOMPARE(int(broken.frame.weightLength), 0);
    }

    void scriptedInstall()
    {
        QTemporaryDir dir;
        const QString program = QStringLiteral(WEIGHBRIDGE_BINARY);
        // Unlike runProgram, this keeps the display variables, and on timeout it returns the exit
        // code without killing the program.
        auto run = [&](const QStringList &arguments, const QByteArray &input) {
            QProcess process;
            process.start(program, arguments);
            process.write(input);
            process.closeWriteChannel();
            process.waitForFinished(30000);
            return process.exitCode();
        };
        const QStringList init{u"--home"_s, dir.path(), u"--init"_s, u"--admin"_s, u"مدير"_s};
        // "12ab" is not a numeric password, and --init without --admin is incomplete; both exit 2
        // and create no user. Only "0042" succeeds, and a second --init exits 1 because a user now
        // exists.
        QCOMPARE(run(init, "12ab\n"), 2);
        QCOMPARE(run({u"--home"_s, dir.path(), u"--init"_s}, "1234\n"), 2);
        QCOMPARE(run(init, "0042\n"), 0);
        QCOMPARE(run(init, "1234\n"), 1); // users exist now

        // The command line needs no display.
        const Run verified = runProgram({u"--home"_s, dir.path(), u"--verify"_s});
        QVERIFY2(verified.finished && verified.exitCode == 0, qPrintable(verified.err));
        const Run help = runProgram({u"--help"_s});
        QVERIFY2(help.finished && help.exitCode == 0, qPrintable(help.err));
        QVERIFY(help.out.contains(u"--verify"_s));
        const Run version = runProgram({u"--version"_s});
        QVERIFY2(version.finished && version.exitCode == 0, qPrintable(version.err));
        QVERIFY(version.out.contains(u"Weighbridge"_s));
        {
            // The port named becomes the port of the station weighbridge.ini names.
            QSettings ini(dir.path() + u"/weighbridge.ini"_s, QSettings::IniFormat);
            ini.setValue(u"Station/Name"_s, u"باسكول 2"_s);
        }
        // A lock of the settings file left by a crash (empty, as one made at the moment
        // of the crash is) costs no wait: the settings engine would wait out half a minute.
        QFile stale(dir.path() + u"/weighbridge.ini.lock"_s);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        const Run port = runProgram({u"--home"_s, dir.path(), u"--set-port"_s, u"2:/dev/ttyUSB7"_s}, {}, 15000);
        QVERIFY2(port.finished && port.exitCode == 0, qPrintable(port.err));
        QVERIFY(!stale.exists());

        TestHome reader;
        // setHome after TestHome points the reads below at the folder the program installed.
        AppPaths::setHome(dir.path());
        QCOMPARE(Settings::read(u"Serial/Port2"_s, {}).toString(), u"/dev/ttyUSB7"_s);
        // Worked case: port 2 is stored for the station named in the ini file ("باسكول 2"), while
        // the settings row keeps ComPort 1.
        QCOMPARE(rowsText(u"SELECT Station, ComPort FROM tblStation"_s), u"باسكول 2:2"_s);
        QCOMPARE(rowsText(u"SELECT ComPort FROM tblseting"_s), u"1"_s);
        RecordSet row;
        QVERIFY(row.open(Startup::businessConnection(), SqlText("select * from tblkarbar")));
        QCOMPARE(row.recordCount(), 1);
        QCOMPARE(row.text(u"karbarname"), u"مدير"_s);
        QCOMPARE(row.value(u"admin").toInt(), -1);
        // The password typed as "0042" was stored by its numeric form, so "42" matches it.
        QVERIFY(Login::passwordMatches(u"42"_s, row));
    }

    // One program per data folder; the system lets the folder go however the program ends.
    void secondStartOnTheSameFolderIsRefused()
    {
        QTemporaryDir dir;
        QCOMPARE(runProgram({u"--home"_s, dir.path(), u"--init"_s, u"--admin"_s, u"مدير"_s}, "1234\n").exitCode, 0);

        QProcess first;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets this first instance run its screens without a display while
        // it holds the folder.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(WEIGHBRIDGE_BINARY), {u"--home"_s, dir.path()});
        // The guard kills the first instance however the test ends, so it never outlives the test.
        auto stop = qScopeGuard([&] {
            first.kill();
            first.waitForFinished();
        });
        const auto heldElsewhere = [&] {
            FileLock probe; // let go again at once, or the program would find it held
            return !probe.tryLock(Instance::lockPath(dir.path()));
        };
        // Wait up to 20 seconds for the first instance to take the lock before starting the second
        // one.
        QTRY_VERIFY_WITH_TIMEOUT(heldElsewhere(), 20000);

        const Run second = runProgram({u"--home"_s, dir.path(), u"--init"_s, u"--admin"_s, u"ب"_s}, "1234\n");
        // A second start on the same folder must exit 3 and say that the program is already
        // running there.
        QCOMPARE(second.exitCode, 3);
        QVERIFY(second.err.contains(Instance::runningText(dir.path())));

        // Once the killed program is gone, its lock must be free without any cleanup.
        first.kill(); // as a crash ends it
        first.waitForFinished();
        FileLock probe;
        const auto taken = probe.tryLock(Instance::lockPath(dir.path()));
        QVERIFY2(taken, qPrintable(taken ? QString() : taken.failure().text));
        FileLock other;
        // A second FileLock in this same process is refused with Cancelled while the probe holds
        // the lock, and gets it once the probe lets go.
        const auto held = other.tryLock(Instance::lockPath(dir.path()));
        QVERIFY(!held);
        QCOMPARE(held.failure().kind, Failure::Kind::Cancelled);
        probe.unlock();
        QVERIFY(other.tryLock(Instance::lockPath(dir.path())).ok());
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
