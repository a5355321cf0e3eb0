/*
 * Loads and saves a station's port, line and indicator settings. The columns table maps each
 * column name to either a text member or a variant member of Values, and fromRow and write both
 * walk it, so loading and saving touch the same columns. load and write each start by finding the
 * station's row key by name. When that key is 0, load falls back to the shared tblseting row,
 * while write adds a new tblStation row.
 */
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
    // The column's name, spelled the same in tblStation and tblseting.
    const char16_t *column;
    // Each entry sets exactly one of text and number; text columns are read with row.text, the
    // rest stay QVariant so a null column stays null.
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
Result<qint64> rowKey(const QString &connection, const QString &station)
{
    // Store::database fills error when the connection cannot be opened, and that text becomes the
    // failure.
    QString error;
    QSqlDatabase db = Store::database(connection, &error);
    if (!db.isOpen())
        return Failure::io(error);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(u"SELECT id FROM tblStation WHERE Station = ?"_s);
    query.addBindValue(station);
    if (!query.exec())
        return Failure::io(query.lastError().text());
    // No matching station gives 0, which callers treat as having no own row; if several rows share
    // the name, only the first returned is used.
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Says which row failed and why.
Failure rowFailed(const RecordSet &row, const QString &otherwise = {})
{
    const QString error = row.errorString();
    // The record set's own error wins; otherwise is used only when that error is empty.
    return Failure::io(error.isEmpty() ? otherwise : error);
}

} // namespace

Values fromRow(const RecordSet &row)
{
    Values values;
    for (const auto &c : columns) {
        // The entry's non-null member pointer decides whether the column is read as text or as a
        // raw value.
        if (c.text)
            values.*c.text = row.text(c.column);
        else
            values.*c.number = row.value(c.column);
    }
    return values;
}

Result<Loaded> load(const QString &connection, const QString &station)
{
    const auto key = rowKey(connection, station);
    if (!key)
        return key.failure();
    RecordSet row;
    // A station with its own row reads it by key; one without reads the shared tblseting row
    // instead.
    const bool opened = *key ? row.open(connection, SqlText("select * from tblStation where id=", *key))
                             : row.open(connection, SqlText("select * from tblseting"));
    if (!opened)
        return rowFailed(row);
    // With a key, an empty result means the row vanished between rowKey and this select, which is
    // reported as Changed; without a key, the shared settings row itself is missing.
    if (!row.hasCurrent()) {
        if (*key)
            return Failure::changed(u"The station's row is gone"_s);
        return Failure::io(u"The settings row is missing"_s);
    }
    // own tells the caller whether the values came from the station's own row.
    return Loaded{fromRow(row), *key != 0};
}

Result<void> write(const QString &connection, const QString &station, const Values &values,
                   const Journal::Actor &actor)
{
    // A blank name is refused before any query is run.
    if (station.trimmed().isEmpty())
        return Failure::refused(u"The station has no name"_s);
    const auto key = rowKey(connection, station);
    if (!key)
        return key.failure();
    RecordSet row;
    row.setActor(actor);
    // With key 0 the select is opened on id 0, and the new row is then added through it.
    if (!row.open(connection, SqlText("select * from tblStation where id=", *key)))
        return rowFailed(row);
    if (!*key) {
        row.addNew();
        // The name is written first so the new row carries the name that later rowKey lookups
        // match on.
        if (!row.setValue(u"Station", station)) {
            row.cancelUpdate();
            return rowFailed(row);
        }
    } else if (!row.hasCurrent()) {
        // rowKey found the row, but it was gone before this select read it.
        return Failure::changed(u"The station's row is gone"_s);
    }
    for (const auto &c : columns) {
        // Text members are wrapped as QVariant strings; number members are written as stored, null
        // included.
        const QVariant value = c.text ? QVariant(values.*c.text) : values.*c.number;
        if (!row.setValue(c.column, value)) {
            // cancelUpdate discards the partly filled row so no half-written change stays pending
            // in the record set.
            row.cancelUpdate();
            return rowFailed(row);
        }
    }
    if (!row.update()) {
        // The failure is built before cancelUpdate runs, so it holds the update's error text.
        const Failure failed = rowFailed(row, u"The station's row could not be written"_s);
        row.cancelUpdate();
        return failed;
    }
    return {};
}

Result<void> writePort(const QString &connection, const QString &station, const QString &port,
                       const Journal::Actor &actor)
{
    // Loading first means a station without its own row gets one holding the shared values plus
    // the new port.
    auto loaded = load(connection, station);
    if (!loaded)
        return loaded.failure();
    loaded->values.port = port;
    return write(connection, station, loaded->values, actor);
}

} // namespace StationSettings
