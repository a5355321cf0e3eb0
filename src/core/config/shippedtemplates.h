#pragma once

#include <QString>
#include <QStringList>

// The report templates the program ships, copied into a data folder and brought up
// to date on an upgrade without overwriting what the office changed. Beside the
// copies, `.shipped` records (as sha256sum does) the hash of the program's file each
// copy was last compared with.
namespace ShippedTemplates {

inline constexpr const char *kRecordName = ".shipped";
// Beside the program's files: the hashes of their earlier versions, for copies made
// before `.shipped` was kept.
inline constexpr const char *kEarlierName = ".earlier";

struct Outcome
{
    QStringList copied;   // missing, copied
    QStringList replaced; // still the program's earlier file, replaced by its new one
    QStringList kept;     // changed here: kept, though the program's file is new
    QString error;        // the first copy or record that could not be written
};

// Relative paths in the outcome; `kept` and `replaced` are also written to the log.
Outcome refresh(const QString &shippedFolder, const QString &folder);

} // namespace ShippedTemplates
