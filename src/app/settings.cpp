#include "app/settings.h"

#include "app/apppaths.h"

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
    QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
}

} // namespace Settings
