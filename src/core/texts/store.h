#pragma once

#include "core/texts/text.h"

// What a write to the database tells the operator when it does not go in.
namespace Texts::Store {

inline constexpr Text ChangedElsewhere{
    "store.changed-elsewhere",
    u"اين اطلاعات پس از خوانده شدن در جاي ديگري تغيير كرده است و ثبت نشد. اطلاعات وارد شده باقي است؛ "
    u"دوباره بخوانيد و ثبت كنيد."};
inline constexpr Text RemovedElsewhere{"store.removed-elsewhere",
                                       u"اين اطلاعات پس از خوانده شدن در جاي ديگري حذف شده است و ثبت نشد."};
inline constexpr Text Unreachable{
    "store.unreachable",
    u"ارتباط با بانك اطلاعات برقرار نيست و اطلاعات ثبت نشد. اطلاعات وارد شده باقي است؛ "
    u"پس از برقراري ارتباط دوباره ثبت كنيد."};
inline constexpr Text NoSealKey{
    "store.no-seal-key",
    u"كليد مهر اين ايستگاه بارگذاري نشده است و اطلاعات ثبت نشد. اطلاعات وارد شده باقي است؛ "
    u"با مدير سيستم خود تماس بگيريد."};

} // namespace Texts::Store
