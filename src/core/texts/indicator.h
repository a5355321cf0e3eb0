#pragma once

#include "core/texts/text.h"

// What the scale's reader, its port and the weight taking tell an operator.
namespace Texts::Indicator {

inline constexpr Text SerialPortFailed{"indicator.serial-port-failed",
                                       u"خطايي در پورت سريال رخ داده است پورت سريال سيستم را بررسي کنيد "};
// %1: the account the program runs as.
inline constexpr Text PortRefused{"indicator.port-refused",
                                  u"اين حساب کاربري اجازه باز کردن پورت سريال را ندارد: حساب %1 را به گروه dialout اضافه کنيد "
                                  u"(sudo adduser %1 dialout) و دوباره وارد سيستم شويد"};
// The display's text for a frame that does not read.
inline constexpr Text FrameFailed{"indicator.frame-failed", u"خطا"};
inline constexpr Text NoConnection{
    "indicator.no-connection",
    u"ارتباط با نمايشگر باسكول برقرار نيست و وزني خوانده نشد . كابل و روشن بودن نمايشگر را بررسي كنيد"};
inline constexpr Text Unreadable{
    "indicator.unreadable",
    u"داده هاي نمايشگر باسكول خوانده نمي شود و وزني خوانده نشد . نمايشگر انتخاب شده در تنظيمات را بررسي كنيد"};
// %1: the seconds waited.
inline constexpr Text NotStable{"indicator.not-stable",
                                u"وزن در %1 ثانيه ثابت نشد و وزني خوانده نشد . پس از توقف كامل خودرو دوباره بخوانيد"};
inline constexpr Text WaitingForStable{"indicator.waiting-for-stable", u"در انتظار ثابت شدن وزن ..."};

inline constexpr const Text *all[] = {&SerialPortFailed, &PortRefused, &FrameFailed, &NoConnection,
                                      &Unreadable,       &NotStable,   &WaitingForStable};

} // namespace Texts::Indicator
