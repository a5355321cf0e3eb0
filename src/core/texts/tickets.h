#pragma once

#include "core/texts/text.h"

// The weighing ticket: its form and the rules behind it.
namespace Texts::Tickets {

inline constexpr Text Notice{"tickets.notice", u"توجه"};
inline constexpr Text Error{"tickets.error", u"خطا"};
inline constexpr Text Gone{"tickets.gone", u"اين قبض در بانك اطلاعات پيدا نشد ؛ ممكن است حذف شده باشد"};
inline constexpr Text StoreFailed{"tickets.store-failed", u"خطايي در اتصال به بانك اطلاعات صورت گرفته است "};

} // namespace Texts::Tickets
