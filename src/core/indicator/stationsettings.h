#pragma once

#include "core/base/result.h"
#include "core/store/journal.h"

#include <QString>
#include <QVariant>


class RecordSet;

// A station's serial port, line settings and indicator profile. Stations sharing
// one database each keep theirs in a row of tblStation, found by the station's
// name; a station without a row uses the settings row's values (shared by all)
// until its first save adds its own. The company's details stay shared and are
// not part of these.
namespace StationSettings {

struct Values
{
    QString port; // "1".."25"
    QString baudRate;
    QString parity;
    QString dataBits;
    QString stopBits;
    QString indicatorName;
    QVariant indicatorId;
    // The chosen profile's frame values as stored; null where never set.
    QVariant startWeight;
    QVariant countNum;
    QVariant endCode;
    QVariant countByte;
    QVariant reverse;
    QVariant startCode;
    QVariant signByte;
    QVariant signMask;

    bool operator==(const Values &) const = default;
};

struct Loaded
{
    Values values;
    bool own = false; // false: the station has no row yet and reads the shared values
};

// The values of the current row of a record set on tblStation or tblseting.
Values fromRow(const RecordSet &row);

// The station's values; a failure when they cannot be read or there is neither a
// station row nor a settings row.
Result<Loaded> load(const QString &connection, const QString &station);

// Writes every value into the station's row, adding the row when it is missing,
// through the journalled store. Refused when the station has no name; Changed when
// its row went while being written.
Result<void> write(const QString &connection, const QString &station, const Values &values,
                   const Journal::Actor &actor);

// Makes `port` the station's port number and keeps its other values.
Result<void> writePort(const QString &connection, const QString &station, const QString &port,
                       const Journal::Actor &actor);

} // namespace StationSettings
