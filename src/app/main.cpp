/*
 * Entry point: before any Qt application exists, it picks one of three runs from the raw
 * arguments. A report run uses an offscreen GUI application. A console run handles --init,
 * --verify, --set-port and the server commands. The windowed run is the station itself. Each run
 * passes through setUp, which registers the options, settles the home folder and shared group,
 * installs the log except for --verify, and stores any --set-port mappings. Console commands end
 * with status 0, 1 or 2, and 3 when another program holds the folder's lock. The windowed run
 * claims that lock, prepares the databases, asks for a first administrator when there are no
 * users, and then shows the login screen.
 */
#include "core/config/apppaths.h"
#include "core/texts/main.h"
#include "screens/login/firstadmindialog.h"
#include "screens/login/frmlogin.h"
#include "core/config/identity.h"
#include "screens/widgets/messages.h"
#include "core/config/settings.h"
#include "screens/widgets/shell.h"
#include "core/station/startup.h"
#include "core/station/useraccounts.h"
#include "core/indicator/serialsettings.h"
#include "core/indicator/stationsettings.h"
#include "core/reports/persianfont.h"
#include "core/reports/reportengine.h"
#include "core/reports/printrequest.h"
#include "core/reports/summaryselection.h"
#include "core/store/connection.h"
#include "core/store/journal.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"
#include "core/store/serverauthority.h"
#include "core/store/serverbackup.h"
#include "core/store/serversetup.h"
#include "core/store/verify.h"
#include "core/base/filerights.h"
#include "core/base/instancelock.h"
#include "core/base/logfile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Both setUp and withoutDisplay call this, so a run without a display rejects exactly the options
// a normal run would reject.
void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(u"Weighbridge office: live weight, weighing tickets, reports."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({u"home"_s, u"Program folder holding Data, Reports and Help."_s, u"DIR"_s});
    parser.addOption({u"init"_s, u"Create the databases and the administrator, then exit."_s});
    parser.addOption({u"admin"_s, u"Administrator name for --init (password from standard input)."_s, u"NAME"_s});
    parser.addOption({u"verify"_s, u"Check the weighing log, the audit trail and every ticket against them, then exit "
                                   "(status 0 clean, 1 on a finding, 2 when the check cannot run)."_s});
    parser.addOption({u"ticket"_s, u"With --verify --code: the serial of a printed ticket."_s, u"SERIAL"_s});
    parser.addOption({u"code"_s, u"With --verify --ticket: the check code printed on the ticket."_s, u"CODE"_s});
    parser.addOption({u"set-port"_s, u"Name the device behind a port number, e.g. 1:/dev/ttyUSB0, make it this "
                                     "station's port and exit."_s,
                      u"N:DEVICE"_s});
    parser.addOption({u"report"_s, u"Write the report of a template in Reports/ (a plain file name, e.g. RptAll.rpt) "
                                   "for --from and --to into --pdf and/or --csv, then exit (status 0 written, "
                                   "1 when it cannot be made or written, 2 on a bad request)."_s,
                      u"TEMPLATE"_s});
    parser.addOption({u"from"_s, u"With --report: the first day, YYYY/MM/DD (Shamsi)."_s, u"DATE"_s});
    parser.addOption({u"to"_s, u"With --report: the last day, YYYY/MM/DD (Shamsi)."_s, u"DATE"_s});
    parser.addOption({u"pdf"_s, u"With --report: the PDF file to write."_s, u"FILE"_s});
    parser.addOption({u"csv"_s, u"With --report: the CSV file of the rows to write."_s, u"FILE"_s});
    parser.addOption({u"copy-to-server"_s, u"Copy this folder's databases into an empty PostgreSQL database named by "
                                           "the --server-* options (or the Database/* keys of weighbridge.ini), check "
                                           "the copy, point weighbridge.ini at it and exit (status 0 copied, 1 when "
                                           "refused or failed, 2 on a bad request)."_s});
    parser.addOption({u"setup-server"_s, u"Make the PostgreSQL database named by the --server-* options (or the "
                                         "Database/* keys of weighbridge.ini) seal on the server, run as the database "
                                         "administrator (a superuser); again after an update. Exits 0 set up, 1 when "
                                         "refused or failed, 2 on a bad request."_s});
    parser.addOption({u"key"_s, u"With --setup-server: the stations' seal.key, so that the rows they sealed stay "
                                "checkable and the books continue."_s,
                      u"FILE"_s});
    parser.addOption({u"owner-role"_s, u"With --setup-server: the role owning the schema (weighbridge_owner)."_s,
                      u"ROLE"_s});
    parser.addOption({u"station-role"_s, u"With --setup-server: the group role of the stations' logins "
                                         "(weighbridge_station)."_s,
                      u"ROLE"_s});
    parser.addOption({u"maintenance-role"_s, u"With --setup-server: the login for backups and restores "
                                             "(weighbridge_maint)."_s,
                      u"ROLE"_s});
    parser.addOption({u"server-host"_s, u"With --copy-to-server: the server's host, or its Unix socket folder."_s,
                      u"HOST"_s});
    parser.addOption({u"server-port"_s, u"With --copy-to-server: the server's port (5432)."_s, u"PORT"_s});
    parser.addOption({u"server-name"_s, u"With --copy-to-server: the database."_s, u"NAME"_s});
    parser.addOption({u"server-user"_s, u"With --copy-to-server: the database user."_s, u"USER"_s});
    parser.addOption({u"server-sslmode"_s, u"With --copy-to-server: libpq's sslmode."_s, u"MODE"_s});
    parser.addOption({u"server-password-file"_s, u"With --copy-to-server: a file whose first line is the password."_s,
                      u"FILE"_s});
}

