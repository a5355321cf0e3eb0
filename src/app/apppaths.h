#pragma once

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

// Copies Reports/ and Help/ from the resource folder into home where they are missing.
void provideResources(const QString &applicationFolder);

} // namespace AppPaths
