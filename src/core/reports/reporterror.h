#pragma once

#include <QString>

namespace ReportParts {

// Sets *error (when asked for) and returns false, for a caller that returns at once.
inline bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace ReportParts
