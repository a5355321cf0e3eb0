/*
 * Carries out the indicator learning wizard's work apart from its screen. It turns the five
 * line-setting texts into a port configuration, collects a fixed-length capture of raw bytes
 * together with their decimal codes, and renders bytes for the live view. It writes captures out
 * to a file or to a record set, reads a frame rule from a profile row, runs test frames through
 * FrameReader, and appends hand-typed profiles. Both record-set writers follow one order: addNew,
 * set every column, update, then refresh.
 */
#include "core/indicator/indicatorwizard.h"

#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/recordset.h"
#include "core/base/numberfilter.h"
#include "core/base/shamsi.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace IndicatorWizard {

namespace {

// Shared by joined() and the capture codes, so capture codes begin with the separator: bytes 2 and
// 48 give " - 2 - 48".
const QString separator = u" - "_s;

std::optional<QSerialPort::Parity> parityOf(QStringView text)
{
    // The wizard's lists spell the parities out; the settings row keeps one letter.
    const QStringView t = text.trimmed();
    if (t.compare(u"Even", Qt::CaseInsensitive) == 0)
        return QSerialPort::EvenParity;
    if (t.compare(u"Odd", Qt::CaseInsensitive) == 0)
        return QSerialPort::OddParity;
    if (t.compare(u"None", Qt::CaseInsensitive) == 0)
        return QSerialPort::NoParity;
    // Any other text, such as "N", goes to the settings' own parser; its nullopt makes toConfig
    // refuse the parity.
    return SerialSettings::parity(t);
}

// Accepts any variant that converts to an integer from 0 to 255; a non-numeric value, 256 or -1
// gives nullopt, which makes ruleOf return nullopt.
std::optional<uint8_t> byteOf(const QVariant &value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < 0 || number > 255)
        return std::nullopt;
    return uint8_t(number);
}

bool isByte(const QString &text)
{
    const double value = NumberFilter::NumericValue(text);
    // Both bounds are inclusive: 0 and 255 pass, while 256 and -1 fail.
    return value >= 0 && value <= 255;
}

} // namespace

bool LineTexts::anyEmpty() const
{
    // Checks only for emptiness; whether a text names a real setting is left to toConfig.
    return port.isEmpty() || baudRate.isEmpty() || parity.isEmpty() || dataBits.isEmpty() || stopBits.isEmpty();
}

QString LineTexts::joined() const
{
    // This order is the one named by the label that outputFile writes before it,
    // ComPort-BaudRate-Parity-Databit-StopBit, so the two must change together.
    return port + separator + baudRate + separator + parity + separator + dataBits + separator + stopBits;
}

Result<SerialSettings::PortConfig> toConfig(const LineTexts &texts)
{
    // Builds the refusal from the field's English name and the box text as typed, for example
    // Unknown baud rate: "96OO".
    const auto unknown = [](const char *what, const QString &text) {
        return Failure::refused(u"Unknown %1: \"%2\""_s.arg(QLatin1StringView(what), text));
    };
    // Checked in box order and returned at the first miss, so only the first unmapped text is
    // reported even when several are wrong.
    const auto name = SerialSettings::deviceName(texts.port);
    if (!name)
        return unknown("port number", texts.port);
    const auto rate = SerialSettings::baudRate(texts.baudRate);
    if (!rate)
        return unknown("baud rate", texts.baudRate);
    const auto parity = parityOf(texts.parity);
    if (!parity)
        return unknown("parity", texts.parity);
    const auto data = SerialSettings::dataBits(texts.dataBits);
    if (!data)
        return unknown("data bits", texts.dataBits);
    const auto stop = SerialSettings::stopBits(texts.stopBits);
    if (!stop)
        return unknown("stop bits", texts.stopBits);
    return SerialSettings::PortConfig{*name, *rate, *parity, *data, *stop};
}

