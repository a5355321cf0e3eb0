#include "screens/admin/databasetab.h"

#include "core/store/dialect.h"
#include "core/texts/admin.h"
#include "core/store/connection.h"
#include "core/store/verify.h"
#include "screens/admin/settingtab.h"
#include "screens/widgets/longjob.h"
#include "screens/widgets/messages.h"
#include "screens/widgets/namedwidgets.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The text, and below it the engine's own words where there are any.
Said withDetail(const Said &text, const QString &detail)
{
    return detail.isEmpty() ? text : Said(text.id, text.words + u"\n\n"_s + detail);
}

// What the check of an offered backup's log found, for the administrator to weigh.
Said findingsQuestion(const Verify::Report &report)
{
    constexpr qsizetype listed = 20;
    QString text = Texts::Admin::FindingsHeader.str() + report.summary() + u'\n';
    for (qsizetype i = 0; i < std::min(listed, report.findings.size()); ++i)
        text += u"\n- "_s + report.findings.at(i).text;
    if (report.findingCount > listed)
        text += u'\n' + say(Texts::Admin::FindingsMore, report.findingCount - listed).words;
    return Said(Texts::Admin::FindingsQuestion.id, text + Texts::Admin::FindingsQuestion.str());
}

} // namespace

DatabaseTab::DatabaseTab(Station &station, const User &user, const BackupFiles::Chooser &chooseFile, QWidget *parent)
    : QWidget(parent), m_station(station), m_user(user), m_chooseFile(chooseFile)
{
    Cmd_RunBackup = namedButton(this, "Cmd_RunBackup", Texts::Admin::RunBackup.str(), SettingTab::buttonSize);
    Cmd_RunRestore = namedButton(this, "Cmd_RunRestore", Texts::Admin::RunRestore.str(), SettingTab::buttonSize);
    for (QPushButton *button : {Cmd_RunBackup, Cmd_RunRestore})
        button->setMinimumSize(260, 44);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    for (QPushButton *button : {Cmd_RunBackup, Cmd_RunRestore}) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
    }
    PBar = new QProgressBar(this);
    PBar->setObjectName(u"PBar"_s);
    PBar->setRange(0, 1000);
    PBar->hide();
    layout->addWidget(PBar);
    layout->addStretch(1);

    connect(Cmd_RunBackup, &QPushButton::clicked, this, &DatabaseTab::runBackup);
    connect(Cmd_RunRestore, &QPushButton::clicked, this, &DatabaseTab::runRestore);
}

void DatabaseTab::runBackup()
{
    const QString target = m_chooseFile(window(), BackupFiles::Choice::SaveBackup);
    if (target.isEmpty())
        return;
    if (QFileInfo::exists(target)) {
        Messages::show(this, Texts::Admin::Warning, Texts::Admin::SameName, Messages::Icon::Critical);
        return;
    }
    Result<void> saved;
    const QString connectionText = m_station.DbConnectionString;
    runFileJob(Texts::Admin::RunBackup.str(), [&](const DatabaseFile::Progress &progress) {
        saved = DatabaseFile::backup(connectionText, target, progress);
    });
    if (!saved) {
        // Stopped by the user: no file was left and nothing more is said.
        if (saved.failure().kind == Failure::Kind::Cancelled)
            return;
        const QString &error = saved.failure().text;
        qWarning("Backup: %s", qPrintable(error));
        if (QFileInfo::exists(target))
            Messages::show(this, Texts::Admin::Warning, Texts::Admin::SameName, Messages::Icon::Critical);
        else
            Messages::show(this, Texts::Admin::Error, withDetail(Texts::Admin::BackupFailed, error),
                           Messages::Icon::Critical);
        return;
    }
    // The path reads left to right inside the Persian sentence.
    Messages::show(this, Texts::Admin::Notice, say(Texts::Admin::BackupSaved, QChar(0x202A) + target + QChar(0x202C)),
                   Messages::Icon::Information);
    Q_EMIT closeScreen(true);
}

void DatabaseTab::runFileJob(const QString &text, const std::function<void(const DatabaseFile::Progress &)> &work)
{
    PBar->setValue(0);
    PBar->show();
    const QPointer<QProgressBar> bar = PBar;
    LongJob::run(window(), text, [&](const LongJob::Progress &progress) {
        work([&](int done, int total) {
            SettingTab::showProgress(bar, done, total);
            return progress(done, total);
        });
    });
    PBar->hide();
}

