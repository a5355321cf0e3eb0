#pragma once

#include <QString>

template<typename T>
class Setting;

// What the running program is: its version and a short hash of its executable,
// so a printout or a verify can name the exact build that made it.
namespace Identity {

QString version();
// The first 12 hex digits of the SHA-256 of the executable; "?" when it cannot be read.
// A release's is that of the stripped executable the package installs: the build is
// reproducible (cmake/reproducible.cmake), so anyone can build the tagged commit, strip
// it and compare.
QString executableHash();
// "Weighbridge 0.1.0 (a1b2c3d4e5f6)".
QString text();

// The maker's web address: the about box links it and an indicator's profile file names it.
extern const Setting<QString> makerAddress;

} // namespace Identity