void Capture::clear()
{
    // Both are cleared together so the codes keep describing exactly the bytes held.
    m_bytes.clear();
    m_codes.clear();
}

bool Capture::add(char byte)
{
    // The 101st byte and any later one return false and leave the capture unchanged, so true comes
    // only from the byte that brings the count to 100.
    if (isComplete())
        return false;
    m_bytes.append(byte);
    // The uchar cast keeps high bytes positive where char is signed, so 0xFF is written as 255,
    // not -1.
    m_codes += separator + QString::number(uchar(byte));
    return isComplete();
}

QString visibleText(const QByteArray &bytes)
{
    static const char *const names[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",
                                        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    QString text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const uchar code = uchar(byte);
        // Codes 0 to 31 index the name table (13 gives <CR>), 0x7F gives <DEL>, 0x80 to 0x9F give
        // two upper-case hex digits (0x9B gives <9B>), and every other byte shows as its Latin-1
        // character.
        if (code < 0x20)
            text += u'<' + QLatin1StringView(names[code]) + u'>';
        else if (code == 0x7F)
            text += u"<DEL>"_s;
        else if (code >= 0x80 && code < 0xA0) // no Latin-1 character to show
            text += u"<%1>"_s.arg(code, 2, 16, QChar(u'0')).toUpper();
        else
            text += QChar::fromLatin1(byte);
    }
    return text;
}

QByteArray outputFile(const QString &webAddress, const QString &codes, const QByteArray &liveView,
                      const LineTexts &line)
{
    // Every line ends with CR LF on any platform; liveView goes in unchanged, so any control
    // characters in it reach the file raw.
    static const QByteArray crlf("\r\n");
    QByteArray file;
    file += "Designed By " + webAddress.toUtf8() + crlf;
    file += crlf;
    file += crlf;
    file += codes.toLatin1() + crlf;
    file += liveView + crlf;
    file += "ComPort-BaudRate-Parity-Databit-StopBit: " + line.joined().toUtf8() + crlf;
    file += crlf;
    return file;
}

Result<void> writeWhole(const QString &path, const QByteArray &contents)
{
    // QSaveFile writes to a temporary file and replaces path only on commit(); after a short write
    // the error text is taken first, then cancelWriting() discards the temporary.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure::io(file.errorString());
    if (file.write(contents) != contents.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return Failure::io(error);
    }
    if (!file.commit())
        return Failure::io(file.errorString());
    return {};
}

Result<void> addCapture(RecordSet &captures, const Capture &capture, const LineTexts &line, const QDateTime &at)
{
    // The codes beside the characters keep every byte a server's text cannot.
    const QString chars = Store::Dialect::of(captures.connectionText()).storable(capture.chars());
    // The setValue chain stops at the first false, and update() runs only when every column was
    // set; on either failure the pending row is cancelled and the record set's error is returned.
    captures.addNew();
    const bool set = captures.setValue(u"DataFrameByte", capture.codes())
        && captures.setValue(u"DataFrameChar", chars) && captures.setValue(u"PortSeting", line.joined())
        && captures.setValue(u"date", ShamsiFuction::ShamsiText(ShamsiFuction::ShamsiFromDate(at.date())))
        && captures.setValue(u"time", at.time().toString(u"HH:mm:ss"_s));
    if (!set || !captures.update()) {
        const QString error = captures.errorString();
        captures.cancelUpdate();
        return Failure::io(error);
    }
    // Re-reads the set so the new row can be seen through it.
    if (!captures.refresh())
        return Failure::io(captures.errorString());
    return {};
}

