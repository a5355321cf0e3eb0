#include "core/base/logfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstLogFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { LogFile::uninstall(); }

    // Warnings land in the file; when a line would pass the limit the file moves to
    // .1 and so on, and the oldest beyond `kept` is dropped.
    void keepsWarningsInRotatedFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"weighbridge.log"_s);
        QVERIFY(LogFile::install(path, 300, 2).ok());
        QCOMPARE(LogFile::path(), path);
        qDebug("not kept");
        for (int i = 1; i <= 12; ++i)
            qWarning("line %02d of a warning the office should read later", i);
        qCritical("the last one");

        auto read = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        const QString now = read(path), older = read(path + u".1"_s), oldest = read(path + u".2"_s);
        QVERIFY(now.contains(u"error: the last one"_s));
        QVERIFY(!older.isEmpty() && !oldest.isEmpty());
        QVERIFY(!QFile::exists(path + u".3"_s));
        QVERIFY(!(now + older + oldest).contains(u"line 01"_s)); // dropped with the oldest file
        QVERIFY(!(now + older + oldest).contains(u"not kept"_s));
        for (const QString &text : {now, older, oldest})
            QVERIFY(text.toUtf8().size() <= 300);
        QCOMPARE(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // A log that cannot be opened says so, and the program runs on without it.
    void aMissingFolderFailsAsIo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"gone/weighbridge.log"_s);
        const auto installed = LogFile::install(path);
        LogFile::uninstall();
        QVERIFY(!installed);
        QCOMPARE(installed.failure().kind, Failure::Kind::Io);
        QVERIFY2(installed.failure().text.contains(path), qPrintable(installed.failure().text));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TstLogFile)
#include "tst_logfile.moc"
