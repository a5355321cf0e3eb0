#pragma once

#include "core/texts/text.h"

// The pieces every screen shares: message buttons, the long job window, the scale's badge.
namespace Texts::Widgets {

// Message buttons.
inline constexpr Text Yes{"widgets.yes", u"بله"};
inline constexpr Text No{"widgets.no", u"خير"};
inline constexpr Text Ok{"widgets.ok", u"تاييد"};
inline constexpr Text Cancel{"widgets.cancel", u"انصراف"};

// The long job window.
// %1: done, %2: all.
inline constexpr Text CountOf{"widgets.count-of", u"%1 از %2"};

// The scale's state.
inline constexpr Text ScaleStable{"widgets.scale-stable", u"ثابت"};
inline constexpr Text ScaleMoving{"widgets.scale-moving", u"در حال تغيير"};
inline constexpr Text ScaleUnreadable{"widgets.scale-unreadable", u"داده ناخوانا"};
inline constexpr Text ScaleNoConnection{"widgets.scale-no-connection", u"بدون ارتباط"};

// Help pages.
inline constexpr Text Help{"widgets.help", u"راهنما"};
// %1: the page.
inline constexpr Text HelpNotOpened{
    "widgets.help-not-opened",
    u"صفحه راهنما باز نشد: برنامه اي براي باز كردن آن (xdg-open) روي اين رايانه نصب نيست. اين صفحه را با مرورگر باز كنيد:\n%1"};

} // namespace Texts::Widgets
