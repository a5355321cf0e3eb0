#include "app/settings.h"

#include "app/apppaths.h"

#include <QFile>

namespace Settings {

const Setting<QString> databaseDriver("Database/Driver", QStringLiteral("QSQLITE"));
const Setting<QString> databasePassword("Database/Password", QStringLiteral("572093618"));

QVariant read(const QString &key, const QVariant &defaultValue)
{
    const QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

void write(const QString &key, const QVariant &value)
{
    // Made first with its owner's rights only; the settings engine's save through
    // a new file keeps the rights of the file it replaces.
    QFile file(AppPaths::settingsFile());
    if (!file.exists() && !file.open(QIODevice::NewOnly | QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner)
        && !file.exists())
        qWarning("Cannot create %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
    file.close();
    QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
}

} // namespace Settings