// One line from standard input, not echoed when typed at a terminal.
QString readSecretLine()
{
    // When standard input is a pipe or a file, no prompt is printed and the echo setting is left
    // alone, so a script can pipe the password in.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        // Only ECHO is cleared, so line editing still works and readLine still ends at Enter. The
        // prompt goes to stderr so that stdout carries only the result line.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::fputs("Administrator password (digits): ", stderr);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (terminal) {
        // The saved settings are restored before returning. The newline stands in for the Enter
        // that was not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    // Trimming drops the trailing CR or spaces that would otherwise fail the digit check.
    return line.trimmed();
}

// Checks run in order, cheapest first: the name, then the databases, then whether any user exists.
// The password is read last, so a refused run never waits on standard input. Status 2 means a bad
// request and 1 means refused or failed.
int initialise(const QCommandLineParser &parser)
{
    QTextStream err(stderr);
    const QString name = parser.value(u"admin"_s).trimmed();
    if (name.isEmpty()) {
        err << "--init needs --admin NAME\n";
        return 2;
    }
    // Creates and migrates both databases when they are missing, so --init works on an empty
    // folder.
    if (const auto prepared = Startup::prepareDatabases(); !prepared) {
        err << "Cannot prepare the databases: " << prepared.failure().text << '\n';
        return 1;
    }
    const auto any = UserAccounts::anyUser(Startup::businessConnection());
    if (!any) {
        err << "Cannot read the users: " << any.failure().text << '\n';
        return 1;
    }
    // --init only ever makes the first user. Once any row exists it refuses rather than adding a
    // second administrator.
    if (*any) {
        err << "Users already exist; add further users from the settings screen.\n";
        return 1;
    }
    const QString password = readSecretLine();
    // For example, "1234" passes, while "12a4" and "123456789" exit with status 2.
    static const QRegularExpression digits(u"^[0-9]{1,8}$"_s);
    if (!digits.match(password).hasMatch()) {
        err << "The password must be 1 to 8 digits.\n";
        return 2;
    }
    UserAccounts::NewUser admin{name, password, true, true, true, true};
    const auto result = UserAccounts::add(Startup::businessConnection(), admin, Journal::programActor());
    if (!result) {
        err << "Cannot add the administrator: " << result.failure().logText() << '\n';
        return 1;
    }
    QTextStream(stdout) << "Administrator " << name << " created in " << AppPaths::home() << '\n';
    return 0;
}

// "Permission denied: PATH" when this account may not use the data folder or its
// database: said as such, not as a missing database.
QString refusedText()
{
    // The data folder is checked first. The business database file is checked only when no server
    // is configured, because a server run has no local file to open. An empty result means access
    // is fine.
    QString refused = FileRights::accessError(AppPaths::dataFolder());
    if (refused.isEmpty() && !Startup::configuredServer())
        refused = FileRights::accessError(AppPaths::businessDatabase());
    return refused;
}

