/*
 * Decides the program's home folder, derives every data path from it, and fills it with the
 * program's report templates and help pages. resolveHome picks the folder and setHome stores it in
 * one process-wide string that every path function reads. So setHome must run before any of them;
 * until then home() is empty. provideResources and makeDataFolder act on that same home, and
 * sharedGroup reads the administrators' settings file to decide whether home is shared.
 */
#include "core/config/apppaths.h"

#include "core/config/shippedtemplates.h"
#include "core/base/filerights.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace AppPaths {
namespace {

QString &homeFolder()
{
    static QString folder;
    return folder;
}

// Whether the copy holds the program's file. A copy made after the program's file
// and of its size is taken as it, so a start reads no file of either.
bool sameBytes(const QString &source, const QString &copy)
{
    const QFileInfo from(source), to(copy);
    if (from.size() != to.size())
        return false;
    if (to.lastModified() >= from.lastModified())
        return true;
    QFile one(source), other(copy);
    // If either file fails to open, the two count as different and the copy is replaced.
    return one.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly) && one.readAll() == other.readAll();
}

// Copies what is missing, and replaces what differs from the program's own (its
// help pages after an update).
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        // Subfolders of the program's tree are made in home before files are copied into them.
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The old copy is removed first, because QFile::copy does not overwrite an existing file.
        if (QFileInfo::exists(target) && !sameBytes(source, target))
            QFile::remove(target);
        if (!QFileInfo::exists(target))
            QFile::copy(source, target);
    }
}

} // namespace

void setHome(const QString &folder)
{
    homeFolder() = QDir::cleanPath(QDir(folder).absolutePath());
}

QString home()
{
    return homeFolder();
}

QString dataFolder()
{
    return home() + "/Data"_L1;
}

QString reportsFolder()
{
    return home() + "/Reports"_L1;
}

QString helpFolder()
{
    return home() + "/Help"_L1;
}

QString businessDatabase()
{
    return dataFolder() + "/db.mdb"_L1;
}

QString indicatorsDatabase()
{
    return dataFolder() + "/Indicators.mdb"_L1;
}

QString settingsFile()
{
    return home() + "/weighbridge.ini"_L1;
}

QString resourceFolder(const QString &applicationFolder)
{
    // For an executable in /usr/bin this gives /usr/share/weighbridge when that folder holds
    // Reports.
    if (QFileInfo(applicationFolder + "/Reports"_L1).isDir())
        return applicationFolder;
    const QString shared = QDir::cleanPath(applicationFolder + "/../share/weighbridge"_L1);
    return QFileInfo(shared + "/Reports"_L1).isDir() ? shared : applicationFolder;
}

QString resolveHome(const QStringList &arguments, const QString &applicationFolder, const QString &systemSettings)
{
    // The i + 1 bound ignores a trailing --home with no folder after it. The spaced form wins over
    // --home=DIR wherever both appear.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == "--home"_L1)
            return arguments.at(i + 1);
    }
    for (const QString &argument : arguments) {
        if (argument.startsWith("--home="_L1))
            return argument.mid(7);
    }
    const QString fromEnvironment = qEnvironmentVariable("WEIGHBRIDGE_HOME");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (QFileInfo::exists(systemSettings)) {
        const QString named = QSettings(systemSettings, QSettings::IniFormat).value("Home"_L1).toString();
        if (!named.isEmpty())
            return named;
    }
    const QFileInfo folder(applicationFolder);
    // The program's own folder serves only when the resources sit beside it rather than in a
    // shared prefix, and only when it can be written.
    if (resourceFolder(applicationFolder) == applicationFolder && folder.isWritable())
        return applicationFolder;
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // With no standard location, the program folder is used anyway.
    return standard.isEmpty() ? applicationFolder : standard;
}

void provideResources(const QString &applicationFolder)
{
    const QString from = resourceFolder(applicationFolder);
    // Nothing is copied when the resources already live in home itself.
    if (QDir(from) == QDir(home()))
        return;
    for (const char *folder : {"Reports", "Help"}) {
        const QString name = QString::fromLatin1(folder);
        const QString source = from + u'/' + name;
        if (!QFileInfo(source).isDir())
            continue;
        if (name == "Help"_L1) {
            copyTree(source, home() + u'/' + name);
        } else {
            // Report templates are the office's to change.
            const ShippedTemplates::Outcome outcome = ShippedTemplates::refresh(source, home() + u'/' + name);
            // A template that cannot be written is only logged, and the start goes on.
            if (!outcome.error.isEmpty())
                qWarning("%s", qPrintable(outcome.error));
        }
    }
}

QString sharedGroup(const QString &folder, const QString &systemSettings)
{
    if (!QFileInfo::exists(systemSettings))
        return {};
    const QSettings settings(systemSettings, QSettings::IniFormat);
    const QString named = settings.value("Home"_L1).toString();
    // Both paths are made absolute and cleaned, so a trailing slash or dot segment still matches;
    // any other folder gets no group.
    if (named.isEmpty() || QDir::cleanPath(QDir(named).absolutePath()) != QDir::cleanPath(QDir(folder).absolutePath()))
        return {};
    return settings.value("SharedGroup"_L1).toString().trimmed();
}

Result<void> makeDataFolder()
{
    const QString folder = dataFolder();
    if (!QDir().mkpath(home())) {
        // The rights of home's parent are checked to tell a refusal apart from any other failure.
        const QString refused = FileRights::accessError(QFileInfo(home()).absolutePath());
        if (!refused.isEmpty())
            return Failure::refused(refused);
        return Failure::io("Cannot create "_L1 + home());
    }
    if (QFileInfo(folder).isDir())
        return {};
    // Made with no rights for others from the start, then given the group's where shared.
    const QByteArray name = QFile::encodeName(folder);
    // mkdir with 0700, rather than mkpath, leaves no moment in which others may enter. EEXIST
    // means another process made the folder after the check above, and is accepted.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        if (errno == EACCES)
            return Failure::refused("Permission denied: "_L1 + home());
        return Failure::io("Cannot create "_L1 + folder);
    }
    // FileRights sets the final rights, and its result is returned.
    return FileRights::apply(folder, true);
}

} // namespace AppPaths
