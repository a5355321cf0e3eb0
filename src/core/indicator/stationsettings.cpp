#include "core/indicator/stationsettings.h"

#include "core/store/connection.h"
#include "core/store/recordset.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace StationSettings {
namespace {

// Both tables name these columns alike.
const struct
{
    const char16_t *column;
    QString Values::*text;
    QVariant Values::*number;
} columns[] = {{u"ComPort", &Values::port, nullptr},
               {u"BaudRate", &Values::baudRate, nullptr},
               {u"Parity", &Values::parity, nullptr},
               {u"Databit", &Values::dataBits, nullptr},
               {u"Stopbit", &Values::stopBits, nullptr},
               {u"WIndicatorName", &Values::indicatorName, nullptr},
               {u"WIndicatorID", nullptr, &Values::indicatorId},
               {u"SW", nullptr, &Values::startWeight},
               {u"CN", nullptr, &Values::countNum},
               {u"Sgn", nullptr, &Values::endCode},
               {u"CountByte", nullptr, &Values::countByte},
               {u"Reverse", nullptr, &Values::reverse},
               {u"StartCode", nullptr, &Values::startCode},
               {u"SignByte", nullptr, &Values::signByte},
               {u"SignMask", nullptr, &Values::signMask}};

// The key of the station's row; 0 when it has none.
std::optional<qint64> rowKey(const QString &connection, const QString &station, QString *error)
{
    QSqlDatabase db = Store::database(connection, error);
    if (!db.isOpen())
        return std::nullopt;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(u"SELECT id FROM tblStation WHERE Station = ?"_s);
    query.addBindValue(station);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    return query.next() ? query.value(0).toLongLong() : 0;
}

} // namespace

Values fromRow(const RecordSet &row)
{
    Values values;
    for (const auto &c : columns) {
        if (c.text)
            values.*c.text = row.text(c.column);
        else
            values.*c.number = row.value(c.column);
    }
    return values;
}

std::optional<Loaded> load(const QString &connection, const QString &station, QString *error)
{
    const auto key = rowKey(connection, station, error);
    if (!key)
        return std::nullopt;
    RecordSet row;
    const bool opened = *key ? row.open(connection, SqlText("select * from tblStation where id=", *key))
                             : row.open(connection, SqlText("select * from tblseting"));
    if (!opened) {
        *error = row.errorString();
        return std::nullopt;
    }
    if (!row.hasCurrent()) {
        *error = *key ? u"The station's row is gone"_s : u"The settings row is missing"_s;
        return std::nullopt;
    }
    return Loaded{fromRow(row), *key != 0};
}

QString save(const QString &connection, const QString &station, const Values &values, const Journal::Actor &actor)
{
    if (station.trimmed().isEmpty())
        return u"The station has no name"_s;
    QString error;
    const auto key = rowKey(connection, station, &error);
    if (!key)
        return error;
    RecordSet row;
    row.setActor(actor);
    if (!row.open(connection, SqlText("select * from tblStation where id=", *key)))
        return row.errorString();
    if (!*key) {
        row.addNew();
        if (!row.setValue(u"Station", station)) {
            row.cancelUpdate();
            return row.errorString();
        }
    } else if (!row.hasCurrent()) {
        return u"The station's row is gone"_s;
    }
    for (const auto &c : columns) {
        const QVariant value = c.text ? QVariant(values.*c.text) : values.*c.number;
        if (!row.setValue(c.column, value)) {
            row.cancelUpdate();
            return row.errorString();
        }
    }
    if (!row.update()) {
        const QString failed = row.errorString();
        row.cancelUpdate();
        return failed.isEmpty() ? u"The station's row could not be written"_s : failed;
    }
    return {};
}

QString savePort(const QString &connection, const QString &station, const QString &port, const Journal::Actor &actor)
{
    QString error;
    auto loaded = load(connection, station, &error);
    if (!loaded)
        return error;
    loaded->values.port = port;
    return save(connection, station, loaded->values, actor);
}

} // namespace StationSettings
