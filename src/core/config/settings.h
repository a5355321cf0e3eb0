#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// Program settings kept in weighbridge.ini in the program folder, each declared
// with its key and default where it is used.
namespace Settings {

QVariant read(const QString &key, const QVariant &defaultValue);
void write(const QString &key, const QVariant &value);

} // namespace Settings

template<typename T>
class Setting
{
public:
    Setting(const char *key, T defaultValue) : m_key(QString::fromLatin1(key)), m_default(std::move(defaultValue)) {}

    T value() const { return Settings::read(m_key, QVariant::fromValue(m_default)).template value<T>(); }
    void setValue(const T &value) const { Settings::write(m_key, QVariant::fromValue(value)); }
    const QString &key() const { return m_key; }

private:
    QString m_key;
    T m_default;
};

namespace Settings {

// The database engine (a Qt SQL driver) and the password it is opened with.
extern const Setting<QString> databaseDriver;
extern const Setting<QString> databasePassword;

// With Database/Driver=QPSQL: the PostgreSQL server every station shares. The
// password is read from Database/PasswordFile, or by libpq from its own file.
extern const Setting<QString> databaseHost;
extern const Setting<int> databasePort;
extern const Setting<QString> databaseName;
extern const Setting<QString> databaseUser;
extern const Setting<QString> databaseSslMode;
extern const Setting<QString> databasePasswordFile;

} // namespace Settings
