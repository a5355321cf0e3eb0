#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// How a frame is recognised and where its weight stands, as held by the active
// indicator profile. Positions are 1-based and count in the frame as it is cut
// (after reversal); the last three fields are 0 for the indicators that need none.
struct FrameRule
{
    uint8_t weightStart = 0;
    uint8_t weightLength = 0;
    uint8_t endCode = 0;
    uint8_t minimumLength = 0; // frames shorter than this less two are dropped
    uint8_t reverseFlag = 0;   // ReverseWhole: cut from the reversed frame
    // A character that opens every frame: what came before it is dropped, so a
    // checksum byte sent after the end character cannot shift the positions, and a
    // frame without it cannot be read. Ignored when it is the end character.
    uint8_t startCode = 0;
    // A status byte whose signMask bits mark the weight as below zero, for indicators
    // that send the digits without a sign.
    uint8_t signPosition = 0;
    uint8_t signMask = 0;

    static constexpr uint8_t ReverseWhole = 21;

};

struct FrameResult
{
    // Failure: a frame ended but no weight could be cut from it (the field is not a
    // number, or the profile cannot place it).
    enum class Kind { None, Skipped, Weight, Failure };

    Kind kind = Kind::None;
    QString weightText; // the number for Weight, FrameReader::failureText() for Failure
    double value = 0;   // Weight only
    QByteArray frame;   // Weight and Failure: the frame's bytes as received
};

namespace FrameReader {

// Beyond this the oldest characters are dropped: an indicator that never sends the
// end character, or a profile that fails on every frame, must not eat memory.
constexpr qsizetype MaxBufferLength = 4096;

// Shown in place of the weight when the profile cannot cut a frame.
QString failureText();

// Takes one received character (a byte read as Latin-1) into buffer and reports
// what it completed.
FrameResult feed(QString &buffer, QChar c, const FrameRule &rule);

// A number as the weight display shows it: plain digits, '-' and '.' only.
QString plainNumber(double value);

// The weight a field holds: blanks anywhere, an optional sign, digits with at most
// one '.', and nothing else. Anything more (letters, a unit, a second sign) means
// the profile is cutting the wrong characters, so it is no weight at all.
std::optional<double> fieldValue(QStringView field);

} // namespace FrameReader
