#pragma once

#include "core/store/sealauthority.h"

// The server as the sealing authority of a database that several stations share.
namespace Seal {

// The server's authority for this connection when its schema seals on the server;
// nullptr otherwise.
Authority *serverAuthority(QSqlDatabase &db);

} // namespace Seal
