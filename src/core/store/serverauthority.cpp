#include "core/store/serverauthority.h"

namespace Seal {

Authority *serverAuthority(QSqlDatabase &)
{
    return nullptr;
}

} // namespace Seal
