#pragma once

#include "core/store/sealauthority.h"

#include <QJsonObject>

// Sealing through the sealing service: the key stays with the service's account,
// and so does the last row of each book, which the operator cannot rewind.
namespace Seal {

// The service's socket: $WEIGHBRIDGE_SEALER_SOCKET, else the system's.
QString sealerSocket();

class SealerAuthority : public Authority
{
public:
    // Each call opens its own connection, so threads share one authority freely.
    explicit SealerAuthority(QString socketPath, int timeoutMilliseconds = 2000);
    Kind kind() const override { return Kind::Sealer; }
    Result<Head> append(QSqlDatabase &db, Book book, const QStringList &names, const QVariantList &values) override;
    Result<std::optional<Anchor>> anchor(QSqlDatabase &db, Book book) override;
    Result<QList<qint64>> failing(QSqlDatabase &db, Book book, const QList<Row> &rows) override;
    Result<void> ready(QSqlDatabase &db) override;
    // After a restore of an older file: the book now ends at `head`; the service
    // keeps `note` (which rows went, when, who) beside it.
    Result<void> rebased(QSqlDatabase &db, Book book, const Head &head, const QString &note) override;

    // How the service names a database: its file's canonical path.
    [[nodiscard]] static Result<QString> databaseId(QSqlDatabase &db);

private:
    Result<QJsonObject> ask(const QJsonObject &request) const;
    Result<QJsonObject> askAbout(QSqlDatabase &db, Book book, QJsonObject request) const;

    QString m_socket;
    int m_timeout;
};

} // namespace Seal