Result<void> copyToNew(const QString &source, const QString &target)
{
    const auto failed = [&](bool exists, const QString &text) {
        return exists ? Failure::duplicate(text) : Failure::io(text);
    };
    // Taken before the source is opened, so a target already present is reported as Duplicate even
    // when the source cannot be read.
    const bool existed = QFileInfo::exists(target);
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        return failed(existed, source + u": "_s + from.errorString());
    QFile to(target);
    // NewOnly makes the open fail when target exists, so an existing file is never overwritten;
    // existence is asked again because the file may have appeared since.
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failed(QFileInfo::exists(target), target + u": "_s + to.errorString());
    const QByteArray contents = from.readAll();
    // On a read error, a short write or a failed flush, the target this call just created is
    // closed and removed.
    if (from.error() != QFileDevice::NoError || to.write(contents) != contents.size() || !to.flush()) {
        // Reports the source's error when reading failed, otherwise the target's.
        const QString error = target + u": "_s + (from.error() != QFileDevice::NoError ? from.errorString() : to.errorString());
        to.close();
        to.remove();
        return Failure::io(error);
    }
    return {};
}

std::optional<FrameRule> ruleOf(const RecordSet &profile)
{
    // A profile from before a column existed has none of it: 0 keeps the old reading.
    const auto optionalByte = [&](QStringView column) {
        const QVariant value = profile.value(column);
        return value.isNull() || !value.isValid() ? std::optional<uint8_t>(0) : byteOf(value);
    };
    // These four columns go straight to byteOf with no fallback to 0, so a value outside 0 to 255
    // rejects the whole rule.
    const auto start = byteOf(profile.value(u"StartWeight"));
    const auto count = byteOf(profile.value(u"CountNum"));
    const auto sign = byteOf(profile.value(u"Sign"));
    const auto countByte = byteOf(profile.value(u"CountByte"));
    const auto reverseFlag = optionalByte(u"Reverse");
    const auto startCode = optionalByte(u"StartCode");
    const auto signByte = optionalByte(u"SignByte");
    const auto signMask = optionalByte(u"SignMask");
    if (!start || !count || !sign || !countByte || !reverseFlag || !startCode || !signByte || !signMask)
        return std::nullopt;
    // By FrameRule's field order, Sign fills endCode and CountByte fills minimumLength.
    return FrameRule{*start, *count, *sign, *countByte, *reverseFlag, *startCode, *signByte, *signMask};
}

FrameResult testFeed(QString &buffer, QChar c, const FrameRule &rule)
{
    FrameResult result = FrameReader::feed(buffer, c, rule);
    if (result.kind == FrameResult::Kind::Failure)
        buffer.clear();
    return result;
}

bool NewProfile::anyEmpty() const
{
    // Only the four texts are checked; reversed is a bool and always has a value.
    return name.isEmpty() || startWeight.isEmpty() || countNum.isEmpty() || sign.isEmpty();
}

bool NewProfile::inRange() const
{
    return isByte(startWeight) && isByte(countNum) && isByte(sign);
}

Result<void> addHandProfile(RecordSet &profiles, const NewProfile &profile)
{
    // The qint64 conversion truncates toward zero, so a value of 12.9 would be stored as 12.
    const auto number = [](const QString &text) { return qint64(NumberFilter::NumericValue(text)); };
    profiles.addNew();
    // Every hand-added profile gets CountByte 5; Reverse is stored as ReverseWhole (21) or 0.
    const bool set = profiles.setValue(u"FarsiIndicator", profile.name)
        && profiles.setValue(u"CountByte", HandAddedCountByte)
        && profiles.setValue(u"StartWeight", number(profile.startWeight))
        && profiles.setValue(u"CountNum", number(profile.countNum)) && profiles.setValue(u"Sign", number(profile.sign))
        && profiles.setValue(u"Reverse", profile.reversed ? int(FrameRule::ReverseWhole) : 0);
    // Same recovery as addCapture: the pending row is cancelled so the record set does not stay in
    // the middle of an insert.
    if (!set || !profiles.update()) {
        const QString error = profiles.errorString();
        profiles.cancelUpdate();
        return Failure::io(error);
    }
    if (!profiles.refresh())
        return Failure::io(profiles.errorString());
    return {};
}

} // namespace IndicatorWizard
