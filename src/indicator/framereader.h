#pragma once

#include <QString>
#include <cstdint>

// How a frame is recognised and where its weight stands, as held by the active
// indicator profile.
struct FrameRule
{
    uint8_t weightStart = 0;  // 1-based
    uint8_t weightLength = 0;
    uint8_t endCode = 0;
    uint8_t minimumLength = 0; // frames shorter than this less two are dropped
    uint8_t reverseFlag = 0;   // ReverseWhole: cut from the reversed frame

    static constexpr uint8_t ReverseWhole = 21;

    static FrameRule fromSession();
};

struct FrameResult
{
    enum class Kind { None, Skipped, Weight, Failure };

    Kind kind = Kind::None;
    QString weightText; // the number for Weight, FrameReader::failureText() for Failure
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

} // namespace FrameReader
