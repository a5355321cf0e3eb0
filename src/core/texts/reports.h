/*
 * Declares the words of the reports screen, the ticket and summary viewers, and the report
 * viewer's toolbar, print and save messages, each as a Text under a "reports." id. Only three take
 * values through say(): NotInList, ViewerPageOf and ViewerSaveRowsTitle. The rest are shown
 * exactly as str() returns them.
 */
#pragma once

#include "core/texts/text.h"

namespace Texts::Reports {

inline constexpr Text Notice{"reports.notice", u"توجه"};
inline constexpr Text ScreenTitle{"reports.screen-title", u"فرم گزارشات کلي باسکول"};
// Its id is "reports.kind-caption" rather than one built from the member's name, so a test must
// name it by that id.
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
// These are the same words as MasterData::Exit, stretching marks included, under their own id.
inline constexpr Text Exit{"reports.exit", u"خـــــروج"};
inline constexpr Text ChooseKind{"reports.choose-kind", u"لطفا نوع گزارش را انتخاب نماييد "};
inline constexpr Text Error{"reports.error", u"خطا"};
inline constexpr Text DatesNeeded{"reports.dates-needed", u" وارد کردن فيلدهاي تاريخ ضروري است "};
inline constexpr Text GoodsName{"reports.goods-name", u"نام کالا"};
inline constexpr Text CustomerName{"reports.customer-name", u"نام مشتري"};
inline constexpr Text PleaseWait{"reports.please-wait", u"لطفا كمي صبر كنيد"};
inline constexpr Text TicketViewerTitle{"reports.ticket-viewer-title", u"فرم نمايش و چاپ قبض"};
// This text has a blank on each side, unlike Main::Kilograms, so the blanks come with it wherever
// it is joined to other words.
inline constexpr Text TicketKilograms{"reports.ticket-kilograms", u" کيلوگرم "};
inline constexpr Text SummaryViewerTitle{"reports.summary-viewer-title", u"فرم نمايش و چاپ گزارشات کلي باسکول"};
// The %1 opens the words, so say(NotInList, value) puts the value first. A Text passed as the
// value needs its str().
inline constexpr Text NotInList{"reports.not-in-list", u"%1 وارد شده در ليست وجود ندارد"};
inline constexpr Text FilterNote{
    "reports.filter-note",
    u"توجه : در صورتي که نيازي به فيلتر شدن هر يک از موارد فوق نيست جلوي آنرا خالي بگذاريد توجه نماييد فقط ورود تاريخ الزامي است"};

// The report viewer.
inline constexpr Text ViewerPrint{"reports.viewer-print", u"چاپ"};
inline constexpr Text ViewerPageSetup{"reports.viewer-page-setup", u"تنظيم صفحه"};
inline constexpr Text ViewerSavePdf{"reports.viewer-save-pdf", u"ذخيره PDF"};
inline constexpr Text ViewerSaveCsv{"reports.viewer-save-csv", u"ذخيره CSV"};
inline constexpr Text ViewerSaveExcel{"reports.viewer-save-excel", u"ذخيره Excel"};
inline constexpr Text ViewerZoomIn{"reports.viewer-zoom-in", u"بزرگنمايي"};
inline constexpr Text ViewerZoomOut{"reports.viewer-zoom-out", u"کوچک نمايي"};
inline constexpr Text ViewerFitWidth{"reports.viewer-fit-width", u"هم عرض پنجره"};
inline constexpr Text ViewerFirstPage{"reports.viewer-first-page", u"صفحه اول"};
inline constexpr Text ViewerPreviousPage{"reports.viewer-previous-page", u"صفحه قبل"};
inline constexpr Text ViewerNextPage{"reports.viewer-next-page", u"صفحه بعد"};
inline constexpr Text ViewerLastPage{"reports.viewer-last-page", u"صفحه آخر"};
inline constexpr Text ViewerRendering{"reports.viewer-rendering", u"در حال تهيه گزارش"};
// The words end with a colon and a blank, as FileNotSaved does, so a reason appended to str()
// follows after the colon.
inline constexpr Text PrintNotCounted{"reports.print-not-counted", u"تعداد چاپ ثبت نشد و چاپ انجام نشد: "};
// %1 of %2 pages.
inline constexpr Text ViewerPageOf{"reports.viewer-page-of", u"صفحه %1 از %2"};
inline constexpr Text ViewerPrintTitle{"reports.viewer-print-title", u"چاپ گزارش"};
inline constexpr Text PrintFailed{"reports.print-failed", u"چاپ انجام نشد"};
inline constexpr Text ViewerSavePdfTitle{"reports.viewer-save-pdf-title", u"ذخيره گزارش به صورت PDF"};
inline constexpr Text FileNotSaved{"reports.file-not-saved", u"فايل گزارش ذخيره نشد: "};
// %1: CSV or Excel.
inline constexpr Text ViewerSaveRowsTitle{"reports.viewer-save-rows-title", u"ذخيره رديف هاي گزارش به صورت %1"};

} // namespace Texts::Reports
