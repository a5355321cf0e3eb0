#pragma once

#include "core/config/apppaths.h"
#include "core/store/schema.h"
#include "core/store/seal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

// What every target shares: an application object (the SQL drivers are plugins),
// a program folder of its own, a fixed sealing key, and silence for the readers'
// warnings, which a fuzzer provokes by the thousand.
namespace Fuzz {

inline void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

inline QTemporaryDir &home()
{
    static QTemporaryDir dir;
    return dir;
}

inline void start(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    static QCoreApplication app(*argc, *argv);
    if (!home().isValid())
        std::abort();
    AppPaths::setHome(home().path());
    QDir(home().path()).mkpath(QStringLiteral("Data"));
    Seal::setInstallationKey(QByteArray(Seal::KeyBytes, 'k'));
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A live database of that kind at path, as a program folder holds one (a business
// database with its administrator).
inline void makeDatabase(const QString &path, Schema::Kind kind)
{
    const QString name = QStringLiteral("fuzz-make");
    QString error;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        if (const Result<void> made = ok ? Schema::migrate(db, kind) : Result<void>(); !made) {
            error = made.failure().text;
            ok = false;
        }
        if (ok && kind == Schema::Kind::Business) {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral(
                "INSERT INTO tblkarbar (karbarid, karbarname, password, admin) VALUES (1, 'admin', '', 1)"));
            error = query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
        std::abort();
    }
}

// The input as a file in the program folder, for the readers that take a path.
inline QString asFile(const uint8_t *data, size_t size, const QString &name)
{
    const QString path = home().path() + u'/' + name;
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes(data, size)) != qint64(size))
        std::abort();
    return path;
}

// A property the reader promised does not hold: a red run, like a crash.
inline void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "Broken: %s\n", what);
        std::abort();
    }
}

} // namespace Fuzz
