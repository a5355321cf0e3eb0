/*
 * Declares the words of the main window: the ticket list's column headings, the menu items, the
 * search frame, refusals and confirmations, and the about and help boxes. Each is a Text under a
 * "main." id. Several repeat words found under other ids in Login and MasterData, such as Notice,
 * Error, DatabaseError and NoDeleteRight, and the separate ids keep them apart.
 */
#pragma once

#include "core/texts/text.h"

namespace Texts::Main {

inline constexpr Text Notice{"main.notice", u"توجه"};
inline constexpr Text ColumnSerial{"main.column-serial", u"سريال"};
inline constexpr Text ColumnDate{"main.column-date", u"تاريخ"};
inline constexpr Text ColumnPlate{"main.column-plate", u"پلاك"};
inline constexpr Text ColumnCustomer{"main.column-customer", u"مشتري"};
inline constexpr Text ColumnGoods{"main.column-goods", u"كالا"};
inline constexpr Text ColumnFirstWeight{"main.column-first-weight", u"توزين اول"};
inline constexpr Text ColumnSecondWeight{"main.column-second-weight", u"توزين دوم"};
inline constexpr Text ColumnNet{"main.column-net", u"خالص"};
inline constexpr Text WindowTitle{"main.window-title", u"نرم افزار باسکول"};
inline constexpr Text MenuExit{"main.menu-exit", u"خروج"};
inline constexpr Text MenuChangeUser{"main.menu-change-user", u"تغيير كاربر"};
inline constexpr Text MenuHelp{"main.menu-help", u"راهنما"};
inline constexpr Text MenuSettings{"main.menu-settings", u"تنظيمات"};
inline constexpr Text MenuView{"main.menu-view", u"مشاهده قبض"};
inline constexpr Text MenuReports{"main.menu-reports", u"گزارشات"};
inline constexpr Text MenuNew{"main.menu-new", u"قبض جديد"};
inline constexpr Text WeightCaption{"main.weight-caption", u"وزن قرار گرفته روي باسكول"};
// This text has no padding, unlike Reports::TicketKilograms, which has a blank on each side.
inline constexpr Text Kilograms{"main.kilograms", u"كيلوگرم"};
// The blanks padding both ends are part of the words, so the caption keeps them wherever str()
// places it.
inline constexpr Text SearchFrame{"main.search-frame", u"   جستجوي قبض بر اساس پارامترهاي ثبت شده    "};
inline constexpr Text PlateDigitsOnly{"main.plate-digits-only", u"فقط اعداد پلاک "};
inline constexpr Text PlateLetter{"main.plate-letter", u"حرف"};
inline constexpr Text PlateLetterTip{"main.plate-letter-tip", u"حرف پلاک (خالي: همه حروف)"};
inline constexpr Text DeleteTicket{"main.delete-ticket", u"حذف قبض"};
inline constexpr Text PrintTicket{"main.print-ticket", u"چاپ قبض"};
inline constexpr Text HomeTab{"main.home-tab", u" صفحه اصلي برنامه"};
inline constexpr Text ListTab{"main.list-tab", u" ليست قبض هاي ثبت شده"};
inline constexpr Text Error{"main.error", u"خطا"};
inline constexpr Text ListStale{"main.list-stale", u"ارتباط با سرور برقرار نيست: ممكن است اين ليست به روز نباشد"};
inline constexpr Text ChooseTicket{"main.choose-ticket", u"لطفا از ليست قبض هاي ثبت شده يكي از قبض ها را انتخاب نماييد"};
// These are the same words as MasterData::NoDeleteRight, but the ids differ, so a test naming
// "main.no-delete-right" checks only this screen's refusal.
inline constexpr Text NoDeleteRight{"main.no-delete-right", u"شما دسترسي لازم جهت حذف رکوردها را نداريد . لطفا با مدير سيستم خود تماس بگيريد"};
inline constexpr Text ConfirmDelete{"main.confirm-delete", u"آيا مطمئن به حذف رکورد انتخاب شده هستيد؟"};
inline constexpr Text DatabaseError{"main.database-error", u"خطايي در اتصال به بانك اطلاعات صورت گرفته است "};
inline constexpr Text ConfirmChangeUser{"main.confirm-change-user", u"آيا مطمئن به خروج از قسمت کاربري خود هستيد؟"};
inline constexpr Text ConfirmExit{"main.confirm-exit", u"آيا مطمئن به خروج از برنامه هستيد؟"};
inline constexpr Text LowResolution{"main.low-resolution", u"رزولوشن تصوير پايين است براي مشاهده درست صفحه نرم افزار رزولوشن را حداقل بايد روي 768*1024 تنظيم نماييد"};
// The %1 comes after a line break. say(FolderRefused, path) returns a Said with id
// "main.folder-refused" and the path on its own second line. Calling str() alone leaves the %1
// marker in the words.
inline constexpr Text FolderRefused{"main.folder-refused", u"اين حساب كاربري اجازه دسترسي به پوشه اطلاعات برنامه را ندارد:\n%1"};

// About and help.
inline constexpr Text AboutTitle{"main.about-title", u"درباره برنامه"};
// The words end in a blank, so anything appended to str() appears one space after them.
inline constexpr Text Version{"main.version", u"نسخه "};
inline constexpr Text HelpSettings{"main.help-settings", u"تنظيمات برنامه"};
inline constexpr Text HelpNewTicket{"main.help-new-ticket", u"ثبت قبض جديد"};
inline constexpr Text HelpDefine{"main.help-define", u"تعريف اطلاعات پايه"};
inline constexpr Text HelpAddIndicator{"main.help-add-indicator", u"اضافه نمودن نمايشگر"};
inline constexpr Text HelpTitle{"main.help-title", u"فرم راهنما"};
inline constexpr Text HelpIntro{"main.help-intro", u"راهنماي هر بخش از برنامه را انتخاب کنيد:"};

} // namespace Texts::Main
