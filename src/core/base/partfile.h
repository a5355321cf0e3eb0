#pragma once

#include "core/base/result.h"

#include <QString>
#include <QTemporaryFile>

// A file written beside its target and moved over it only when whole: a failed or
// stopped write leaves what the target held. Dropped unless committed.
class PartFile
{
public:
    explicit PartFile(const QString &target);

    // Makes the part file; fails when its folder takes no new file.
    Result<void> open();
    // Where the writer writes, once open.
    QString fileName() const { return m_part.fileName(); }
    // Gives the part the rights any new file gets (the part is made private) and moves
    // it over the target in one step.
    Result<void> commit();

private:
    QString m_target;
    QTemporaryFile m_part;
};
