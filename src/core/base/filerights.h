#pragma once

#include "core/base/result.h"

#include <QFile>
#include <QString>

#include <sys/types.h>

// The rights of what the program makes in its folder: its owner's alone, or, where
// the administrator shares the folder between accounts through a group, the group's
// too (read and write; folders keep the group for what is made in them).
namespace FileRights {

// The group that shares the folder; empty for owner-only (the default).
void setSharedGroup(const QString &group);
QString sharedGroup();

mode_t fileMode();   // 0600, or 0660 with a shared group
mode_t folderMode(); // 0700, or 02770 with a shared group
QFile::Permissions filePermissions();

// Fits the rights of `path` (of this account) to the above: nothing for others,
// and with a shared group, that group with read and write (a folder: and entry,
// and its group passed on). The owner's own bits stay. A failure naming the path
// when the system refuses (Refused where it denies this account, else Io).
Result<void> apply(const QString &path, bool folder);

// "Permission denied: PATH" when this account may not read, write (and for a folder,
// enter) an existing `path`; empty when it may, or when the path does not exist.
QString accessError(const QString &path);

} // namespace FileRights
