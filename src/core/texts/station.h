#pragma once

#include "core/texts/text.h"

// What starting the program and keeping its accounts tell an operator.
namespace Texts::Station {

inline constexpr Text NoFreeUserKey{"station.no-free-user-key",
                                    u"ظرفيت کاربران پر است: شماره هاي 1 تا 255 همه به کار رفته اند. "
                                    u"براي افزودن کاربر جديد، نخست يکي از کاربران را حذف کنيد."};

inline constexpr const Text *all[] = {&NoFreeUserKey};

} // namespace Texts::Station
