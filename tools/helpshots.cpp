// Pictures of every screen for the help pages, drawn from a data folder with tickets:
//   helpshots --home DIR --out resources/Help/pictures
// Screens are laid out as they open for an administrator and saved as PNG; under
// Xvfb (DISPLAY=:n) they get a real screen's room.
#include "screens/admin/frmaudit.h"
#include "screens/admin/frmsetting.h"
#include "screens/admin/frmtestindicator.h"
#include "core/config/apppaths.h"
#include "screens/login/frmlogin.h"
#include "screens/widgets/messages.h"
#include "core/station/startup.h"
#include "screens/mainwindow/frmabout.h"
#include "screens/mainwindow/frmhelp.h"
#include "screens/mainwindow/frmmain.h"
#include "screens/masterdata/frmdefine.h"
#include "screens/reports/frmreports.h"
#include "core/reports/persianfont.h"
#include "core/reports/reportengine.h"
#include "screens/reports/reportviewer.h"
#include "core/store/recordset.h"
#include "core/store/sqltext.h"
#include "screens/tickets/frmnew.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QString g_out;

void settle()
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

void save(QWidget *screen, const QString &name, QSize size = {})
{
    if (size.isValid())
        screen->resize(size);
    screen->show();
    settle();
    const QString path = g_out + u'/' + name + u".png"_s;
    if (!screen->grab().save(path))
        QTextStream(stderr) << "cannot save " << path << '\n';
    else
        QTextStream(stdout) << path << '\n';
}

// Each tab of a screen's tab widget, as name-1, name-2, ...
void saveTabs(QWidget *screen, const QString &name, QSize size = {})
{
    auto *tabs = screen->findChild<QTabWidget *>();
    if (!tabs) {
        save(screen, name, size);
        return;
    }
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
            continue;
        tabs->setCurrentIndex(i);
        save(screen, u"%1-%2"_s.arg(name).arg(i + 1), size);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Off screen unless a display is named: its screen, at 1366x768 under Xvfb, gives
    // a screen's room where the off-screen one has only 800x600.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);
    QApplication::setFont(PersianFont::forScreens(QApplication::font()));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"home"_s, u"Data folder with tickets and an administrator."_s, u"DIR"_s});
    parser.addOption({u"out"_s, u"Folder of the pictures."_s, u"DIR"_s});
    parser.process(app);
    AppPaths::setHome(parser.value(u"home"_s));
    g_out = parser.value(u"out"_s);
    QDir().mkpath(g_out);
    // A message would wait for an answer nobody gives.
    Messages::setHandler([](const Messages::Message &m) {
        QTextStream(stderr) << "message: " << m.text << '\n';
        return m.buttons == Messages::Buttons::YesNo ? Messages::Answer::No : Messages::Answer::Ok;
    });

    if (const auto prepared = Startup::prepareDatabases(); !prepared) {
        QTextStream(stderr) << prepared.failure().text << '\n';
        return 1;
    }
    const std::unique_ptr<Station> station = Station::fromSettings();
    {
        FrmLogin login(*station, FrmLogin::Mode::Start);
        save(&login, u"login"_s);
    }
    RecordSet admin;
    if (!admin.open(station->DbConnectionString,
                    SqlText("select * from tblkarbar where admin <> 0 order by karbarid"))
        || !admin.hasCurrent()) {
        QTextStream(stderr) << "no administrator in " << AppPaths::home() << '\n';
        return 1;
    }
    const User user = User::fromRow(admin);

    FrmMain main(*station, user);
    saveTabs(&main, u"main"_s, {1024, 740});
    {
        FrmNew ticket(*station, user, std::nullopt, &main);
        save(&ticket, u"ticket"_s);
    }
    {
        FrmDefine define(*station, user, &main);
        saveTabs(&define, u"define"_s);
    }
    {
        FrmReports reports(*station, user, &main);
        save(&reports, u"reports"_s);
    }
    {
        FrmSetting setting(*station, user, &main);
        saveTabs(&setting, u"setting"_s);
    }
    {
        FrmTestIndicator wizard(*station, user, &main);
        saveTabs(&wizard, u"indicator"_s);
    }
    {
        FrmAudit audit(*station, user, &main);
        saveTabs(&audit, u"audit"_s, {1000, 600});
    }
    {
        FrmHelp help(&main);
        save(&help, u"help"_s);
    }
    {
        FrmAbout about(station->sealStanding().text, &main);
        save(&about, u"about"_s);
    }
    for (const auto &[file, selection, name] :
         {std::tuple{u"RptGhabz.rpt"_s, u" {QrMain.ID} = "_s, u"viewer-ticket"_s},
          std::tuple{u"RptAll.rpt"_s, QString(), u"viewer-summary"_s}}) {
        RecordSet last;
        if (!last.open(station->DbConnectionString, SqlText("select max(ID) as id from tblMain where Compelet <> 0")))
            break;
        QDialog window(&main);
        ReportViewer *viewer = ReportViewer::fill(&window, 1000);
        // A summary opened from the report screen offers its rows as a spreadsheet too.
        viewer->setCsvOffered(selection.isEmpty());
        ReportRequest request;
        request.templateFile = AppPaths::reportsFolder() + u'/' + file;
        if (!selection.isEmpty())
            request.selection = selection + last.value(u"id").toString();
        request.connectionText = station->DbConnectionString;
        if (!viewer->open(request))
            continue;
        save(&window, name, {1000, 700});
    }
    return 0;
}