// Reads the folder as it stands: no migration, no key made.
int verify(const QCommandLineParser &parser)
{
    // Status 2 covers every case where the check cannot run: refused access, a missing file, or a
    // database that will not open.
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (const QString refused = refusedText(); !refused.isEmpty()) {
        err << refused << '\n';
        return 2;
    }
    // A missing file is reported instead of being opened, so --verify never leaves an empty
    // database behind.
    if (!Startup::configuredServer() && !QFileInfo::exists(AppPaths::businessDatabase())) {
        err << "No database at " << AppPaths::businessDatabase() << '\n';
        return 2;
    }
    // The password must be set before Store::database opens the connection.
    Store::setDatabasePassword(Settings::databasePassword.value());
    QString error;
    QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
    if (!db.isOpen()) {
        err << "Cannot open the database: " << error << '\n';
        return 2;
    }
    // A server that seals checks the rows itself; a key file is not asked for.
    if (!Seal::serverAuthority(db)) {
        // A sealing failure is printed but the check goes on. Rows are then checked with whatever
        // authority authorityOf returns.
        if (const Result<void> sealing = Startup::chooseSealing(); !sealing)
            err << sealing.failure().text << '\n';
    }
    Seal::Authority *authority = Seal::authorityOf(db);
    if (parser.isSet(u"ticket"_s) || parser.isSet(u"code"_s)) {
        bool ok = false;
        // --code without --ticket leaves the serial empty, toLongLong then fails, and the usage
        // line is printed with status 2.
        const qint64 ticket = parser.value(u"ticket"_s).toLongLong(&ok);
        if (!ok || !parser.isSet(u"code"_s)) {
            err << "--verify --ticket SERIAL --code CODE\n";
            return 2;
        }
        const Verify::CodeCheck check = Verify::checkCode(db, authority, ticket, parser.value(u"code"_s));
        if (!check.checkable) {
            err << "cannot check: " << check.text << '\n';
            return 2;
        }
        out << check.text << '\n';
        // Status 0 means the printed code matches and 1 means it differs.
        return check.matches ? 0 : 1;
    }
    const Verify::Report report = Verify::run(db, authority);
    out << Identity::text() << '\n' << report.summary() << '\n';
    if (const QString note = report.sealNote(); !note.isEmpty())
        out << note << '\n';
    for (const Verify::Finding &finding : report.findings)
        out << finding.text << '\n';
    // The report lists only some findings. For example, 120 findings with 100 listed prints "...
    // 20".
    if (report.findingCount > report.findings.size())
        out << "... " << report.findingCount - report.findings.size() << '\n';
    // A run error gives status 2 even when findings were also found.
    if (!report.error.isEmpty())
        return 2;
    return report.clean() ? 0 : 1;
}

