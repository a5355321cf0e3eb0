/*
 * A process-wide State, guarded by its mutex, holds the log path, size limit, open file and the
 * handler installed before. install fills it and puts handle in front of Qt's message handling;
 * uninstall restores the previous handler. handle appends warnings and worse to the file, rotating
 * when a line would pass the limit, then passes every message on to the previous handler or to
 * stderr.
 */
#include "core/base/logfile.h"

#include "core/base/filerights.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace LogFile {
namespace {

struct State
{
    QMutex mutex;
    QString path;
    qint64 maxBytes = 0;
    int kept = 0;
    std::unique_ptr<QFile> file;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

State &state()
{
    static State s;
    return s;
}

const char *levelOf(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    case QtInfoMsg:
        return "info";
    case QtDebugMsg:
        return "debug";
    }
    return "?";
}

bool openFile(State &s)
{
    s.file = std::make_unique<QFile>(s.path);
    // Owner only (and a sharing group): a message may name a customer or a file of the office.
    const bool made = !s.file->exists();
    if (!s.file->open(QIODevice::WriteOnly | QIODevice::Append, FileRights::filePermissions()))
        return false;
    // Only a file this call created gets apply, and its failure is ignored so logging goes on.
    if (made && !FileRights::sharedGroup().isEmpty())
        (void)FileRights::apply(s.path, false); // a log not shared still logs this account's run
    return true;
}

void rotate(State &s)
{
    s.file.reset();
    // Example with kept 3: path.3 is deleted, path.2 becomes path.3, path.1 becomes path.2, then
    // path becomes path.1 and a fresh file is opened.
    QFile::remove(u"%1.%2"_s.arg(s.path).arg(s.kept));
    for (int n = s.kept - 1; n >= 1; --n)
        QFile::rename(u"%1.%2"_s.arg(s.path).arg(n), u"%1.%2"_s.arg(s.path).arg(n + 1));
    if (s.kept > 0)
        QFile::rename(s.path, s.path + u".1"_s);
    else
        QFile::remove(s.path);
    openFile(s);
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    State &s = state();
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        QMutexLocker lock(&s.mutex);
        // A failed open or rotate leaves no open file; lines are then only passed on, never
        // written.
        if (s.file && s.file->isOpen()) {
            const QByteArray line = (QDateTime::currentDateTime().toString(Qt::ISODate) + u' '
                                     + QLatin1StringView(levelOf(type)) + u": "_s + message + u'\n')
                                        .toUtf8();
            if (s.file->size() + line.size() > s.maxBytes)
                rotate(s);
            // Checked again because rotate reopens the file, and that open may fail.
            if (s.file && s.file->isOpen()) {
                s.file->write(line);
                s.file->flush();
            }
        }
    }
    if (s.previous)
        s.previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

Result<void> install(const QString &path, qint64 maxBytes, int kept)
{
    State &s = state();
    Result<void> opened;
    {
        QMutexLocker lock(&s.mutex);
        s.path = path;
        s.maxBytes = maxBytes;
        s.kept = kept;
        if (!openFile(s))
            opened = Failure::io(u"Cannot write %1: %2"_s.arg(path, s.file->errorString()));
        // A second install only points the state at the new file. The handler is installed once,
        // so handle never becomes its own previous handler.
        if (s.installed)
            return opened;
        s.installed = true;
    }
    s.previous = qInstallMessageHandler(handle);
    return opened;
}

void uninstall()
{
    State &s = state();
    if (!s.installed)
        return;
    qInstallMessageHandler(s.previous);
    QMutexLocker lock(&s.mutex);
    s.installed = false;
    s.previous = nullptr;
    s.file.reset();
    s.path.clear();
}

QString path()
{
    QMutexLocker lock(&state().mutex);
    return state().path;
}

} // namespace LogFile
