/*
 * Declares the words of the login window, its messages and the form that creates the first
 * administrator. Each is an inline constexpr Text whose id starts with "login." and whose UTF-16
 * words str() turns into a QString. Each id is unique here, so a test can find a text by its id
 * even when two texts share the same words.
 */
#pragma once

#include "core/texts/text.h"

namespace Texts::Login {

inline constexpr Text LoginError{"login.login-error", u"خطاي ورود"};
inline constexpr Text Notice{"login.notice", u"توجه"};
// The leading and trailing blanks here, and in ChooseUser, TypePassword and WrongPassword, are
// part of the words, and str() returns them unchanged.
inline constexpr Text DatabaseError{"login.database-error", u"خطايي در اتصال به بانك اطلاعات صورت گرفته است "};
inline constexpr Text ChooseUser{"login.choose-user", u" لطفا نام کاربري را انتخاب نمائيد "};
inline constexpr Text TypePassword{"login.type-password", u" لطفا کلمه عبور را وارد نمائيد "};
inline constexpr Text Error{"login.error", u"خطا"};
inline constexpr Text WrongPassword{"login.wrong-password", u" کلمه عبور شما اشتباه است "};

// The login window.
inline constexpr Text WindowTitle{"login.window-title", u" ورود به برنامه"};
inline constexpr Text UserCaption{"login.user-caption", u": نام کاربري"};
inline constexpr Text PasswordCaption{"login.password-caption", u": کلمه عبور"};
// These are the same words as WindowTitle but under their own id, so the button and the title can
// be checked or reworded separately.
inline constexpr Text Enter{"login.enter", u" ورود به برنامه"};
inline constexpr Text Exit{"login.exit", u" خروج از برنامه"};

// The first administrator.
inline constexpr Text FirstAdminTitle{"login.first-admin-title", u"تعريف مدير سيستم"};
inline constexpr Text FirstAdminIntro{
    "login.first-admin-intro",
    u"اين نخستين اجراي برنامه است. نام و کلمه عبور (فقط عدد) مدير سيستم را وارد کنيد؛ مدير سيستم همه مجوزها را دارد و کاربران ديگر را تعريف مي کند."};
inline constexpr Text FirstAdminName{"login.first-admin-name", u"نام مدير سيستم"};
inline constexpr Text FirstAdminPassword{"login.first-admin-password", u"کلمه عبور"};
inline constexpr Text FirstAdminRepeat{"login.first-admin-repeat", u"تکرار کلمه عبور"};
inline constexpr Text Save{"login.save", u"ثبت"};
inline constexpr Text Cancel{"login.cancel", u"انصراف"};
inline constexpr Text FirstAdminNameMissing{"login.first-admin-name-missing", u"لطفا نام مدير سيستم را وارد نماييد"};
inline constexpr Text FirstAdminPasswordMissing{"login.first-admin-password-missing", u"لطفا کلمه عبور را وارد نماييد"};
inline constexpr Text FirstAdminRepeatDiffers{"login.first-admin-repeat-differs", u"کلمه عبور و تکرار آن يکسان نيست"};

} // namespace Texts::Login
