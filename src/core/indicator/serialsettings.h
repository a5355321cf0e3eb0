#pragma once

#include "core/base/result.h"
#include "core/config/settings.h"

#include <QSerialPort>
#include <QString>
#include <QStringView>
#include <optional>

// The port texts stored with the settings row, turned into what QSerialPort takes.
namespace SerialSettings {

struct PortTexts
{
    QString portNumber; // "1".."25"
    QString baudRate;
    QString parity;     // "n", "E", "O"
    QString dataBits;   // "8", "7", "6", "5"
    QString stopBits;   // "1", "1.5", "2"
};

struct PortConfig
{
    QString portName;
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// "Serial/Port<n>": the device behind port number n; empty means defaultDeviceName(n).
Setting<QString> portSetting(int number);
// COM<n> on Windows, /dev/ttyS<n-1> elsewhere.
QString defaultDeviceName(int number);

// The message a screen shows when a port cannot be opened, with what failed on a
// line of its own (the device tried and the system's reason) when that is known.
QString failureText(const QString &detail = {});

std::optional<QString> deviceName(QStringView portNumberText);
std::optional<qint32> baudRate(QStringView text);
std::optional<QSerialPort::Parity> parity(QStringView text);
std::optional<QSerialPort::DataBits> dataBits(QStringView text);
std::optional<QSerialPort::StopBits> stopBits(QStringView text);

// The port the texts describe; refused, naming the first text that does not map.
Result<PortConfig> toConfig(const PortTexts &texts);

// Opens the port for reading with config; on any failure the port is closed again
// and the failure's text says which device and why.
Result<void> openForReading(QSerialPort &port, const PortConfig &config);

} // namespace SerialSettings
