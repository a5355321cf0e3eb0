#pragma once

#include <QString>
#include <QTemporaryFile>

// A file written beside its target and moved over it only when whole: a failed or
// stopped write leaves what the target held. Dropped unless committed.
class PartFile
{
public:
    explicit PartFile(const QString &target);

    // Makes the part file; false with *error when its folder takes no new file.
    [[nodiscard]] bool open(QString *error);
    // Where the writer writes, once open.
    QString fileName() const { return m_part.fileName(); }
    // Gives the part the rights any new file gets (the part is made private) and moves
    // it over the target in one step.
    [[nodiscard]] bool commit(QString *error);

private:
    QString m_target;
    QTemporaryFile m_part;
};
