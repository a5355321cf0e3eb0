/*
 * Brings a folder of report templates up to date from the program's own copies while keeping local
 * edits. refresh hashes each shipped file and its copy, then checks the copy against the recorded
 * last shipped hash and against the list of earlier versions. Missing copies are made, copies
 * still equal to an earlier shipped file are replaced, and edited ones are kept. The record is
 * read at the start, updated for each file, and written back once, only if it changed.
 */
#include "core/config/shippedtemplates.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace ShippedTemplates {
namespace {

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The lines of a file as sha256sum writes them, as (name, hash) pairs.
QMultiMap<QString, QByteArray> readHashes(const QString &path)
{
    QMultiMap<QString, QByteArray> hashes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return hashes;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Only lines with a 64-character hash followed by two spaces count; any other line is
        // ignored.
        const qsizetype gap = line.indexOf("  ");
        if (gap == 64)
            hashes.insert(QString::fromUtf8(line.mid(gap + 2)), line.left(gap));
    }
    return hashes;
}

QMap<QString, QByteArray> readRecord(const QString &path)
{
    QMap<QString, QByteArray> record;
    // Several lines for one name fold into a single entry.
    const QMultiMap<QString, QByteArray> hashes = readHashes(path);
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

bool writeRecord(const QString &path, const QMap<QString, QByteArray> &record)
{
    // QSaveFile replaces the record only on commit, so a failed write leaves the old record in
    // place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        file.write(it.value() + "  " + it.key().toUtf8() + '\n');
    return file.commit();
}

bool copyOver(const QString &source, const QString &target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The copy is removed first because QFile::copy does not overwrite; a removal that fails
    // counts as a failed copy.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return false;
    return QFile::copy(source, target);
}

} // namespace

Outcome refresh(const QString &shippedFolder, const QString &folder)
{
    Outcome outcome;
    const QString recordPath = folder + u'/' + QString::fromLatin1(kRecordName);
    QMap<QString, QByteArray> record = readRecord(recordPath);
    const QMap<QString, QByteArray> before = record;
    // Earlier versions of the program's files, for copies made before the record was kept.
    const QMultiMap<QString, QByteArray> earlier = readHashes(shippedFolder + u'/' + QString::fromLatin1(kEarlierName));
    const auto failed = [&](const QString &path) {
        // Later failures leave the first path in place.
        if (outcome.error.isEmpty())
            outcome.error = u"Cannot write "_s + path;
    };
    QDirIterator it(shippedFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString name = QDir(shippedFolder).relativeFilePath(source);
        if (name == QString::fromLatin1(kRecordName) || name == QString::fromLatin1(kEarlierName)
            || name.endsWith(u".gitkeep"_s))
            continue;
        const QString target = folder + u'/' + name;
        const QByteArray shipped = hashOf(source);
        if (!QFileInfo::exists(target)) {
            if (!copyOver(source, target)) {
                failed(target);
                continue;
            }
            outcome.copied << name;
            record.insert(name, shipped);
            continue;
        }
        const QByteArray current = hashOf(target);
        if (current == shipped) {
            record.insert(name, shipped);
            continue;
        }
        // A recorded hash equal to the shipped one means this version was already met and the copy
        // was kept, so it is passed over without a second warning.
        if (record.value(name) == shipped)
            continue; // kept before, for this very file of the program
        // An unreadable copy hashes empty, and so does a name missing from the record. The
        // emptiness test keeps such a copy from being taken as unchanged and overwritten.
        if (!current.isEmpty() && (current == record.value(name) || earlier.contains(name, current))) {
            if (!copyOver(source, target)) {
                failed(target);
                continue;
            }
            outcome.replaced << name;
            qWarning("%s: the program's new template replaced its earlier one", qPrintable(target));
        } else {
            outcome.kept << name;
            qWarning("%s: kept as changed here; the program's new template is %s", qPrintable(target),
                     qPrintable(source));
        }
        // Kept files are recorded too, so the next start takes the skip above instead of warning
        // again.
        record.insert(name, shipped);
    }
    if (record != before && !writeRecord(recordPath, record))
        failed(recordPath);
    return outcome;
}

} // namespace ShippedTemplates