// Request errors return 2 before any database is touched. Access, database, render and write
// failures return 1.
int report(const QCommandLineParser &parser)
{
    QTextStream err(stderr);
    const QString name = parser.value(u"report"_s);
    const QString fromText = parser.value(u"from"_s), toText = parser.value(u"to"_s);
    const QString pdf = parser.value(u"pdf"_s), csv = parser.value(u"csv"_s);
    // Only a bare file name is accepted, so the template is always looked up inside the Reports
    // folder.
    if (!SummarySelection::isPlainTemplateName(name)) {
        err << "--report takes the file name of a template in Reports/, e.g. RptAll.rpt, without a folder: " << name
            << '\n';
        return 2;
    }
    if (!QFileInfo(AppPaths::reportsFolder() + u'/' + name).isFile()) {
        err << "No report template " << name << " in " << AppPaths::reportsFolder() << '\n';
        return 2;
    }
    const auto from = SummarySelection::parseDate(fromText);
    const auto to = SummarySelection::parseDate(toText);
    if (!from || !to) {
        // When --from is bad, its text is shown even if --to is bad too. The --to text is shown
        // only when --from parsed.
        err << "--from and --to take a Shamsi date YYYY/MM/DD, e.g. 1403/01/01: "
            << (from ? toText : fromText) << '\n';
        return 2;
    }
    if (pdf.isEmpty() && csv.isEmpty()) {
        err << "--report needs --pdf FILE or --csv FILE\n";
        return 2;
    }
    // Here a refused folder is status 1, unlike --verify, where it is 2.
    if (const QString refused = refusedText(); !refused.isEmpty()) {
        err << refused << '\n';
        return 1;
    }
    if (!Startup::configuredServer() && !QFileInfo::exists(AppPaths::businessDatabase())) {
        err << "No database at " << AppPaths::businessDatabase() << '\n';
        return 1;
    }
    Store::setDatabasePassword(Settings::databasePassword.value());

    // Qt::endl flushes, so the progress line shows before the possibly long read of the rows.
    err << "Report " << name << " from " << fromText << " to " << toText << '\n' << "Reading the rows..." << Qt::endl;
    const ReportRequest request = SummarySelection::request(SummaryRequest{name, {*from, *to, {}}, fromText, toText},
                                                            Startup::businessConnection());
    const auto rendered = ReportEngine::run(request);
    if (!rendered) {
        err << ReportEngine::failureText().trimmed() << ": " << rendered.failure().logText() << '\n';
        return 1;
    }
    // Dereferenced twice: once for the Result, once for the value it holds.
    const RenderedReport &summary = **rendered;
    err << summary.csvRowCount() << " rows" << Qt::endl;
    // The PDF is written before the CSV. A failed PDF ends the run before any CSV is written.
    if (!pdf.isEmpty()) {
        err << "Writing " << pdf << "..." << Qt::endl;
        if (const auto written = summary.writePdf(pdf); !written) {
            err << written.failure().logText() << '\n';
            return 1;
        }
    }
    if (!csv.isEmpty()) {
        err << "Writing " << csv << "..." << Qt::endl;
        if (const auto written = summary.writeCsv(csv); !written) {
            err << written.failure().logText() << '\n';
            return 1;
        }
    }
    err << "Done" << Qt::endl;
    return 0;
}

// The server named on the command line, else the one weighbridge.ini names.
std::optional<Store::Server> serverFromOptions(const QCommandLineParser &parser, QString *error)
{
    // Without --server-name, every other --server-* option is ignored and the server named in
    // weighbridge.ini is used as a whole.
    if (!parser.isSet(u"server-name"_s)) {
        if (auto server = Startup::configuredServer())
            return server;
        *error = u"--copy-to-server and --setup-server need --server-name (and --server-host, --server-port, --server-user), "
                 "or Database/Driver=QPSQL with its keys in weighbridge.ini"_s;
        return std::nullopt;
    }
    Store::Server server;
    server.host = parser.value(u"server-host"_s);
    server.name = parser.value(u"server-name"_s);
    server.user = parser.value(u"server-user"_s);
    server.sslMode = parser.value(u"server-sslmode"_s);
    server.passwordFile = parser.value(u"server-password-file"_s);
    // When --server-port is not given, the port stays at Store::Server's default. For example,
    // "0", "70000" and "abc" are all refused.
    if (parser.isSet(u"server-port"_s)) {
        bool ok = false;
        server.port = parser.value(u"server-port"_s).toInt(&ok);
        if (!ok || server.port < 1 || server.port > 65535) {
            *error = u"--server-port takes a port number: "_s + parser.value(u"server-port"_s);
            return std::nullopt;
        }
    }
    if (server.name.isEmpty() || server.user.isEmpty()) {
        *error = u"--server-name and --server-user must not be empty"_s;
        return std::nullopt;
    }
    *error = Store::serverSettingsError(server);
    if (!error->isEmpty())
        return std::nullopt;
    return server;
}

