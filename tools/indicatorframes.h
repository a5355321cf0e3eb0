#pragma once

// The frames weight indicators send in continuous output, one builder per format,
// and the simulator's truck scenario. Plain C++, so a test can build the bytes of
// any indicator without a pseudo-terminal.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace IndicatorFrames {

struct Reading
{
    long weight = 0; // kg
    bool moving = false;
};

struct Format
{
    std::string_view name;        // the simulator's --format
    std::string_view description; // the frame, as the indicator's manual gives it
    std::string (*frame)(const Reading &);
};

std::span<const Format> formats();
// A format by its name, or by "stx", the name the Toledo standard format had first.
const Format *formatNamed(std::string_view name);

// The check characters some formats carry, exposed so tests can verify the
// builders against the manuals' worked examples.
char toledoChecksum(std::string_view frameUpToCr);
// The XOR of the bytes as two upper-case hex characters.
std::string xorHex(std::string_view bytes);

// One truck weighed twice: loaded, then back empty. Weights in 20 kg steps.
namespace Truck {

constexpr long LoadedKg = 38240;
constexpr long EmptyKg = 14620;
constexpr double CycleSeconds = 56.0;

// The reading at a moment of the cycle (repeating); nullopt while the indicator
// sends nothing.
std::optional<Reading> at(double seconds);

} // namespace Truck

} // namespace IndicatorFrames
