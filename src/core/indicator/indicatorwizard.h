#pragma once

#include "core/indicator/framereader.h"
#include "core/indicator/serialsettings.h"
#include "core/base/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class RecordSet;

// What the indicator learning wizard does, without its screen: capturing raw
// characters and writing them out, testing a profile on live frames, adding a
// profile by hand.
namespace IndicatorWizard {

// A capture is complete with exactly this many characters.
constexpr int CaptureLength = 100;

// Frame-length figure of every profile added by hand.
constexpr int HandAddedCountByte = 5;

// The texts of a tab's five line-setting boxes, as shown ("1", "9600", "N" or
// "Even" or "Odd", "8" to "5", "1" or "1.5" or "2").
struct LineTexts
{
    QString port;
    QString baudRate;
    QString parity;
    QString dataBits;
    QString stopBits;

    bool anyEmpty() const;
    // "1 - 9600 - N - 8 - 1"
    QString joined() const;
};

// The port the texts describe; refused, naming the first text that does not map.
Result<SerialSettings::PortConfig> toConfig(const LineTexts &texts);

// The characters of one capture, as received.
class Capture
{
public:
    void clear();
    // Takes one received byte unless the capture is complete; true when this byte
    // completed it.
    bool add(char byte);

    bool isComplete() const { return m_bytes.size() >= CaptureLength; }
    const QByteArray &bytes() const { return m_bytes; }
    // The bytes as text, one character per byte (Latin-1).
    QString chars() const { return QString::fromLatin1(m_bytes); }
    // " - " and the decimal code (0 to 255) of every byte, in order.
    const QString &codes() const { return m_codes; }

private:
    QByteArray m_bytes;
    QString m_codes;
};

// How the live view shows received bytes: control characters by their ASCII names
// (<CR>, <LF>, <STX>, <NUL>), so a frame's end can be seen.
QString visibleText(const QByteArray &bytes);

// Data/Output.txt, byte for byte: the maker's address, two empty lines, the codes,
// the live view's bytes as received, the line settings and an empty line, each
// line ended by CR LF.
QByteArray outputFile(const QString &webAddress, const QString &codes, const QByteArray &liveView,
                      const LineTexts &line);

// Writes a whole file in place of any earlier one, never leaving half a file.
Result<void> writeWhole(const QString &path, const QByteArray &contents);

// Appends one capture row to a record set on GetIndicatorData and reads it again.
Result<void> addCapture(RecordSet &captures, const Capture &capture, const LineTexts &line, const QDateTime &at);

// Copies a file to target, never replacing an existing one; a failed copy leaves
// no file behind. A Duplicate failure when target was already there.
Result<void> copyToNew(const QString &source, const QString &target);

// The frame rule of the current row of a record set on TblIndicators, with its
// CountByte as the minimum frame length; nullopt when a value is outside 0 to 255.
std::optional<FrameRule> ruleOf(const RecordSet &profile);

// The test tab's reader: like the live weight reader, except that a frame that
// fails is dropped too, so every end character empties the buffer.
FrameResult testFeed(QString &buffer, QChar c, const FrameRule &rule);

// A profile typed by hand.
struct NewProfile
{
    QString name;
    QString startWeight; // SW
    QString countNum;    // CN
    QString sign;        // Sgn
    bool reversed = false;

    bool anyEmpty() const;
    // Each of the three numbers fits the byte the frame reader holds it in.
    bool inRange() const;
};

// Appends the profile to a record set on TblIndicators and reads it again.
Result<void> addHandProfile(RecordSet &profiles, const NewProfile &profile);

} // namespace IndicatorWizard
