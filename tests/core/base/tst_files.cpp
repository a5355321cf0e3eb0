#include "core/base/filerights.h"
#include "core/base/instancelock.h"
#include "core/base/partfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TstFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void partFileReplacesTheTargetOnlyWhenCommitted()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"report.pdf"_s);
        QVERIFY(put(target, "old"));
        {
            PartFile dropped(target);
            QVERIFY(dropped.open().ok());
            QVERIFY(put(dropped.fileName(), "half"));
        }
        QCOMPARE(contentsOf(target), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"report.pdf"_s});

        PartFile part(target);
        QVERIFY(part.open().ok());
        QVERIFY(put(part.fileName(), "new"));
        QVERIFY(part.commit().ok());
        QCOMPARE(contentsOf(target), QByteArray("new"));
    }

    void partFileFailuresNameTheTarget_data()
    {
        QTest::addColumn<bool>("atOpen");
        QTest::newRow("no folder") << true;
        QTest::newRow("a folder in the way") << false;
    }

    void partFileFailuresNameTheTarget()
    {
        QFETCH(bool, atOpen);
        QTemporaryDir dir;
        const QString target = atOpen ? dir.filePath(u"gone/report.pdf"_s) : dir.filePath(u"report.pdf"_s);
        if (!atOpen)
            QVERIFY(QDir(dir.path()).mkpath(u"report.pdf/inside"_s));
        PartFile part(target);
        const auto opened = part.open();
        QCOMPARE(opened.ok(), !atOpen);
        const Result<void> failed = atOpen ? opened : part.commit();
        QVERIFY(!failed);
        QCOMPARE(failed.failure().kind, Failure::Kind::Io);
        QVERIFY2(failed.failure().text.startsWith(u"Cannot write "_s + target + u": "_s),
                 qPrintable(failed.failure().text));
        if (!atOpen)
            QVERIFY(QFileInfo(target + u"/inside"_s).isDir());
    }

    void rightsOfAMissingPathFailAsIo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"missing"_s);
        const auto applied = FileRights::apply(path, false);
        QVERIFY(!applied);
        QCOMPARE(applied.failure().kind, Failure::Kind::Io);
        QVERIFY2(applied.failure().text.endsWith(u": "_s + path), qPrintable(applied.failure().text));
    }

    // Held by another is not the system refusing: the program says which it is.
    void lockFailuresSayWhy()
    {
        QTemporaryDir dir;
        const QString path = Instance::lockPath(dir.path());
        FileLock first;
        QVERIFY(first.tryLock(path).ok());
        FileLock second;
        const auto held = second.tryLock(path);
        QVERIFY(!held);
        QCOMPARE(held.failure().kind, Failure::Kind::Cancelled);
        QVERIFY2(held.failure().text.contains(path), qPrintable(held.failure().text));
        QVERIFY(!second.isLocked());

        const auto claimed = Instance::claim(dir.path());
        QVERIFY(claimed);
        QCOMPARE(*claimed, Instance::Claim::Held);
        first.unlock();
        QVERIFY(second.tryLock(path).ok());
        second.unlock();
        const auto free = Instance::claim(dir.path());
        QVERIFY(free);
        QCOMPARE(*free, Instance::Claim::Claimed);

        // A folder that is not there is no other program running on it.
        const QString gone = dir.filePath(u"gone"_s);
        const auto missing = Instance::claim(gone);
        QVERIFY(!missing);
        QCOMPARE(missing.failure().kind, Failure::Kind::Io);
        QVERIFY2(missing.failure().text.contains(Instance::lockPath(gone)), qPrintable(missing.failure().text));
    }

    void aLockFileThisAccountMayNotOpenIsRefused()
    {
        if (::geteuid() == 0)
            QSKIP("the system refuses root nothing");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"locked"_s);
        QVERIFY(put(path, {}));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        FileLock lock;
        const auto taken = lock.tryLock(path);
        QVERIFY(!taken);
        QCOMPARE(taken.failure().kind, Failure::Kind::Refused);
        QVERIFY2(taken.failure().text.endsWith(u": "_s + path), qPrintable(taken.failure().text));
    }
};

QTEST_GUILESS_MAIN(TstFiles)
#include "tst_files.moc"
