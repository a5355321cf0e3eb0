#include "indicatorframes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace IndicatorFrames {
namespace {

constexpr char STX = '\x02';
constexpr char ETX = '\x03';

// The size of value in width digits, zero-padded; a size too large shows nines.
std::string digits(long value, int width)
{
    long limit = 1;
    for (int i = 0; i < width; ++i)
        limit *= 10;
    const std::string text = std::to_string(std::min(std::labs(value), limit - 1));
    return std::string(size_t(width) - text.size(), '0') + text;
}

char sign(const Reading &r)
{
    return r.weight < 0 ? '-' : '+';
}

std::string plus6(const Reading &r)
{
    return sign(r) + digits(r.weight, 6) + '\r';
}

std::string plus7(const Reading &r)
{
    return sign(r) + digits(r.weight, 7) + "\r\n";
}

// Stability, gross, the weight in eight characters with its sign, the unit.
std::string stgsBody(const Reading &r)
{
    return std::string(r.moving ? "US" : "ST") + ",GS," + sign(r) + digits(r.weight, 7) + "kg";
}

std::string stgs(const Reading &r)
{
    return stgsBody(r) + "\r\n";
}

std::string stgsCr(const Reading &r)
{
    return stgsBody(r) + '\r';
}

// STX, status words A, B and C, six weight digits, [six tare digits,] CR. Every
// status word has bit 5 set. A: no decimal point (bits 0-2 = 2), increments of 1
// (bits 3-4 = 1). B: bit 1 below zero, bit 3 in motion, bit 4 kilograms.
std::string toledo(const Reading &r, bool tare, bool checksum)
{
    const char swb = char(0x20 | 0x10 | (r.weight < 0 ? 0x02 : 0) | (r.moving ? 0x08 : 0));
    std::string f{STX, '\x2A', swb, '\x20'};
    f += digits(r.weight, 6);
    if (tare)
        f += "000000";
    f += '\r';
    if (checksum)
        f += toledoChecksum(f);
    return f;
}

// "=", the display's seven characters lowest first, "0" or "-".
std::string reversed(const Reading &r)
{
    const std::string d = digits(r.weight, 7);
    return '=' + std::string(d.rbegin(), d.rend()) + (r.weight < 0 ? '-' : '0');
}

// "=", "0" or "-", the display's seven characters highest first.
std::string equals(const Reading &r)
{
    return '=' + std::string(1, r.weight < 0 ? '-' : '0') + digits(r.weight, 7);
}

// STX, sign, six digits, decimal places (0), XOR of sign to decimal places, ETX.
std::string stxEtx(const Reading &r)
{
    const std::string body = sign(r) + digits(r.weight, 6) + '0';
    return STX + body + xorHex(body) + ETX;
}

// "W", "G", seven characters (a leading "-" below zero, a blank where the decimal
// point is not), "kg", XOR of all before it, CR LF.
std::string wg(const Reading &r)
{
    const std::string field = r.weight < 0 ? '-' + digits(r.weight, 5) + ' ' : digits(r.weight, 6) + ' ';
    const std::string body = "WG" + field + "kg";
    return body + xorHex(body) + "\r\n";
}

const std::array<Format, 12> all = {{
    {"plus6", "sign, six digits, CR", plus6},
    {"plus7", "sign, seven digits, CR LF", plus7},
    {"stgs", "ST|US,GS,+0000000kg CR LF", stgs},
    {"stgs-cr", "ST|US,GS,+0000000kg CR", stgsCr},
    {"toledo", "Toledo standard: STX, status A B C, weight, tare, CR",
     [](const Reading &r) { return toledo(r, true, false); }},
    {"toledo-checksum", "Toledo standard with its checksum byte after CR",
     [](const Reading &r) { return toledo(r, true, true); }},
    {"toledo-short", "Toledo short: STX, status A B C, weight, CR",
     [](const Reading &r) { return toledo(r, false, false); }},
    {"toledo-short-checksum", "Toledo short with its checksum byte after CR",
     [](const Reading &r) { return toledo(r, false, true); }},
    {"reverse", "XK3190-A26 format 1: =, seven characters lowest first, 0 or -", reversed},
    {"equals", "XK3190-A26 format 2: =, 0 or -, seven characters", equals},
    {"stx-etx", "XK3190-A9+/A1+/DS1: STX, sign, six digits, decimals, XOR, ETX", stxEtx},
    {"wg", "XK3190-A12/A12E: WG, seven characters, kg, XOR, CR LF", wg},
}};

double clamp01(double x)
{
    return std::min(1.0, std::max(0.0, x));
}

// A ramp through (seconds, kg) points.
double through(double t, std::initializer_list<std::pair<double, double>> points)
{
    const auto *p = points.begin();
    for (const auto *q = p + 1; q != points.end(); p = q++) {
        if (t <= q->first)
            return p->second + (q->second - p->second) * clamp01((t - p->first) / (q->first - p->first));
    }
    return p->second;
}

long division(double kg)
{
    return std::lround(kg / 20.0) * 20;
}

// A deck that rings after the truck stops: 400 kg dying away; moving while the
// swing is more than a division.
Reading settling(long rest, double u)
{
    const double swing = 400.0 * std::exp(-2.5 * u);
    return {division(rest + swing * std::cos(9.0 * u)), swing > 20.0};
}

} // namespace