// Asks again when the backup predates the log or its log does not check out, and says where the replaced
// data were kept: one path through the questions, kept whole.
void DatabaseTab::runRestore()
{
    if (m_user.CanEditRecords == 0) {
        Messages::show(this, Texts::Admin::Notice,
                       Texts::Admin::NoRestoreRight,
                       Messages::Icon::Information);
        return;
    }
    const QString source = m_chooseFile(window(), BackupFiles::Choice::OpenBackup);
    if (source.isEmpty())
        return;
    if (Messages::show(this, Texts::Admin::Caution,
                       Texts::Admin::RestoreQuestion,
                       Messages::Icon::Exclamation, Messages::Buttons::YesNo, Messages::Answer::No)
        != Messages::Answer::Yes) {
        Q_EMIT closeScreen(false);
        return;
    }
    const QString connectionText = m_station.DbConnectionString;
    const Journal::Actor actor = m_station.actor(m_user);
    const auto restore = [&](DatabaseFile::Findings findings) {
        DatabaseFile::Restored restored;
        runFileJob(Texts::Admin::RunRestore.str(), [&](const DatabaseFile::Progress &progress) {
            restored = DatabaseFile::restore(connectionText, source, Schema::Kind::Business, findings, actor, progress);
        });
        return restored;
    };
    const auto stopped = [](const DatabaseFile::Restored &r) {
        return !r.outcome && r.outcome.failure().kind == Failure::Kind::Cancelled;
    };
    DatabaseFile::Restored restored = restore(DatabaseFile::Findings::Refuse);
    // Stopped by the user before the copy went in: the live data is as it was.
    if (stopped(restored))
        return;
    // A file from before the log would restart it clean: only an administrator
    // told so may put it in place.
    if (restored.unlogged) {
        qWarning("Restore: %s", qPrintable(restored.outcome.failure().text));
        if (!m_user.IsAdmin) {
            Messages::show(this, Texts::Admin::Notice, Texts::Admin::UnloggedRestoreAdminOnly,
                           Messages::Icon::Information);
            return;
        }
        if (Messages::show(this, Texts::Admin::Caution, Texts::Admin::UnloggedRestoreQuestion,
                           Messages::Icon::Exclamation, Messages::Buttons::YesNo, Messages::Answer::No)
            != Messages::Answer::Yes)
            return;
        restored = restore(DatabaseFile::Findings::Confirmed);
        if (stopped(restored))
            return;
    }
    if (restored.refused) {
        qWarning("Restore: %s", qPrintable(restored.outcome.failure().text));
        if (Messages::show(this, Texts::Admin::Caution, findingsQuestion(restored.check), Messages::Icon::Exclamation,
                           Messages::Buttons::YesNo, Messages::Answer::No)
            != Messages::Answer::Yes)
            return;
        restored = restore(DatabaseFile::Findings::Confirmed);
        if (stopped(restored))
            return;
    }
    const QString &kept = restored.keptCopy;
    if (!restored.outcome) {
        const QString &error = restored.outcome.failure().text;
        qWarning("Restore: %s", qPrintable(error));
        // The rows read before were kept while the file was being replaced.
        Q_EMIT rowsToRefresh();
        const QString more = kept.isEmpty() ? Texts::Admin::RestoreNothingChanged.str()
                                            : Texts::Admin::RestoreKeptCopy.str() + kept;
        Messages::show(this, Texts::Admin::Error, withDetail(SettingTab::followedBy(Texts::Admin::RestoreFailed, more), error),
                       Messages::Icon::Critical);
        return;
    }
    // The accounts, permissions and settings now come from the restored file: the
    // user in this session may not exist there any more, so the program starts over.
    // On a server the replaced data stay as a database of their own until an administrator drops it.
    const Text &keptWhere = Store::Dialect::of(connectionText).backup() == Store::Dialect::Backup::ServerTools
        ? Texts::Admin::RestoredOnServer
        : Texts::Admin::RestoredToFile;
    Messages::show(this, Texts::Admin::Notice,
                   SettingTab::followedBy(keptWhere, kept + Texts::Admin::RestartNeeded.str()),
                   Messages::Icon::Information);
    Program::endNow();
    Q_EMIT closeScreen(true);
}
