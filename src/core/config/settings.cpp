#include "core/config/settings.h"

#include "core/config/apppaths.h"

#include "core/base/filerights.h"
#include "core/base/instancelock.h"

#include <QFile>

namespace Settings {

const Setting<QString> databaseDriver("Database/Driver", QStringLiteral("QSQLITE"));
const Setting<QString> databasePassword("Database/Password", QStringLiteral("572093618"));
const Setting<QString> databaseHost("Database/Host", QString());
const Setting<int> databasePort("Database/Port", 5432);
const Setting<QString> databaseName("Database/Name", QStringLiteral("weighbridge"));
const Setting<QString> databaseUser("Database/User", QString());
const Setting<QString> databaseSslMode("Database/SslMode", QString());
const Setting<QString> databasePasswordFile("Database/PasswordFile", QString());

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
    if (!file.exists()) {
        if (file.open(QIODevice::NewOnly | QIODevice::WriteOnly, FileRights::filePermissions())) {
            file.close();
            if (!FileRights::sharedGroup().isEmpty()) {
                if (const auto fitted = FileRights::apply(file.fileName(), false); !fitted)
                    qWarning("%s", qPrintable(fitted.failure().text));
            }
        } else if (!file.exists()) {
            qWarning("Cannot create %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        }
    }
    // Every writer of the file holds this lock while it writes, and the system lets
    // it go when a writer crashes. So a lock file of the settings engine found while
    // holding it was left by a crash, and is removed rather than waited out (the
    // engine waits half a minute for one it cannot read).
    FileLock writing;
    if (const auto locked = writing.lock(AppPaths::settingsFile() + QStringLiteral(".writing")); !locked)
        qWarning("Settings: %s", qPrintable(locked.failure().text));
    else
        QFile::remove(AppPaths::settingsFile() + QStringLiteral(".lock"));
    QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning("Cannot write %s", qPrintable(AppPaths::settingsFile()));
}

} // namespace Settings
