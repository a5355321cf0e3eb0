#pragma once

#include <QString>

// The program folder holds Data/, Reports/ and Help/. It is the executable's folder
// unless --home or WEIGHBRIDGE_HOME names another one.
namespace AppPaths {

void setHome(const QString &folder);
QString home();
QString dataFolder();
QString reportsFolder();
QString helpFolder();
QString businessDatabase();   // Data/db.mdb
QString indicatorsDatabase(); // Data/Indicators.mdb
QString settingsFile();       // weighbridge.ini in the program folder

// The folder named by --home DIR (given in args), else WEIGHBRIDGE_HOME, else the program's folder.
QString resolveHome(const QStringList &arguments, const QString &applicationFolder);

// Copies Reports/ and Help/ from the program's own folder into home where they are missing.
void provideResources(const QString &applicationFolder);

} // namespace AppPaths
