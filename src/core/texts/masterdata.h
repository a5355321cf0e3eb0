/*
 * Declares the master data screen's words: message titles, refusals of a save, edit or removal,
 * tab and button captions, and the field labels for goods, customers, drivers, places, empty
 * weights and vehicle types. Each is a Text under a "masterdata." id. The refusals come as one
 * Incomplete text and one CodeTaken text per kind of row, so a new kind of row needs a pair of its
 * own. RenameNote is the only text here with a marker to fill.
 */
#pragma once

#include "core/texts/text.h"

// The words of the master data screen and of its rules.
namespace Texts::MasterData {

// Titles of its messages.
inline constexpr Text Notice{"masterdata.notice", u"توجه"};
// Error and Notice share their words with the titles of the same names in Login, Main and Reports,
// each under its own id.
inline constexpr Text Error{"masterdata.error", u"خطا"};

// Refusals of a save, an Edit or a removal.
inline constexpr Text GoodsIncomplete{"masterdata.goods-incomplete", u"اطلاعات مربوط به کالا حتما بايد به صورت كامل وارد شود "};
inline constexpr Text CustomerIncomplete{"masterdata.customer-incomplete", u"اطلاعات مربوط به مشتري حتما بايد به صورت كامل وارد شود "};
inline constexpr Text DriverIncomplete{"masterdata.driver-incomplete", u"اطلاعات مربوط به راننده حتما بايد به صورت كامل وارد شود "};
inline constexpr Text PlaceIncomplete{"masterdata.place-incomplete", u"اطلاعات مربوط به مبدا و مقصد حتما بايد به صورت كامل وارد شود "};
inline constexpr Text VehicleTypeIncomplete{"masterdata.vehicle-type-incomplete", u"نوع خودرو ، كد و تعرفه توزين را وارد نماييد"};
// There is one CodeTaken text per kind of row, in the same order as the Incomplete texts above,
// and every one of them ends with a blank.
inline constexpr Text GoodsCodeTaken{"masterdata.goods-code-taken", u"کالا با چنين کدي قبلا ثبت شده است "};
inline constexpr Text CustomerCodeTaken{"masterdata.customer-code-taken", u"مشتري با چنين کدي قبلا ثبت شده است "};
inline constexpr Text DriverCodeTaken{"masterdata.driver-code-taken", u"راننده با چنين کدي قبلا ثبت شده است "};
inline constexpr Text PlaceCodeTaken{"masterdata.place-code-taken", u"مبدا يا مقصد با چنين کدي قبلا ثبت شده است "};
inline constexpr Text VehicleTypeCodeTaken{"masterdata.vehicle-type-code-taken", u"خودرو با چنين کدي قبلا ثبت شده است "};
inline constexpr Text CodeZero{"masterdata.code-zero", u"كد 0 قابل تغيير نيست"};
inline constexpr Text FixedRow{"masterdata.fixed-row", u"اين گزينه قابل تغيير نيست"};
inline constexpr Text NoEditRight{"masterdata.no-edit-right", u"شما دسترسي لازم جهت انجام تغييرات را نداريد . لطفا با مدير سيستم خود تماس بگيريد"};
// These are the same words as Main::NoDeleteRight under a different id.
inline constexpr Text NoDeleteRight{"masterdata.no-delete-right", u"شما دسترسي لازم جهت حذف رکوردها را نداريد . لطفا با مدير سيستم خود تماس بگيريد"};
inline constexpr Text NoWeightRight{"masterdata.no-weight-right", u"شما دسترسي لازم جهت وارد كردن وزن با دست را نداريد . وزن را از باسكول بخوانيد"};
inline constexpr Text NotFound{"masterdata.not-found", u"رديف مورد نظر در بانک اطلاعاتي يافت نشد"};
// This single message covers both the plate and the weight. Its leading blank and the doubled
// blank inside it are part of the words, and str() keeps them.
inline constexpr Text PlateRule{"masterdata.plate-rule", u" پلاك را به صورت يك عدد 7 رقمي از چپ به راست  وارد نماييد و وزن را هم وارد كنيد"};
inline constexpr Text NotAWeight{"masterdata.not-a-weight", u"وزن خالي بايد عددي بزرگتر از صفر باشد"};
inline constexpr Text PlateTaken{"masterdata.plate-taken", u"پلاك وارد شده تكراري است جهت تغيير وزن خالي از دكمه اصلاح وزن استفاده نماييد"};
inline constexpr Text StoreFailed{"masterdata.store-failed", u"عمليات روي بانک اطلاعاتي انجام نشد"};

// The screen.
inline constexpr Text Title{"masterdata.title", u"تعــــاريـــــف"};
inline constexpr Text GoodsTab{"masterdata.goods-tab", u"ثبت کالا"};
inline constexpr Text CustomersTab{"masterdata.customers-tab", u"ثبت مشتري"};
inline constexpr Text DriversTab{"masterdata.drivers-tab", u" ثبت راننده "};
inline constexpr Text PlacesTab{"masterdata.places-tab", u" ثبت مبدا و مقصد "};
inline constexpr Text EmptyWeightsTab{"masterdata.empty-weights-tab", u" ثبت وزن خالي بار "};
inline constexpr Text VehicleTypesTab{"masterdata.vehicle-types-tab", u" ثبت نوع خودرو"};
inline constexpr Text Help{"masterdata.help", u"راهنما"};
inline constexpr Text Exit{"masterdata.exit", u"خـــــروج"};
inline constexpr Text New{"masterdata.new", u"جـــديد"};
inline constexpr Text Save{"masterdata.save", u"ثبـــــت"};
inline constexpr Text Edit{"masterdata.edit", u"اصـــلاح "};
inline constexpr Text EditWeight{"masterdata.edit-weight", u"اصـــلاح وزن"};
inline constexpr Text Cancel{"masterdata.cancel", u"انصراف"};
inline constexpr Text ReadWeight{"masterdata.read-weight", u"خواندن وزن از باسكول"};
// "توجه : تغيير و ويرايش نام كالا باعث تغيير نام كالا ، در كليه قبض هاي ثبت شده ميشود": %1 what is renamed.
inline constexpr Text RenameNote{"masterdata.rename-note", u"توجه : تغيير و ويرايش %1 باعث تغيير %1 ، در كليه قبض هاي ثبت شده ميشود"};
inline constexpr Text GoodsName{"masterdata.goods-name", u"نام كالا"};
inline constexpr Text GoodsCode{"masterdata.goods-code", u"كد كالا"};
inline constexpr Text GoodsPrice{"masterdata.goods-price", u"قيمت واحد كالا-ريال"};
inline constexpr Text CustomerName{"masterdata.customer-name", u"نام مشتري"};
inline constexpr Text CustomerCode{"masterdata.customer-code", u"كد مشتري"};
inline constexpr Text Mobile{"masterdata.mobile", u"تلفن همراه"};
inline constexpr Text DriverName{"masterdata.driver-name", u"نام راننده"};
inline constexpr Text DriverCode{"masterdata.driver-code", u"كد راننده"};
inline constexpr Text PlaceName{"masterdata.place-name", u"نام مبدا و مقصد"};
inline constexpr Text PlaceCode{"masterdata.place-code", u"كد "};
inline constexpr Text VehicleType{"masterdata.vehicle-type", u"نوع خودرو"};
inline constexpr Text VehicleTypeCode{"masterdata.vehicle-type-code", u"كد خودرو"};
inline constexpr Text WeighingFee{"masterdata.weighing-fee", u"حق توزين-ريال"};
inline constexpr Text Plate{"masterdata.plate", u"شماره پلاک"};
inline constexpr Text PlateHint{"masterdata.plate-hint", u"فقط اعداد از چپ به راست"};
inline constexpr Text PlateLetter{"masterdata.plate-letter", u"حرف پلاک"};
inline constexpr Text EmptyWeight{"masterdata.empty-weight", u"وزن خالي"};

} // namespace Texts::MasterData
