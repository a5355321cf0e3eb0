/*
 * Declares the station's texts on user key capacity, who seals the books, and a lost or remade
 * seal key, each as a Text under a "station." id. It also gathers the address of each one into all
 * so they can be walked in one loop.
 */
#pragma once

#include "core/texts/text.h"

// What starting the program and keeping its accounts tell an operator.
namespace Texts::Station {

// The two adjacent u"" literals join into one at compile time, and the blank that ends the first
// keeps its two sentences apart.
inline constexpr Text NoFreeUserKey{"station.no-free-user-key",
                                    u"ظرفيت کاربران پر است: شماره هاي 1 تا 255 همه به کار رفته اند. "
                                    u"براي افزودن کاربر جديد، نخست يکي از کاربران را حذف کنيد."};

// Who seals this station's books, as the main window, the about box and the
// settings show it.
inline constexpr Text SealedByService{"station.sealed-by-service", u"مهر دفتر: سرويس مهر"};
inline constexpr Text SealedByServer{"station.sealed-by-server", u"مهر دفتر: سرور"};
inline constexpr Text SealedByOwnKey{"station.sealed-by-own-key", u"مهر دفتر: كليد همين حساب"};
inline constexpr Text SealedByOwnKeyText{
    "station.sealed-by-own-key-text",
    u"دفتر توزين با كليدي مهر مي شود كه حساب كاربري همين برنامه مي تواند بخواند؛ "
    u"صاحب اين حساب مي تواند دفتر را دوباره مهر كند و بررسي دفتر در برابر او چيزي ثابت نمي كند."};
inline constexpr Text SealLost{"station.seal-lost", u"مهر دفتر: در دسترس نيست"};
// %1: why.
inline constexpr Text SealLostText{
    "station.seal-lost-text",
    u"مرجع مهر دفتر در دسترس نيست و هيچ توزيني ثبت نمي شود: %1"};
inline constexpr Text KeyRemadeText{
    "station.key-remade-text",
    u"كليد مهر دفتر گم شده بود و كليد تازه اي ساخته شد؛ رديف هاي پيش از آن ديگر قابل بررسي نيستند."};
inline constexpr Text NoSealing{"station.no-sealing", u"كليد يا مرجع مهري براي اين ايستگاه تعيين نشده است"};

// This array holds the address of each of the nine texts above, in declaration order. A text added
// to the namespace is left out of all until it is added here too.
inline constexpr const Text *all[] = {&NoFreeUserKey,     &SealedByService, &SealedByServer, &SealedByOwnKey,
                                      &SealedByOwnKeyText, &SealLost,        &SealLostText,   &KeyRemadeText,
                                      &NoSealing};

} // namespace Texts::Station
