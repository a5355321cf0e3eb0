#pragma once

#include "core/texts/text.h"

// What the plain values and the program's lock tell an operator.
namespace Texts::Base {

inline constexpr Text NumberOutOfRange{"base.number-out-of-range", u"عدد وارد شده خارج از محدوده مي باشد "};
// %1: the program's folder.
inline constexpr Text AlreadyRunning{"base.already-running",
                                     u"برنامه باسكول روي اين پوشه در حال اجراست و دوباره باز نمي شود:\n%1"};

inline constexpr const Text *all[] = {&NumberOutOfRange, &AlreadyRunning};

} // namespace Texts::Base
