/*
 * Holds the wording of the weighings book and the changes book, on screen and in exported files,
 * as constants pairing a "journal."-prefixed key with Persian text. Column headings come first.
 * Next come the names shown for each stored column a change can touch. Then come the values a row
 * can hold: what kind of weighing it records, how a weight was taken, what kind of change it was
 * and which part of the program it touched. The separators that join the parts of a change and the
 * names of exported sheets close the file.
 */
#pragma once

#include "core/texts/text.h"

// How the weighings book and the changes book read on screen and in an exported file.
namespace Texts::Journal {

// The books' columns.
inline constexpr Text ColumnSeq{"journal.column-seq", u"رديف"};
inline constexpr Text ColumnShamsiDate{"journal.column-shamsi-date", u"تاريخ"};
inline constexpr Text ColumnShamsiTime{"journal.column-shamsi-time", u"ساعت"};
inline constexpr Text ColumnUserName{"journal.column-user-name", u"كاربر"};
inline constexpr Text ColumnStation{"journal.column-station", u"ايستگاه"};
inline constexpr Text ColumnSerial{"journal.column-serial", u"سريال قبض"};
// Heads the column giving the row of the stored empty weight.
inline constexpr Text ColumnEmptyId{"journal.column-empty-id", u"رديف وزن خالي"};
inline constexpr Text ColumnWeighing{"journal.column-weighing", u"توزين"};
inline constexpr Text ColumnPlate{"journal.column-plate", u"پلاك"};
inline constexpr Text ColumnWeight{"journal.column-weight", u"وزن"};
// Heads how the weight was taken; TakenStable, TakenUnstable and TakenTyped below are worded as
// answers to it.
inline constexpr Text ColumnTaken{"journal.column-taken", u"نحوه ثبت"};
inline constexpr Text ColumnProfile{"journal.column-profile", u"نمايشگر"};
// Heads the raw string received from the indicator.
inline constexpr Text ColumnFrame{"journal.column-frame", u"رشته دريافتي از نمايشگر"};
inline constexpr Text ColumnRemark{"journal.column-remark", u"توضيحات"};
// The plate letter has its own column beside ColumnPlate.
inline constexpr Text ColumnPlateLetter{"journal.column-plate-letter", u"حرف پلاك"};
inline constexpr Text ColumnTableName{"journal.column-table-name", u"بخش"};
// In the changes book, this heads the key of the changed row, beside ColumnTableName for the part
// it belongs to.
inline constexpr Text ColumnRowKey{"journal.column-row-key", u"كليد رديف"};
inline constexpr Text ColumnChange{"journal.column-change", u"نوع تغيير"};
inline constexpr Text ColumnDetail{"journal.column-detail", u"شرح تغيير"};

// The names of what a change touched.
inline constexpr Text FieldStation{"journal.field-station", u"ايستگاه"};
inline constexpr Text FieldComport{"journal.field-comport", u"پورت"};
inline constexpr Text FieldBaudrate{"journal.field-baudrate", u"سرعت پورت"};
inline constexpr Text FieldParity{"journal.field-parity", u"توازن"};
inline constexpr Text FieldDatabit{"journal.field-databit", u"بيت داده"};
inline constexpr Text FieldStopbit{"journal.field-stopbit", u"بيت توقف"};
inline constexpr Text FieldSw{"journal.field-sw", u"شروع وزن در رشته"};
inline constexpr Text FieldCn{"journal.field-cn", u"تعداد ارقام وزن"};
inline constexpr Text FieldSgn{"journal.field-sgn", u"كد پايان رشته"};
inline constexpr Text FieldWindicatorname{"journal.field-windicatorname", u"نمايشگر"};
inline constexpr Text FieldWindicatorid{"journal.field-windicatorid", u"شماره نمايشگر"};
inline constexpr Text FieldCountbyte{"journal.field-countbyte", u"طول رشته"};
inline constexpr Text FieldReverse{"journal.field-reverse", u"وارونه خواندن رشته"};
inline constexpr Text FieldStartcode{"journal.field-startcode", u"كد آغاز رشته"};
inline constexpr Text FieldSignbyte{"journal.field-signbyte", u"جاي علامت"};
inline constexpr Text FieldSignmask{"journal.field-signmask", u"ماسك علامت"};
inline constexpr Text FieldId{"journal.field-id", u"سريال"};
inline constexpr Text FieldTarikh{"journal.field-tarikh", u"تاريخ"};
inline constexpr Text FieldKalaid{"journal.field-kalaid", u"كالا"};
inline constexpr Text FieldMoshtariid{"journal.field-moshtariid", u"مشتري"};
inline constexpr Text FieldRanandeid{"journal.field-ranandeid", u"راننده"};
inline constexpr Text FieldMabdaid{"journal.field-mabdaid", u"مبدا"};
inline constexpr Text FieldMaghsadid{"journal.field-maghsadid", u"مقصد"};
inline constexpr Text FieldKarbarid{"journal.field-karbarid", u"كاربر"};
inline constexpr Text FieldKhodroid{"journal.field-khodroid", u"پلاك"};
inline constexpr Text FieldKhodroharf{"journal.field-khodroharf", u"حرف پلاك"};
inline constexpr Text FieldKhodrotypeid{"journal.field-khodrotypeid", u"نوع خودرو"};
inline constexpr Text FieldTarefe{"journal.field-tarefe", u"تعرفه"};
inline constexpr Text FieldFirstw{"journal.field-firstw", u"توزين اول"};
inline constexpr Text FieldDatefw{"journal.field-datefw", u"تاريخ توزين اول"};
inline constexpr Text FieldTimefw{"journal.field-timefw", u"ساعت توزين اول"};
inline constexpr Text FieldFirstwtaken{"journal.field-firstwtaken", u"نحوه ثبت توزين اول"};
inline constexpr Text FieldSecendw{"journal.field-secendw", u"توزين دوم"};
inline constexpr Text FieldDatesw{"journal.field-datesw", u"تاريخ توزين دوم"};
inline constexpr Text FieldTimesw{"journal.field-timesw", u"ساعت توزين دوم"};
inline constexpr Text FieldSecendwtaken{"journal.field-secendwtaken", u"نحوه ثبت توزين دوم"};
inline constexpr Text FieldCompelet{"journal.field-compelet", u"تكميل شده"};
inline constexpr Text FieldPrintcount{"journal.field-printcount", u"تعداد چاپ"};
// Constants that repeat a column name after a prefix read as a row key: FieldKalaKalaid,
// FieldMoshtariMoshtariid, FieldRanandeRanandeid, FieldKhodrotypeKhodroid and FieldKarbarKarbarid.
// FieldMabdamaghsadid and FieldFixweightId read the same way. The unprefixed names, such as
// FieldKalaid, read as the thing referred to. The prefix keeps the two readings apart.
inline constexpr Text FieldKalaKalaid{"journal.field-kala-kalaid", u"كليد"};
inline constexpr Text FieldKalacode{"journal.field-kalacode", u"كد كالا"};
inline constexpr Text FieldKalaname{"journal.field-kalaname", u"نام كالا"};
inline constexpr Text FieldGhaymat{"journal.field-ghaymat", u"قيمت"};
inline constexpr Text FieldMoshtariMoshtariid{"journal.field-moshtari-moshtariid", u"كليد"};
inline constexpr Text FieldMoshtaricode{"journal.field-moshtaricode", u"كد مشتري"};
inline constexpr Text FieldMoshtariname{"journal.field-moshtariname", u"نام مشتري"};
inline constexpr Text FieldMobile{"journal.field-mobile", u"موبايل"};
inline constexpr Text FieldRanandeRanandeid{"journal.field-ranande-ranandeid", u"كليد"};
inline constexpr Text FieldRanandecode{"journal.field-ranandecode", u"كد راننده"};
inline constexpr Text FieldRanandename{"journal.field-ranandename", u"نام راننده"};
inline constexpr Text FieldMabdamaghsadid{"journal.field-mabdamaghsadid", u"كليد"};
inline constexpr Text FieldMabdamaghsadcode{"journal.field-mabdamaghsadcode", u"كد مبدا و مقصد"};
inline constexpr Text FieldMabdamaghsadname{"journal.field-mabdamaghsadname", u"نام مبدا و مقصد"};
inline constexpr Text FieldKhodrotypeKhodroid{"journal.field-khodrotype-khodroid", u"كليد"};
inline constexpr Text FieldKhodrocode{"journal.field-khodrocode", u"كد نوع خودرو"};
// FieldKhodroname and FieldKhodrotypeid carry the same wording under different keys.
inline constexpr Text FieldKhodroname{"journal.field-khodroname", u"نوع خودرو"};
inline constexpr Text FieldTarefetozin{"journal.field-tarefetozin", u"تعرفه توزين"};
inline constexpr Text FieldFixweightId{"journal.field-fixweight-id", u"كليد"};
inline constexpr Text FieldPelakid{"journal.field-pelakid", u"پلاك"};
inline constexpr Text FieldEmptyweight{"journal.field-emptyweight", u"وزن خالي"};
inline constexpr Text FieldEmptydate{"journal.field-emptydate", u"تاريخ وزن خالي"};
inline constexpr Text FieldEmptytime{"journal.field-emptytime", u"ساعت وزن خالي"};
inline constexpr Text FieldEmptytaken{"journal.field-emptytaken", u"نحوه ثبت وزن خالي"};
inline constexpr Text FieldKarbarKarbarid{"journal.field-karbar-karbarid", u"كليد"};
inline constexpr Text FieldKarbarname{"journal.field-karbarname", u"نام كاربر"};
inline constexpr Text FieldPassword{"journal.field-password", u"كلمه عبور"};
inline constexpr Text FieldAdmin{"journal.field-admin", u"مدير"};
// These permission names match the captions in admin.h, except that here they have no trailing
// spaces.
inline constexpr Text FieldEnterweight{"journal.field-enterweight", u"مجوز وارد كردن وزن به صورت دستي"};
inline constexpr Text FieldEditrecord{"journal.field-editrecord", u"مجوز ويرايش كالا ، مشتري و قبض"};
inline constexpr Text FieldDeleterecord{"journal.field-deleterecord", u"مجوز حذف قبض ها"};
inline constexpr Text FieldAdd{"journal.field-add", u"مجوز افزودن"};
inline constexpr Text FieldDel{"journal.field-del", u"مجوز حذف"};
inline constexpr Text FieldPrint{"journal.field-print", u"مجوز چاپ"};
inline constexpr Text FieldCompanyname{"journal.field-companyname", u"نام شركت"};
inline constexpr Text FieldCompanydetail{"journal.field-companydetail", u"آدرس ، تلفن و فكس شركت"};
inline constexpr Text FieldReportname{"journal.field-reportname", u"نام گزارش"};
inline constexpr Text FieldRptname{"journal.field-rptname", u"فايل گزارش"};
// The units written into these names, milliseconds and kilograms, are the same as those in the
// settings captions in admin.h.
inline constexpr Text FieldScaleStablems{"journal.field-scale-stablems", u"مدت بررسي وزن ثابت (ميلي ثانيه)"};
inline constexpr Text FieldScaleStableband{"journal.field-scale-stableband", u"حداكثر نوسان وزن ثابت (كيلوگرم)"};
inline constexpr Text FieldScaleStablewaitms{
    "journal.field-scale-stablewaitms",
    u"حداكثر انتظار براي وزن ثابت (ميلي ثانيه)"};
inline constexpr Text FieldScaleRequirestable{"journal.field-scale-requirestable", u"فقط وزن ثابت خوانده شود"};

// Values.
inline constexpr Text NoValue{"journal.no-value", u"(خالي)"};
// %1: the name, %2: its code.
inline constexpr Text NameWithCode{"journal.name-with-code", u"%1 (كد %2)"};
// %1 takes a key whose row no longer exists, so the bare key is shown with a note instead of a
// name.
inline constexpr Text KeyOfRemovedRow{"journal.key-of-removed-row", u"كليد %1 (رديف آن حذف شده است)"};

// What a row of the weighings book records.
inline constexpr Text WeighingStarted{"journal.weighing-started", u"آغاز دفتر"};
inline constexpr Text WeighingFirst{"journal.weighing-first", u"توزين اول"};
inline constexpr Text WeighingSecond{"journal.weighing-second", u"توزين دوم"};
// Names a row that records a stored empty weight rather than a ticket's weighing.
inline constexpr Text WeighingEmpty{"journal.weighing-empty", u"وزن خالي ذخيره شده"};
inline constexpr Text NewSealKey{"journal.new-seal-key", u"كليد مهر تازه"};

// How a weight was taken.
inline constexpr Text TakenStable{"journal.taken-stable", u"از نمايشگر، وزن ثابت"};
inline constexpr Text TakenUnstable{"journal.taken-unstable", u"از نمايشگر، وزن ناپايدار"};
inline constexpr Text TakenTyped{"journal.taken-typed", u"دستي"};

// What a row of the changes book records.
inline constexpr Text ChangeInsert{"journal.change-insert", u"افزودن"};
inline constexpr Text ChangeUpdate{"journal.change-update", u"ويرايش"};
inline constexpr Text ChangeDelete{"journal.change-delete", u"حذف"};
// ChangeSettings and ChangeRestore name changes that are not an insert, update or delete of a
// single row: a settings change and the restoring of a backup.
inline constexpr Text ChangeSettings{"journal.change-settings", u"تغيير تنظيمات"};
inline constexpr Text ChangeRestore{"journal.change-restore", u"بازگرداني پشتيبان"};

// The parts of the program a change touched.
inline constexpr Text TableTicket{"journal.table-ticket", u"قبض"};
inline constexpr Text TableEmptyWeight{"journal.table-empty-weight", u"وزن خالي"};
inline constexpr Text TableGoods{"journal.table-goods", u"كالا"};
inline constexpr Text TableCustomer{"journal.table-customer", u"مشتري"};
inline constexpr Text TableDriver{"journal.table-driver", u"راننده"};
inline constexpr Text TablePlaces{"journal.table-places", u"مبدا و مقصد"};
inline constexpr Text TableVehicleType{"journal.table-vehicle-type", u"نوع خودرو"};
inline constexpr Text TableUsers{"journal.table-users", u"كاربران"};
inline constexpr Text TableSettings{"journal.table-settings", u"تنظيمات"};
inline constexpr Text TableStation{"journal.table-station", u"تنظيمات ايستگاه"};
inline constexpr Text TableReports{"journal.table-reports", u"گزارش ها"};
inline constexpr Text TableSealKey{"journal.table-seal-key", u"كليد مهر"};

// Between the parts of a change: changed values, then other ones.
inline constexpr Text PairsSeparator{"journal.pairs-separator", u"؛ "};
inline constexpr Text PartsSeparator{"journal.parts-separator", u"، "};

// The sheet of an exported book.
inline constexpr Text SheetWeighings{"journal.sheet-weighings", u"دفتر توزين"};
inline constexpr Text SheetChanges{"journal.sheet-changes", u"دفتر تغييرات"};

} // namespace Texts::Journal
