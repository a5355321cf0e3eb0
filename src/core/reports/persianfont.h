#pragma once

#include <QFont>
#include <QStringList>

// The Persian type of printouts and screens.
namespace PersianFont {

// In order of preference: the family the set-up installs first, then those an office
// may have; the last ships with most systems and carries Arabic script.
const QStringList &families();

// base with the installed ones of these families in front of its own; base itself
// when none of them is installed.
QFont forScreens(const QFont &base, const QStringList &wanted = families());

} // namespace PersianFont
