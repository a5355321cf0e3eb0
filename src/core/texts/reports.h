#pragma once

#include "core/texts/text.h"

namespace Texts::Reports {

inline constexpr Text Notice{"reports.notice", u"توجه"};
inline constexpr Text ScreenTitle{"reports.screen-title", u"فرم گزارشات کلي باسکول"};
inline constexpr Text ChooseKindCaption{"reports.kind-caption", u"انتخاب نوع گزارش"};
inline constexpr Text FromDate{"reports.from-date", u"از تاريخ "};
inline constexpr Text ToDate{"reports.to-date", u"تا تاريخ "};
inline constexpr Text PlateCaption{"reports.plate-caption", u"ورود شماره پلاک"};
inline constexpr Text PlateDigitsOnly{"reports.plate-digits-only", u"فقط اعداد از چپ به راست"};
inline constexpr Text GoodsCaption{"reports.goods-caption", u"انتخاب نام کالا"};
inline constexpr Text CustomerCaption{"reports.customer-caption", u"انتخاب نام مشتري"};
inline constexpr Text DriverName{"reports.driver-name", u"نام راننده"};
inline constexpr Text OriginName{"reports.origin-name", u"نام مبدا"};
inline constexpr Text DestinationName{"reports.destination-name", u"نام مقصد"};
inline constexpr Text MakeReport{"reports.make-report", u"تهيه گزارش"};
inline constexpr Text Help{"reports.help", u"راهنما"};
inline constexpr Text Exit{"reports.exit", u"خـــــروج"};
inline constexpr Text ChooseKind{"reports.choose-kind", u"لطفا نوع گزارش را انتخاب نماييد "};
inline constexpr Text Error{"reports.error", u"خطا"};
inline constexpr Text DatesNeeded{"reports.dates-needed", u" وارد کردن فيلدهاي تاريخ ضروري است "};
inline constexpr Text GoodsName{"reports.goods-name", u"نام کالا"};
inline constexpr Text CustomerName{"reports.customer-name", u"نام مشتري"};
inline constexpr Text PleaseWait{"reports.please-wait", u"لطفا كمي صبر كنيد"};
inline constexpr Text TicketViewerTitle{"reports.ticket-viewer-title", u"فرم نمايش و چاپ قبض"};
inline constexpr Text TicketKilograms{"reports.ticket-kilograms", u" کيلوگرم "};
inline constexpr Text SummaryViewerTitle{"reports.summary-viewer-title", u"فرم نمايش و چاپ گزارشات کلي باسکول"};
inline constexpr Text NotInList{"reports.not-in-list", u"%1 وارد شده در ليست وجود ندارد"};

} // namespace Texts::Reports
