#pragma once

#include "core/texts/text.h"

namespace Texts::Login {

inline constexpr Text LoginError{"login.login-error", u"خطاي ورود"};
inline constexpr Text Notice{"login.notice", u"توجه"};
inline constexpr Text DatabaseError{"login.database-error", u"خطايي در اتصال به بانك اطلاعات صورت گرفته است "};
inline constexpr Text ChooseUser{"login.choose-user", u" لطفا نام کاربري را انتخاب نمائيد "};
inline constexpr Text TypePassword{"login.type-password", u" لطفا کلمه عبور را وارد نمائيد "};
inline constexpr Text Error{"login.error", u"خطا"};
inline constexpr Text WrongPassword{"login.wrong-password", u" کلمه عبور شما اشتباه است "};

} // namespace Texts::Login
