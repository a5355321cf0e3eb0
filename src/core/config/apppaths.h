#pragma once

#include "core/base/result.h"

#include <QString>

// The program folder holds Data/, Reports/ and Help/ (see resolveHome for which one it is).
namespace AppPaths {

void setHome(const QString &folder);
QString home();
QString dataFolder();
QString reportsFolder();
QString helpFolder();
QString businessDatabase();   // Data/db.mdb
QString indicatorsDatabase(); // Data/Indicators.mdb
QString settingsFile();       // weighbridge.ini in the program folder

// The folder a program folder names in the administrators' settings file (Home=…).
inline constexpr const char *kSystemSettings = "/etc/weighbridge.conf";

// The folder of the program's Reports/ and Help/: beside the executable when they are
// there (a build or a copied folder), else share/weighbridge of an installed prefix.
QString resourceFolder(const QString &applicationFolder);

// The data folder: --home DIR (given in args), else WEIGHBRIDGE_HOME, else the folder
// the administrators' settings file names, else the program's own folder when it holds
// its resources and may be written, else the user's standard data folder.
QString resolveHome(const QStringList &arguments, const QString &applicationFolder,
                    const QString &systemSettings = QString::fromLatin1(kSystemSettings));

// Copies Reports/ and Help/ from the resource folder into home where they are missing,
// and brings them up to date: every help page, and each report template the office
// has not changed.
void provideResources(const QString &applicationFolder);

// The group that shares `folder` between accounts: SharedGroup of the administrators'
// settings file, for the folder its Home names only; empty for owner-only files.
QString sharedGroup(const QString &folder, const QString &systemSettings = QString::fromLatin1(kSystemSettings));

// Makes home and its Data/ where missing, Data/ with no rights for others (see
// FileRights). Fails as Refused ("Permission denied: …") where the system denies
// it, else as Io.
Result<void> makeDataFolder();

} // namespace AppPaths