// The folder's database files into a server's empty database; the station then uses the server.
int copyToServer(const QCommandLineParser &parser)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString error;
    const auto server = serverFromOptions(parser, &error);
    if (!server) {
        err << error << '\n';
        return 2;
    }
    const QString business = AppPaths::businessDatabase();
    const QString indicators = AppPaths::indicatorsDatabase();
    // Both files must exist: copyFiles takes the business and indicators databases together.
    if (!QFileInfo::exists(business) || !QFileInfo::exists(indicators)) {
        err << "No databases to copy in " << AppPaths::dataFolder() << '\n';
        return 1;
    }
    // The station's key is required, because the copy cannot check the sealed weighing log without
    // it.
    const Result<QByteArray> key = Seal::loadKey(Seal::keyFile());
    if (!key) {
        err << "The weighing log cannot be checked without this station's seal key: " << key.failure().text << '\n';
        return 1;
    }
    err << "Copying " << AppPaths::dataFolder() << " to " << server->name << "..." << Qt::endl;
    // On a failure nothing is written to the settings, so the station keeps using its files.
    if (const Result<void> copied = ServerBackup::copyFiles(business, indicators, *server, *key); !copied) {
        err << "Not copied: " << copied.failure().text << '\n';
        return 1;
    }
    // The engine last: until it is written the station keeps to its files.
    Settings::databaseHost.setValue(server->host);
    Settings::databasePort.setValue(server->port);
    Settings::databaseName.setValue(server->name);
    Settings::databaseUser.setValue(server->user);
    Settings::databaseSslMode.setValue(server->sslMode);
    Settings::databasePasswordFile.setValue(server->passwordFile);
    Settings::databaseDriver.setValue(u"QPSQL"_s);
    out << "Copied and checked; this station now uses the database " << server->name
        << " on the server. Other stations need seal.key from " << AppPaths::dataFolder() << ".\n";
    return 0;
}

// The database administrator makes the server the sealing authority of its database.
int setupServer(const QCommandLineParser &parser)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString error;
    const auto server = serverFromOptions(parser, &error);
    if (!server) {
        err << error << '\n';
        return 2;
    }
    // Each option overrides its default role. The name is validated whether or not the option was
    // given, so the defaults are checked too.
    ServerSetup::Roles roles;
    for (const auto &[option, role] : {std::pair{u"owner-role"_s, &roles.owner}, std::pair{u"station-role"_s, &roles.station},
                                       std::pair{u"maintenance-role"_s, &roles.maintenance}}) {
        if (parser.isSet(option))
            *role = parser.value(option);
        if (const QString refused = ServerSetup::roleNameError(*role); !refused.isEmpty()) {
            err << "--" << option << ": " << refused << '\n';
            return 2;
        }
    }
    // Without --key, nullopt goes to ServerSetup::run.
    std::optional<QByteArray> key;
    if (parser.isSet(u"key"_s)) {
        const Result<QByteArray> read = Seal::loadKey(parser.value(u"key"_s));
        if (!read) {
            err << read.failure().text << '\n';
            return 2;
        }
        key = *read;
    }
    // A named connection keeps the superuser session apart from the station's own connections.
    const QString connection = u"wb:setup-server"_s;
    // This placeholder only exists because Result needs a value. The block below always overwrites
    // it.
    Result<ServerSetup::Done> done = Failure::io(QString());
    {
        QSqlDatabase db = Store::openNamed(Store::connectionText(*server), connection, &error);
        done = db.isOpen() ? ServerSetup::run(db, roles, key) : Result<ServerSetup::Done>(Failure::io(error));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!done) {
        err << "Not set up: " << done.failure().logText() << '\n';
        return 1;
    }
    out << "The database " << server->name << " now seals on the server. Owner: " << roles.owner
        << "; stations log in as roles granted " << roles.station << " (CREATE ROLE name LOGIN PASSWORD '...' IN ROLE "
        << roles.station << "); backups and restores: " << roles.maintenance << ".\n";
    // keyImported is reported so the operator knows every station's copy of seal.key can go.
    if (done->keyImported)
        out << "The key was imported: delete seal.key from the Data folder of every station of this database.\n";
    return 0;
}

// Compares whole arguments after the program name, so a "--name=value" form does not match.
bool hasArgument(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

// What runs without a display.
bool wantsConsole(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        // 11 is the length of "--set-port=", so the joined form also counts as a console run.
        if (std::strncmp(argv[i], "--set-port=", 11) == 0)
            return true;
        // --report is not listed because main checks it before this. The help and version options
        // are listed so they print without a display.
        for (const char *name : {"--init", "--verify", "--copy-to-server", "--setup-server", "--version", "-v", "--help", "-h", "-?", "--help-all",
                                 "--set-port"}) {
            if (std::strcmp(argv[i], name) == 0)
                return true;
        }
    }
    return false;
}

