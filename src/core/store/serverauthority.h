#pragma once

#include "core/store/sealauthority.h"

// The server as the sealing authority of a database that several stations share:
// functions the stations may only call hold the key, add each sealed row and keep
// each book's head (see core/store/serversetup.h for how a server is set up).
namespace Seal {

// The server's authority for this connection when its database seals on the
// server; nullptr otherwise. Asked of the server once per connection.
Authority *serverAuthority(QSqlDatabase &db);

// Whether a database seals on the server, asked now.
[[nodiscard]] Result<bool> sealsOnServer(QSqlDatabase &db);

class ServerAuthority : public Authority
{
public:
    Kind kind() const override { return Kind::Server; }
    Result<Head> append(QSqlDatabase &db, Book book, const QStringList &names, const QVariantList &values) override;
    Result<std::optional<Anchor>> anchor(QSqlDatabase &db, Book book) override;
    Result<QList<qint64>> failing(QSqlDatabase &db, Book book, const QList<Row> &rows) override;
    Result<void> ready(QSqlDatabase &db) override;
};

} // namespace Seal
