#pragma once

#include "core/texts/text.h"

// What the report engine tells an operator and paints on its pages.
namespace Texts::ReportEngine {

inline constexpr Text Failed{"reportengine.failed", u"خطايي در نرم افزار گزارش گيري رخ داده است "};
inline constexpr Text Cancelled{"reportengine.cancelled", u"گزارش گيري متوقف شد"};
inline constexpr Text ChartTitle{"reportengine.chart-title", u"تناژ خالص روزانه (تن)"};
inline constexpr Text ChartEmpty{"reportengine.chart-empty", u"رکوردی برای نمایش نیست"};
// %1 of %2 pages.
inline constexpr Text PageOf{"reportengine.page-of", u"صفحه %1 از %2"};
inline constexpr Text PrintDate{"reportengine.print-date", u"تاریخ چاپ: "};
// Beside a weight read while the scale moved, and one typed by hand.
inline constexpr Text Unstable{"reportengine.unstable", u"ناپایدار"};
inline constexpr Text Typed{"reportengine.typed", u"دستی"};
// On every print of a ticket after its first; %1: which copy.
inline constexpr Text CopyMark{"reportengine.copy-mark", u"رونوشت %1"};

inline constexpr const Text *all[] = {&Failed, &Cancelled, &ChartTitle, &ChartEmpty,
                                      &PageOf, &PrintDate, &Unstable,   &Typed, &CopyMark};

} // namespace Texts::ReportEngine