std::span<const Format> formats()
{
    return all;
}

const Format *formatNamed(std::string_view name)
{
    // The name earlier versions of the simulator took.
    if (name == "stx")
        name = "toledo";
    for (const Format &f : all) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

char toledoChecksum(std::string_view frameUpToCr)
{
    unsigned sum = 0;
    for (const char c : frameUpToCr)
        sum += uint8_t(c);
    return char((0x80 - (sum & 0x7F)) & 0x7F);
}

std::string xorHex(std::string_view bytes)
{
    uint8_t x = 0;
    for (const char c : bytes)
        x ^= uint8_t(c);
    static const char hex[] = "0123456789ABCDEF";
    return {hex[x >> 4], hex[x & 0x0F]};
}

namespace Truck {

// Drive phases climb or fall by at least 1,600 kg a second, so no three frames of
// them stay within a division; standing phases are exact.
std::optional<Reading> at(double seconds)
{
    const double t = std::fmod(std::max(0.0, seconds), CycleSeconds);
    const auto moving = [](double kg) { return Reading{std::max(0L, division(kg)), true}; };

    if (t < 4.0) // empty deck
        return Reading{0, false};
    if (t < 10.0) // loaded, axle groups driving on
        return moving(through(t, {{4.0, 0}, {5.5, 7200}, {6.5, 9400}, {8.5, 27600}, {9.5, 30800}, {10.0, 38640}}));
    if (t < 12.0)
        return settling(LoadedKg, t - 10.0);
    if (t < 22.0)
        return Reading{LoadedKg, false};
    if (t < 25.0) // driving off
        return moving(through(t, {{22.0, LoadedKg}, {23.0, 31000}, {24.0, 14000}, {25.0, 0}}));
    if (t >= 27.0 && t < 29.0) // the line goes quiet
        return std::nullopt;
    if (t < 31.0)
        return Reading{0, false};
    if (t < 35.5) // back empty
        return moving(through(t, {{31.0, 0}, {32.5, 5200}, {33.5, 7400}, {35.0, 14200}, {35.5, 15020}}));
    if (t < 37.5)
        return settling(EmptyKg, t - 35.5);
    if (t < 47.5)
        return Reading{EmptyKg, false};
    if (t < 50.0) // leaving
        return moving(through(t, {{47.5, EmptyKg}, {48.5, 8000}, {50.0, 0}}));
    return Reading{0, false};
}

} // namespace Truck

} // namespace IndicatorFrames
