#pragma once

#include "core/texts/text.h"

// The settings screen, the audit screen and the indicator wizard.
namespace Texts::Admin {

// Titles.
inline constexpr Text Notice{"admin.notice", u"توجه"};
inline constexpr Text Error{"admin.error", u"خطا"};
inline constexpr Text Warning{"admin.warning", u"هشدار"};
inline constexpr Text Caution{"admin.caution", u"اخطار"};

// Settings: loading, password, company.
inline constexpr Text LoadFailed{
    "admin.load-failed",
    u"خطايي در ارتباط با بانک اطلاعات رخ داده است ممکن است مربوط به بانک نمايشگرها باشد با فروشگاه اينترنتي نوسيتا تماس بگيريد "};
inline constexpr Text Saved{"admin.saved", u"تغييرات با موفقيت ثبت شد "};
inline constexpr Text NewPasswordMissing{"admin.new-password-missing",
                                         u"براي ذخيره تنظيمات مي بايست رمز عبور جديد وارد شده باشد "};
inline constexpr Text PasswordNotSaved{
    "admin.password-not-saved",
    u"رمز عبور جديد ذخيره نشد: خطايي در ارتباط با بانک اطلاعات رخ داده است . رمز عبور قبلي همچنان معتبر است"};
inline constexpr Text CompanyNotSaved{"admin.company-not-saved",
                                      u"اطلاعات شرکت ثبت نشد: خطايي در ارتباط با بانک اطلاعات رخ داده است"};

// Settings: accounts.
inline constexpr Text UserFieldsMissing{"admin.user-fields-missing", u"نام کاربري و کلمه عبور نمي توانند خالي باشند "};
inline constexpr Text UserNotSaved{"admin.user-not-saved",
                                   u"اطلاعات کاربر ثبت نشد: خطايي در ارتباط با بانک اطلاعات رخ داده است"};

// Settings: backup and restore.
inline constexpr Text SameName{"admin.same-name",
                               u"فايل هم نامي در مسير مشخص شده شما وجود دارد لطفا نام فايل را تغيير دهيد"};
inline constexpr Text BackupFailed{"admin.backup-failed", u"پشتيبان گيري انجام نشد ."};
inline constexpr Text BackupSaved{"admin.backup-saved", u"پشتيبان در %1 ذخيره شد"};
inline constexpr Text NoRestoreRight{
    "admin.no-restore-right",
    u"شما دسترسي لازم جهت  بازکردن فايل پشتيبان را نداريد . لطفا با مدير سيستم خود تماس بگيريد"};
inline constexpr Text RestoreQuestion{"admin.restore-question",
                                      u"باز کردن پشتيبان باعث حذف اطلاعات قبلي خواهد شد . آيا اطلاعات جايگزين گردد؟"};
inline constexpr Text RestoreFailed{"admin.restore-failed", u"فايل پشتيبان باز نشد ."};
inline constexpr Text RestoreKeptCopy{"admin.restore-kept-copy",
                                      u"\nنسخه اطلاعات پيش از باز کردن پشتيبان در اين مسير نگهداري شده است :\n"};
inline constexpr Text RestoreNothingChanged{"admin.restore-nothing-changed", u" اطلاعات فعلي بدون تغيير باقي ماند ."};
inline constexpr Text RestoredOnServer{
    "admin.restored-on-server",
    u"اطلاعات فايل پشتيبان با موفقيت جايگزين شد . بانک اطلاعات قبلي با نام زير روي سرور نگهداري مي شود و تا زماني که مدير سيستم آن را حذف نکند باقي مي ماند :\n"};
inline constexpr Text RestoredToFile{
    "admin.restored-to-file",
    u"اطلاعات فايل پشتيبان با موفقيت جايگزين شد . نسخه اطلاعات قبلي در اين مسير نگهداري مي شود :\n"};
inline constexpr Text RestartNeeded{"admin.restart-needed", u"\nبرنامه بسته خواهد شد . لطفا مجددا برنامه را اجرا نماييد"};
inline constexpr Text FindingsHeader{"admin.findings-header",
                                     u"دفتر توزين فايل پشتيبان با کليد مهر اين برنامه بررسي شد و با آن نمي خواند :\n"};
inline constexpr Text FindingsMore{"admin.findings-more", u"و %1 مورد ديگر"};
inline constexpr Text FindingsQuestion{"admin.findings-question",
                                       u"\n\nآيا با وجود اين مغايرت ها اطلاعات فايل پشتيبان جايگزين گردد؟"};

// Settings: port, indicator and stability.
inline constexpr Text PortFailed{"admin.port-failed", u"خطايي در باز کردن پورت اتفاق افتاده است شماره پورت را بررسي کنيد"};
inline constexpr Text PortSaved{
    "admin.port-saved",
    u"تغييرات با موفقيت ثبت شد براي شناسايي نمايشگر برنامه بسته خواهد شد . لطفا مجددا برنامه را اجرا نماييد"};
inline constexpr Text StabilityNotSaved{"admin.stability-not-saved",
                                        u"تنظيمات پايداري وزن ثبت نشد: خطايي در ارتباط با بانک اطلاعات رخ داده است"};
inline constexpr Text StabilitySaved{"admin.stability-saved", u"تنظيمات پايداري وزن ثبت شد"};

// Settings: the weighing log's check.
inline constexpr Text VerifyNotRun{"admin.verify-not-run", u"بررسي دفتر انجام نشد: "};

// Audit screen.
inline constexpr Text NoAuditRight{
    "admin.no-audit-right",
    u"شما دسترسي لازم جهت مشاهده دفتر توزين و دفتر تغييرات را نداريد . لطفا با مدير سيستم خود تماس بگيريد"};
inline constexpr Text WrongDate{"admin.wrong-date", u"تاريخ وارد شده صحيح نيست"};
inline constexpr Text BooksNotRead{"admin.books-not-read", u"خطايي در ارتباط با بانك اطلاعات صورت گرفته است "};
inline constexpr Text FileNotSaved{"admin.file-not-saved", u"فايل ذخيره نشد ."};
inline constexpr Text RowsSaved{"admin.rows-saved", u"%1 رديف در فايل ذخيره شد :\n%2"};

// Indicator wizard.
inline constexpr Text LineIncomplete{"admin.line-incomplete", u"تمامي تنظيمات مقابل را انجام دهيد"};
inline constexpr Text FileNotMade{"admin.file-not-made", u"فايل ساخته نشد:\n"};
inline constexpr Text ProfileIncomplete{"admin.profile-incomplete", u"نام نمايشگر و تنظيمات مربوط به آنرا به درستي وارد نماييد"};
inline constexpr Text StationNotSaved{"admin.station-not-saved", u"تنظيمات اين ايستگاه ثبت نشد:\n"};
inline constexpr Text StationSaved{
    "admin.station-saved",
    u"نمايشگر و تنظيمات پورت براي ايستگاه %1 ثبت شد . براي شناسايي نمايشگر برنامه را مجددا اجرا نماييد"};
inline constexpr Text BoxesIncomplete{"admin.boxes-incomplete", u"تمامي باکس ها را کامل کنيد"};
inline constexpr Text ProfileOutOfRange{"admin.profile-out-of-range", u"مقادير SW ، CN و Sgn بايد عددي از 0 تا 255 باشند"};
inline constexpr Text ProfileNotAdded{"admin.profile-not-added", u"نمايشگر جديد ثبت نشد:\n"};
inline constexpr Text ProfileAdded{"admin.profile-added", u"نمايشگر جديد با موفقيت اضافه شد"};
inline constexpr Text ProfilesReplaced{"admin.profiles-replaced",
                                       u"اطلاعات نمايشگرها جايگزين شد. اطلاعات قبلي در اين فايل نگهداري شد:\n"};
inline constexpr Text ProfilesNotReplaced{"admin.profiles-not-replaced", u"اطلاعات نمايشگرها جايگزين نشد:\n"};

} // namespace Texts::Admin