void setUp(QCoreApplication &app, QCommandLineParser &parser)
{
    // The name must be set before process(), which prints it for --version and --help.
    app.setApplicationName(u"Weighbridge"_s);
    // Hashing the executable reads all of it: only when the version is asked for.
    const QStringList arguments = app.arguments();
    // The raw arguments are read here because process() handles --version by printing the version
    // and exiting, so the hash has to be in place before that call.
    const bool versionAsked = arguments.contains(u"--version"_s) || arguments.contains(u"-v"_s);
    app.setApplicationVersion(versionAsked ? u"%1 (%2)"_s.arg(Identity::version(), Identity::executableHash())
                                           : Identity::version());
    describe(parser);
    // process() exits on --help, on --version and on an unknown or malformed option, so nothing
    // below runs in those cases.
    parser.process(app);
    const QString applicationFolder = QCoreApplication::applicationDirPath();
    // The home folder has to be resolved before any path below is used, including the data folder,
    // the log and the databases.
    AppPaths::setHome(AppPaths::resolveHome(app.arguments(), applicationFolder));
    FileRights::setSharedGroup(AppPaths::sharedGroup(AppPaths::home()));
    // A check reads the folder as it stands: it makes nothing, not even a log.
    if (!parser.isSet(u"verify"_s)) {
        Result<void> logged = AppPaths::makeDataFolder();
        // The log is installed only into a folder that exists. Either failure is a warning, and
        // the run goes on without a log file.
        if (logged)
            logged = LogFile::install(AppPaths::dataFolder() + u"/weighbridge.log"_s);
        if (!logged)
            qWarning("%s", qPrintable(logged.failure().text));
        AppPaths::provideResources(applicationFolder);
    }
    int stationPort = 0;
    // For example, "1:/dev/ttyUSB0" has its colon at 1, giving number 1 and device "/dev/ttyUSB0".
    // ":x", "0:x", "256:x" and "1:" all exit with status 2.
    for (const QString &mapping : parser.values(u"set-port"_s)) {
        const qsizetype colon = mapping.indexOf(u':');
        bool ok = false;
        const int number = colon > 0 ? mapping.left(colon).toInt(&ok) : 0;
        if (!ok || number < 1 || number > 255 || colon + 1 >= mapping.size()) {
            QTextStream(stderr) << "--set-port takes N:DEVICE, e.g. 1:/dev/ttyUSB0\n";
            std::exit(2);
        }
        // Each number keeps its own device setting, so several mappings can be stored in one run.
        SerialSettings::portSetting(number).setValue(mapping.mid(colon + 1));
        QTextStream(stdout) << "Port " << number << ": " << mapping.mid(colon + 1) << '\n';
        stationPort = number;
    }
    // The last port named is the one this station reads.
    if (stationPort) {
        // The databases are prepared first so that the station's row can be written even on a
        // fresh folder.
        Result<void> stored = Startup::prepareDatabases();
        if (stored)
            stored = StationSettings::writePort(Startup::businessConnection(), Journal::stationName(),
                                                QString::number(stationPort), Journal::programActor());
        if (!stored) {
            QTextStream(stderr) << "The station's port could not be stored: " << stored.failure().text << '\n';
            std::exit(1);
        }
    }
}

Said refusedMessage(const QString &reason)
{
    return say(Texts::Main::FolderRefused, reason);
}

// Qt's own dialogs and buttons (files, printing, page set-up) in Persian.
void translateQt(QCoreApplication &app)
{
    // The translator is parented to the application, which owns and frees it.
    auto *qt = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // With this locale and prefix, Qt looks for files such as qtbase_fa_IR and then qtbase_fa in
    // Qt's translations folder.
    if (qt->load(QLocale(QLocale::Persian, QLocale::Iran), u"qtbase"_s, u"_"_s, folder))
        QCoreApplication::installTranslator(qt);
    else
        qWarning("Qt's Persian translation not found in %s", qPrintable(folder));
}

// Whether a screen can be shown at all; without, Qt would abort on the first screen.
bool hasDisplay(int argc, char **argv)
{
    // QT_QPA_PLATFORM counts because it can name a platform that needs no display, such as
    // offscreen.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return hasArgument(argc, argv, "-platform");
}

