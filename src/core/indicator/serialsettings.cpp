/*
 * Turns the port texts stored with a station into a QSerialPort configuration and opens a port
 * with it. toConfig runs each text through its own parser and stops at the first that does not
 * map. deviceName checks for a per-number device override before falling back to the platform's
 * default name. openForReading applies the line settings both before and after open(), and closes
 * the port on any failure so a caller never holds a half-configured open port.
 */
#include "core/indicator/serialsettings.h"

#include "core/texts/indicator.h"


using namespace Qt::Literals::StringLiterals;

namespace SerialSettings {

namespace {

constexpr int MaxPortNumber = 255;

// The bad text is quoted so a blank or padded value shows in the message, e.g. Unknown parity:
// "x".
Failure unknown(const char *what, const QString &text)
{
    return Failure::refused(u"Unknown %1: \"%2\""_s.arg(QLatin1StringView(what), text));
}

} // namespace

Setting<QString> portSetting(int number)
{
    // The key is built from the number, so port 3 reads Serial/Port3, with an empty default.
    return Setting<QString>(QByteArray("Serial/Port" + QByteArray::number(number)).constData(), QString());
}

QString defaultDeviceName(int number)
{
#ifdef Q_OS_WIN
    return u"COM%1"_s.arg(number);
#else
    // Port numbers start at 1 while ttyS devices start at 0, so port 1 maps to /dev/ttyS0.
    return u"/dev/ttyS%1"_s.arg(number - 1);
#endif
}

std::optional<QString> deviceName(QStringView portNumberText)
{
    bool ok = false;
    // Surrounding blanks are allowed, so " 3 " gives 3, while "3a", "0" and "256" are refused.
    const int number = portNumberText.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > MaxPortNumber)
        return std::nullopt;
    const QString configured = portSetting(number).value();
    // An empty stored value counts as unset, so clearing the setting returns to the default
    // device.
    return configured.isEmpty() ? defaultDeviceName(number) : configured;
}

std::optional<qint32> baudRate(QStringView text)
{
    bool ok = false;
    // Only a positive whole number is accepted; the rate is not checked against a list of standard
    // rates.
    const qint32 rate = text.trimmed().toInt(&ok);
    if (!ok || rate <= 0)
        return std::nullopt;
    return rate;
}

std::optional<QSerialPort::Parity> parity(QStringView text)
{
    const QStringView t = text.trimmed();
    // Letters match in either case, so "n" and "N" both mean no parity; any other text is refused.
    if (t.compare(u"n", Qt::CaseInsensitive) == 0)
        return QSerialPort::NoParity;
    if (t.compare(u"e", Qt::CaseInsensitive) == 0)
        return QSerialPort::EvenParity;
    if (t.compare(u"o", Qt::CaseInsensitive) == 0)
        return QSerialPort::OddParity;
    return std::nullopt;
}

std::optional<QSerialPort::DataBits> dataBits(QStringView text)
{
    const QStringView t = text.trimmed();
    // Compared after trimming only, so "8 " passes but "08" does not.
    if (t == u"8")
        return QSerialPort::Data8;
    if (t == u"7")
        return QSerialPort::Data7;
    // The indicator wizard offers these too, and a station may keep what it tested.
    if (t == u"6")
        return QSerialPort::Data6;
    if (t == u"5")
        return QSerialPort::Data5;
    return std::nullopt;
}

std::optional<QSerialPort::StopBits> stopBits(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t == u"1")
        return QSerialPort::OneStop;
    if (t == u"1.5")
        return QSerialPort::OneAndHalfStop;
    if (t == u"2")
        return QSerialPort::TwoStop;
    return std::nullopt;
}

Result<PortConfig> toConfig(const PortTexts &texts)
{
    // Checked in the order of the texts, so texts with a bad port and a bad rate report only the
    // port.
    const auto name = deviceName(texts.portNumber);
    if (!name)
        return unknown("port number", texts.portNumber);
    const auto rate = baudRate(texts.baudRate);
    if (!rate)
        return unknown("baud rate", texts.baudRate);
    const auto par = parity(texts.parity);
    if (!par)
        return unknown("parity", texts.parity);
    const auto data = dataBits(texts.dataBits);
    if (!data)
        return unknown("data bits", texts.dataBits);
    const auto stop = stopBits(texts.stopBits);
    if (!stop)
        return unknown("stop bits", texts.stopBits);
    return PortConfig{*name, *rate, *par, *data, *stop};
}

QString failureText(const QString &detail)
{
    const QString text = Texts::Indicator::SerialPortFailed.str();
    // With a detail, the fixed message and the detail sit on separate lines; without one, the
    // message stands alone.
    return detail.isEmpty() ? text : text + u'\n' + detail;
}

Result<void> openForReading(QSerialPort &port, const PortConfig &config)
{
    // A port left open is closed first, so the new name and settings take effect on a fresh open.
    if (port.isOpen())
        port.close();
    port.setPortName(config.portName);
#ifndef Q_OS_WIN
    // termios has one or two stop bits only, and QSerialPort takes 1.5 without a word.
    if (config.stopBits == QSerialPort::OneAndHalfStop)
        return Failure::refused(u"%1: 1.5 stop bits are not supported on this system"_s.arg(config.portName));
#endif
    // Set before open so the values open() applies are these, then again after it:
    // before open a setter only stores the value, after it a refusal is reported.
    const auto apply = [&] {
        return port.setBaudRate(config.baudRate) && port.setDataBits(config.dataBits)
            && port.setParity(config.parity) && port.setStopBits(config.stopBits)
            && port.setFlowControl(QSerialPort::NoFlowControl);
    };
    // The result is ignored here: before open a setter only stores the value, and a refusal shows
    // up in the second apply.
    apply();
    if (!port.open(QIODevice::ReadOnly))
        return Failure::io(u"%1: %2"_s.arg(config.portName, port.errorString()));
    // The first setter that refuses stops the rest; the error text is captured while the port is
    // still open, then the port is closed so the caller is not left with partial settings.
    if (!apply()) {
        const QString error = u"%1: %2"_s.arg(config.portName, port.errorString());
        port.close();
        return Failure::io(error);
    }
    return {};
}

} // namespace SerialSettings
