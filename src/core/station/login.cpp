/*
 * Checks a typed password against the user's row, failing when no row is current.
 */
#include "core/station/login.h"

#include "core/station/passwords.h"
#include "core/store/recordset.h"

namespace Login {

bool passwordMatches(const QString &typed, const RecordSet &userRow)
{
    return userRow.hasCurrent() && Passwords::matches(typed, userRow.text(u"password"));
}

} // namespace Login