// Without a display, the options are read before any application object is made:
// a bad one is a usage error, and good ones that need screens say so.
int withoutDisplay(int argc, char **argv)
{
    // The arguments are copied by hand because no application object exists to supply them.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    describe(parser);
    QTextStream err(stderr);
    // parse(), unlike process(), neither exits nor needs an application. Both outcomes end with
    // status 1.
    if (!parser.parse(arguments)) {
        err << "weighbridge: " << parser.errorText() << "\nweighbridge --help lists the options.\n";
        return 1;
    }
    err << "weighbridge: no display to show the screens on (DISPLAY is not set). Without one the program runs "
           "--init, --verify, --report, --set-port, --copy-to-server and --setup-server; weighbridge --help lists them.\n";
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before any application or parser exists, so every later number uses Latin digits.
    AppLocale::useLatinDigits();
    // The report check comes first, so --report wins even alongside a console option.
    if (hasArgument(argc, argv, "--report")) {
        // The engine lays out text with fonts, which need a GUI application, but no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QCommandLineParser parser;
        setUp(app, parser);
        return report(parser);
    }
    if (wantsConsole(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        setUp(app, parser);
        // --verify and --setup-server run without the instance lock: the first only reads, and the
        // second works on the server, not the folder.
        if (parser.isSet(u"verify"_s))
            return verify(parser);
        if (parser.isSet(u"setup-server"_s))
            return setupServer(parser);
        // What is left here is a run that only named ports, which setUp has already stored.
        if (!parser.isSet(u"init"_s) && !parser.isSet(u"copy-to-server"_s))
            return 0; // ports named
        // The lock is taken only for --init and --copy-to-server, because both write to this
        // folder's databases or settings.
        const auto claim = Instance::claim(AppPaths::home());
        if (!claim) {
            QTextStream(stderr) << claim.failure().text << '\n';
            return 1;
        }
        if (*claim == Instance::Claim::Held) {
            QTextStream(stderr) << Instance::runningText(AppPaths::home()) << '\n';
            return 3;
        }
        if (parser.isSet(u"copy-to-server"_s))
            return copyToServer(parser);
        return initialise(parser);
    }

    if (!hasDisplay(argc, argv))
        return withoutDisplay(argc, argv);
    QApplication app(argc, argv);
    // Right-to-left layout follows from the Persian locale.
    app.setLayoutDirection(QLocale(QLocale::Persian, QLocale::Iran).textDirection());
    AppLocale::useShamsiFileDates();
    // The screens in the Persian type of the printouts where it is installed.
    QApplication::setFont(PersianFont::forScreens(QApplication::font()));
    QCommandLineParser parser;
    setUp(app, parser);
    translateQt(app);
    // Any result other than Claimed stops the run. claim.ok() tells apart "held by another
    // program" from "could not be claimed", and the two exit with 3 and 1.
    if (const auto claim = Instance::claim(AppPaths::home()); !claim || *claim != Instance::Claim::Claimed) {
        const bool held = claim.ok();
        const QString running = held ? u"%1: held by another program"_s.arg(Instance::lockPath(AppPaths::home()))
                                     : claim.failure().text;
        qWarning("%s", qPrintable(running));
        Messages::show(nullptr, Texts::Main::Error, held ? Said(Instance::runningText(AppPaths::home())) : refusedMessage(running),
                       Messages::Icon::Critical);
        return held ? 3 : 1;
    }

    // A refused permission is said as such; another failure is reported by the
    // login screen's own load.
    const auto prepared = Startup::prepareDatabases();
    // Only a permission error is shown here. Any other preparation failure falls through to the
    // login screen, which reports it when it loads.
    if (!prepared && prepared.failure().text.startsWith(u"Permission denied"_s)) {
        qWarning("%s", qPrintable(prepared.failure().text));
        Messages::show(nullptr, Texts::Main::Error, refusedMessage(prepared.failure().text), Messages::Icon::Critical);
        return 1;
    }
    // The first-administrator dialog appears only when preparation succeeded and the user query
    // reported no users. A failed query skips the dialog.
    if (prepared) {
        const auto any = UserAccounts::anyUser(Startup::businessConnection());
        if (any && !*any) {
            FirstAdminDialog first(Startup::businessConnection());
            // Cancelling the dialog ends the program with status 0.
            if (first.exec() != QDialog::Accepted)
                return 0;
        }
    }

    // The one station of the run: every screen gets it from here and it outlives them.
    const std::unique_ptr<Station> station = Station::fromSettings();
    // FrmLogin borrows the station by reference. The station is destroyed only after app.exec()
    // returns.
    FrmLogin login(*station, FrmLogin::Mode::Start);
    login.show();
    return app.exec();
}
