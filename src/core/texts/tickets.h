/*
 * Text constants that pair a dotted key under "tickets." with the Persian wording of the
 * weighing-ticket form, its message boxes and its refusals. ticket.cpp and ticketrules.cpp use
 * them by name: some are returned directly as a Said, some through str(), and some through the
 * notChosen and notFound pointers of the lookups table. Texts with %1 or %2 get their arguments
 * from whoever shows them, filled in order.
 */
#pragma once

#include "core/texts/text.h"

// The weighing ticket: its form and the rules behind it.
namespace Texts::Tickets {

// The form and its controls.
inline constexpr Text FormTitle{"tickets.form-title", u"فرم ثبت قبض جديد"};
inline constexpr Text NewBanner{"tickets.new-banner", u"ثبت قبض جديد"};
// Takes one argument, in %1, from whoever shows it.
inline constexpr Text StoredBanner{"tickets.stored-banner", u"مشاهده و ويرايش قبض شماره %1"};
inline constexpr Text PlateLabel{"tickets.plate-label", u"شماره پلاك"};
inline constexpr Text Iran{"tickets.iran", u"ايران"};
inline constexpr Text PlateHint{"tickets.plate-hint", u"دو رقم ، سه رقم ، کد ايران و سپس حرف پلاک را وارد کنيد"};
inline constexpr Text NamesGroup{"tickets.names-group", u"مشخصات بار"};
inline constexpr Text CodeTip{"tickets.code-tip", u"كد را وارد و Enter را بزنيد"};
inline constexpr Text GoodsLabel{"tickets.goods-label", u"كد و نام كالا"};
inline constexpr Text CustomerLabel{"tickets.customer-label", u"كد و نام مشتري"};
inline constexpr Text DriverLabel{"tickets.driver-label", u"كد و نام راننده"};
inline constexpr Text VehicleTypeLabel{"tickets.vehicle-type-label", u"كد و نوع خودرو"};
inline constexpr Text OriginLabel{"tickets.origin-label", u"كد و نام مبدا"};
inline constexpr Text DestinationLabel{"tickets.destination-label", u"كد و نام مقصد"};
// The blanks before and after these button texts are part of the text, and they reach the screen
// as they stand.
inline constexpr Text AddGoods{"tickets.add-goods", u" ثبت كالا      "};
inline constexpr Text AddCustomer{"tickets.add-customer", u" ثبت مشتري"};
inline constexpr Text AddDriver{"tickets.add-driver", u" ثبت راننده   "};
inline constexpr Text AddVehicleType{"tickets.add-vehicle-type", u" ثبت نوع خودرو"};
inline constexpr Text AddOrigin{"tickets.add-origin", u" ثبت مبدا      "};
inline constexpr Text AddDestination{"tickets.add-destination", u" ثبت مقصد    "};
inline constexpr Text WeightsGroup{"tickets.weights-group", u"توزين"};
inline constexpr Text FirstWeighing{"tickets.first-weighing", u"توزين اول"};
inline constexpr Text SecondWeighing{"tickets.second-weighing", u"توزين دوم"};
inline constexpr Text Kilograms{"tickets.kilograms", u"كيلوگرم"};
inline constexpr Text ReadWeight{"tickets.read-weight", u"خواندن وزن از باسكول"};
inline constexpr Text Save{"tickets.save", u"ثبت قبض"};
inline constexpr Text EmptyWeight{"tickets.empty-weight", u"ثبت وزن خالي بار"};
inline constexpr Text Help{"tickets.help", u"راهنما"};
inline constexpr Text Exit{"tickets.exit", u"خـــــروج"};

// Message titles.
inline constexpr Text Notice{"tickets.notice", u"توجه"};
// These two are titles for message boxes, not messages themselves.
inline constexpr Text Error{"tickets.error", u"خطا"};

// What the form says and asks.
inline constexpr Text Gone{"tickets.gone", u"اين قبض در بانك اطلاعات پيدا نشد ؛ ممكن است حذف شده باشد"};
inline constexpr Text NoSuchCode{"tickets.no-such-code", u"چنين كدي در ليست موجود نيست"};
inline constexpr Text FirstAgain{"tickets.first-again",
                                 u"توزين اول قبلا انجام شده است آيا ميخواهيد وزن ثبت شده را تغيير دهيد؟"};
inline constexpr Text SecondAgain{"tickets.second-again",
                                  u"توزين دوم قبلا انجام شده است آيا ميخواهيد وزن ثبت شده را تغيير دهيد؟"};
inline constexpr Text WhichTicket{"tickets.which-ticket",
                                  u"براي اين شماره پلاك امروز قبض باز ثبت شده است . قبض همين خودرو را انتخاب كنيد"};
// Two arguments, filled in the order %1, %2.
inline constexpr Text TicketOption{"tickets.ticket-option", u"قبض %1 : پلاك %2"};
inline constexpr Text NewTicketOption{"tickets.new-ticket-option", u"قبض جديد"};
inline constexpr Text UseEmptyWeight{
    "tickets.use-empty-weight",
    u"خودرو با اين شماره پلاك داراي وزن خالي ذخيره شده مي باشد آيا از وزن خالي استفاده شود؟"};
// The weighing log's source of a stored empty weight.
inline constexpr Text StoredEmptyWeight{"tickets.stored-empty-weight", u"وزن خالي ذخيره شده پلاک %1"};
inline constexpr Text PrintQuestion{"tickets.print-question", u"اطلاعات قبض کامل شده است آيا ميخواهيد قبض چاپ شود؟"};
inline constexpr Text Saved{"tickets.saved", u"اطلاعات قبض با موفقيت ثبت شد"};
// Under the two above: the serial the office quotes.
inline constexpr Text SerialLine{"tickets.serial-line", u"\nشماره قبض : %1"};
inline constexpr Text LeaveUnsaved{"tickets.leave-unsaved",
                                   u"اطلاعات وارد شده ثبت نشده است . آيا ميخواهيد بدون ثبت قبض خارج شويد؟"};

// Why a ticket is not saved.
inline constexpr Text PlateAndNames{
    "tickets.plate-and-names",
    u"پلاك وارد شده بايد 5 رقمي و رقم اول صفر نباشد و نام كالا  ، مشتري ، راننده ، مبدا و مقصد از ليست انتخاب شود"};
// saveRefusal returns this only for an existing ticket whose entries have canEditRecords equal to
// 0.
inline constexpr Text NoEditRight{"tickets.no-edit-right",
                                  u"شما دسترسي لازم جهت انجام تغييرات را نداريد . لطفا با مدير سيستم خود تماس بگيريد"};
// The lookups table in ticketrules.cpp points at these as each lookup's notChosen text. That text
// is the refusal given when the lookup's key is still 0.
inline constexpr Text GoodsNotChosen{"tickets.goods-not-chosen", u" نام كالا را از ليست انتخاب كنيد "};
inline constexpr Text CustomerNotChosen{"tickets.customer-not-chosen", u" نام مشتري را از ليست انتخاب كنيد "};
inline constexpr Text DriverNotChosen{"tickets.driver-not-chosen", u" نام راننده را از ليست انتخاب كنيد "};
inline constexpr Text VehicleTypeNotChosen{"tickets.vehicle-type-not-chosen", u" نوع خودرو را از ليست انتخاب كنيد "};
// The same words with one blank more, as the check of a vehicle type gone says it.
inline constexpr Text VehicleTypeNotFound{"tickets.vehicle-type-not-found", u"  نوع خودرو را از ليست انتخاب كنيد "};
inline constexpr Text OriginNotChosen{"tickets.origin-not-chosen", u" نام مبدا را از ليست انتخاب كنيد "};
inline constexpr Text DestinationNotChosen{"tickets.destination-not-chosen", u" نام مقصد را از ليست انتخاب كنيد "};
// saveRefusal returns this when either weight box is empty, before any number check.
inline constexpr Text EmptyWeightBox{"tickets.empty-weight-box", u" باكس وزن ها نمي تواند خالي باشد "};
inline constexpr Text NotANumber{"tickets.not-a-number", u"وزن وارد شده عدد نيست . لطفا وزن را دوباره از باسكول بخوانيد"};
inline constexpr Text IdleWeight{"tickets.idle-weight",
                                 u"وزني از باسكول خوانده نشده است . لطفا پس از اتصال باسكول وزن را دوباره بخوانيد"};
// TicketBook::refusal returns this for a stored weight below zero. negativeWeightText gives it for
// a box text that starts with a minus sign.
inline constexpr Text NegativeWeight{"tickets.negative-weight",
                                     u"وزن منفي قابل ثبت نيست . لطفا باسكول را صفر كنيد و وزن را دوباره بخوانيد"};
inline constexpr Text TypedMinus{"tickets.typed-minus",
                                 u"وزن منفي قابل ثبت نيست . لطفا وزن را بدون علامت منفي وارد كنيد"};
// Both refusal paths return this when the two weights read as exactly 0.
inline constexpr Text OneWeightNeeded{"tickets.one-weight-needed", u" براي ثبت قبض وارد كردن يكي از وزن ها الزامي است "};
// This is the default case of storeFailureText, used for every store failure it has no own text
// for.
inline constexpr Text StoreFailed{"tickets.store-failed", u"خطايي در اتصال به بانك اطلاعات صورت گرفته است "};
// Never shown: the widest letters the plate letter box must hold.
inline constexpr Text PlateLetterSample{"tickets.plate-letter-sample", u"ژژژ"};

} // namespace Texts::Tickets
