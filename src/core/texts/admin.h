/*
 * Holds the wording of the settings window, the books window and the indicator wizard as
 * constants, each pairing an "admin."-prefixed key with its Persian text as a UTF-16 literal.
 * Being inline constexpr, each constant is one object shared by every file that includes this
 * header, and it is fixed at compile time. The caller fills any %1 or %2 mark. Several texts open
 * or close with a newline or a space because they are written to be joined to a path, a reason or
 * another sentence, so that spacing must survive any rewording.
 */
#pragma once

#include "core/texts/text.h"

// The settings screen, the audit screen and the indicator wizard.
namespace Texts::Admin {

// Titles.
inline constexpr Text Notice{"admin.notice", u"توجه"};
inline constexpr Text Error{"admin.error", u"خطا"};
// Warning and Caution are separate titles with their own keys and wording, so changing one leaves
// the other as it is.
inline constexpr Text Warning{"admin.warning", u"هشدار"};
inline constexpr Text Caution{"admin.caution", u"اخطار"};

// Settings: loading, password, company.
inline constexpr Text LoadFailed{
    "admin.load-failed",
    u"خطايي در ارتباط با بانک اطلاعات رخ داده است ممکن است مربوط به بانک نمايشگرها باشد با فروشگاه اينترنتي نوسيتا تماس بگيريد "};
inline constexpr Text Saved{"admin.saved", u"تغييرات با موفقيت ثبت شد "};
inline constexpr Text NewPasswordMissing{"admin.new-password-missing",
                                         u"براي ذخيره تنظيمات مي بايست رمز عبور جديد وارد شده باشد "};
// The text tells the user that the previous password is still valid, so it fits only a failure
// that left the stored password untouched.
inline constexpr Text PasswordNotSaved{
    "admin.password-not-saved",
    u"رمز عبور جديد ذخيره نشد: خطايي در ارتباط با بانک اطلاعات رخ داده است . رمز عبور قبلي همچنان معتبر است"};
// Like PasswordNotSaved and UserNotSaved, it names what was not saved ahead of the shared
// database-error clause, so the user can tell which part failed.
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
// %1 takes the path the backup was written to.
inline constexpr Text BackupSaved{"admin.backup-saved", u"پشتيبان در %1 ذخيره شد"};
inline constexpr Text NoRestoreRight{
    "admin.no-restore-right",
    u"شما دسترسي لازم جهت  بازکردن فايل پشتيبان را نداريد . لطفا با مدير سيستم خود تماس بگيريد"};
// Warns that opening the backup removes the current data and asks for a yes or no before anything
// is replaced.
inline constexpr Text RestoreQuestion{"admin.restore-question",
                                      u"باز کردن پشتيبان باعث حذف اطلاعات قبلي خواهد شد . آيا اطلاعات جايگزين گردد؟"};
inline constexpr Text RestoreFailed{"admin.restore-failed", u"فايل پشتيبان باز نشد ."};
// Opens and closes with a newline and ends in a colon: it is written to be appended to another
// message and followed by the path of the copy kept from before the restore.
inline constexpr Text RestoreKeptCopy{"admin.restore-kept-copy",
                                      u"\nنسخه اطلاعات پيش از باز کردن پشتيبان در اين مسير نگهداري شده است :\n"};
// The leading space lets it follow another sentence on the same line.
inline constexpr Text RestoreNothingChanged{"admin.restore-nothing-changed", u" اطلاعات فعلي بدون تغيير باقي ماند ."};
// Both restore-success texts end in a colon and a newline so a name or path can follow. This one
// says the earlier database stays on the server until the system administrator removes it.
// RestoredToFile instead points to a path where the previous data is kept.
inline constexpr Text RestoredOnServer{
    "admin.restored-on-server",
    u"اطلاعات فايل پشتيبان با موفقيت جايگزين شد . بانک اطلاعات قبلي با نام زير روي سرور نگهداري مي شود و تا زماني که مدير سيستم آن را حذف نکند باقي مي ماند :\n"};
inline constexpr Text RestoredToFile{
    "admin.restored-to-file",
    u"اطلاعات فايل پشتيبان با موفقيت جايگزين شد . نسخه اطلاعات قبلي در اين مسير نگهداري مي شود :\n"};
// The leading newline puts it under the message it is added to. It tells the user that the program
// will close and must be started again.
inline constexpr Text RestartNeeded{"admin.restart-needed", u"\nبرنامه بسته خواهد شد . لطفا مجددا برنامه را اجرا نماييد"};
// Says the backup's weighing book was checked with this program's seal key and does not agree with
// it. The trailing newline puts the listed findings on the lines below.
inline constexpr Text FindingsHeader{"admin.findings-header",
                                     u"دفتر توزين فايل پشتيبان با کليد مهر اين برنامه بررسي شد و با آن نمي خواند :\n"};
// %1 takes how many findings are left out of the list.
inline constexpr Text FindingsMore{"admin.findings-more", u"و %1 مورد ديگر"};
// The two leading newlines leave a blank line between the findings and the question whether to
// restore despite them.
inline constexpr Text FindingsQuestion{"admin.findings-question",
                                       u"\n\nآيا با وجود اين مغايرت ها اطلاعات فايل پشتيبان جايگزين گردد؟"};
// Covers a backup made before the weighing book existed: its tickets cannot be checked, and the
// current weighing book is set aside, so the user must confirm.
inline constexpr Text UnloggedRestoreQuestion{
    "admin.unlogged-restore-question",
    u"فايل پشتيبان انتخاب شده مربوط به پيش از دفتر توزين است و قبض هاي آن قابل بررسي نيستند . دفتر توزين فعلي کنار گذاشته مي شود . آيا با اين وجود اطلاعات جايگزين گردد؟"};
// The same case as UnloggedRestoreQuestion, worded as a refusal: only the system administrator may
// restore such a backup.
inline constexpr Text UnloggedRestoreAdminOnly{
    "admin.unlogged-restore-admin-only",
    u"فايل پشتيبان انتخاب شده مربوط به پيش از دفتر توزين است و قبض هاي آن قابل بررسي نيستند . جايگزيني آن فقط توسط مدير سيستم ممکن است"};

// Settings: port, indicator and stability.
inline constexpr Text PortFailed{"admin.port-failed", u"خطايي در باز کردن پورت اتفاق افتاده است شماره پورت را بررسي کنيد"};
// Unlike Saved, this one also tells the user that the program will close so the indicator can be
// detected on the next start.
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
// %1 takes the number of rows written, and %2, after a newline, the file they went to.
inline constexpr Text RowsSaved{"admin.rows-saved", u"%1 رديف در فايل ذخيره شد :\n%2"};

// Indicator wizard.
inline constexpr Text LineIncomplete{"admin.line-incomplete", u"تمامي تنظيمات مقابل را انجام دهيد"};
// Ends in a newline so the reason for the failure can follow on its own line. StationNotSaved,
// ProfileNotAdded and ProfilesNotReplaced end the same way.
inline constexpr Text FileNotMade{"admin.file-not-made", u"فايل ساخته نشد:\n"};
inline constexpr Text ProfileIncomplete{"admin.profile-incomplete", u"نام نمايشگر و تنظيمات مربوط به آنرا به درستي وارد نماييد"};
inline constexpr Text StationNotSaved{"admin.station-not-saved", u"تنظيمات اين ايستگاه ثبت نشد:\n"};
// %1 names the station whose indicator and port settings were stored. The text asks for a restart
// so the indicator can be detected.
inline constexpr Text StationSaved{
    "admin.station-saved",
    u"نمايشگر و تنظيمات پورت براي ايستگاه %1 ثبت شد . براي شناسايي نمايشگر برنامه را مجددا اجرا نماييد"};
inline constexpr Text BoxesIncomplete{"admin.boxes-incomplete", u"تمامي باکس ها را کامل کنيد"};
// The range 0 to 255 is written into the text, so the text must change along with any limit the
// wizard puts on SW, CN and Sgn. Unlike ProfileLegend, it needs no right-to-left mark, because the
// line begins with Persian words.
inline constexpr Text ProfileOutOfRange{"admin.profile-out-of-range", u"مقادير SW ، CN و Sgn بايد عددي از 0 تا 255 باشند"};
inline constexpr Text ProfileNotAdded{"admin.profile-not-added", u"نمايشگر جديد ثبت نشد:\n"};
inline constexpr Text ProfileAdded{"admin.profile-added", u"نمايشگر جديد با موفقيت اضافه شد"};
// Ends in a newline for the path of the file that kept the previous indicator data.
inline constexpr Text ProfilesReplaced{"admin.profiles-replaced",
                                       u"اطلاعات نمايشگرها جايگزين شد. اطلاعات قبلي در اين فايل نگهداري شد:\n"};
inline constexpr Text ProfilesNotReplaced{"admin.profiles-not-replaced", u"اطلاعات نمايشگرها جايگزين نشد:\n"};

// The settings window.
inline constexpr Text SettingsTitle{"admin.settings-title", u"تنظيمات"};
// The spaces padding both ends of each tab title are part of the text.
inline constexpr Text PasswordTab{"admin.password-tab", u"  تغيير کلمه عبور  "};
inline constexpr Text DatabaseTab{"admin.database-tab", u"  بانک اطلاعاتي  "};
inline constexpr Text PortTab{"admin.port-tab", u"  تنظيمات پورت و نمايشگر "};
inline constexpr Text UsersTab{"admin.users-tab", u"  مديريت کاربران  "};
inline constexpr Text CompanyTab{"admin.company-tab", u"  ويرايش اطلاعات شرکت  "};
// EvidenceTab and the books window's WeighingsBook carry the same wording under different keys, so
// either can be reworded alone.
inline constexpr Text EvidenceTab{"admin.evidence-tab", u"  دفتر توزين  "};
inline constexpr Text Help{"admin.help", u"راهنما"};
// Exit, like SaveUser, stretches its word with tatweel characters, and they are part of the text.
inline constexpr Text Exit{"admin.exit", u"خـــــروج"};

// Settings: password.
inline constexpr Text SaveSettings{"admin.save-settings", u" ثبت تنظيمات"};
inline constexpr Text UserNameCaption{"admin.user-name-caption", u"نام کاربر :"};
inline constexpr Text OldPasswordCaption{"admin.old-password-caption", u"کلمه عبور فعلي :"};
inline constexpr Text NewPasswordCaption{"admin.new-password-caption", u"کلمه عبور جديد :"};
// Tells the user that the new-password box is enabled only after the current password has been
// entered.
inline constexpr Text PasswordHint{
    "admin.password-hint",
    u"پس از وارد کردن کلمه عبور فعلي، کادر کلمه عبور جديد فعال مي شود."};

// Settings: database.
inline constexpr Text RunBackup{"admin.run-backup", u"پشتيبان گيري از بانک اطلاعات"};
inline constexpr Text RunRestore{"admin.run-restore", u"باز کردن فايل پشتيبان"};
// The patterns in parentheses follow the form Qt file dialogs read as a name filter. Both
// upper-case and lower-case extensions are listed.
inline constexpr Text BackupFilter{"admin.backup-filter", u"فايل پشتيبان بانک اطلاعات (*.BDB *.bdb)"};

// Settings: port and indicator.
inline constexpr Text ChooseIndicator{"admin.choose-indicator", u"انتخاب نمايشگر "};
inline constexpr Text IndicatorWord{"admin.indicator-word", u"نمايشگر"};
inline constexpr Text AddIndicator{"admin.add-indicator", u"افزودن نمايشگر جديد"};
inline constexpr Text StationCaption{"admin.station-caption", u"ايستگاه: "};
// The settings tab's port captions are plain Persian. The wizard's own captions, WizardPortCaption
// through WizardStopBitsCaption, add the English term in parentheses, and each set has its own
// keys.
inline constexpr Text PortCaption{"admin.port-caption", u"شماره پورت :"};
inline constexpr Text BaudCaption{"admin.baud-caption", u"سرعت (باود) :"};
inline constexpr Text ParityCaption{"admin.parity-caption", u"بيت توازن :"};
inline constexpr Text DataBitsCaption{"admin.data-bits-caption", u"بيت هاي داده :"};
inline constexpr Text StopBitsCaption{"admin.stop-bits-caption", u"بيت توقف :"};
inline constexpr Text CurrentSettings{"admin.current-settings", u"تنظيمات فعلي :"};
inline constexpr Text StabilityFrame{"admin.stability-frame", u"پايداري وزن"};
inline constexpr Text RequireStable{"admin.require-stable", u"فقط وزن ثابت خوانده شود"};
inline constexpr Text SaveStability{"admin.save-stability", u"ثبت پايداري"};
// The captions give the stability units: milliseconds for the check time and for the longest wait,
// and kilograms for the largest swing.
inline constexpr Text StableMsCaption{"admin.stable-ms-caption", u"مدت بررسي (ميلي ثانيه) :"};
inline constexpr Text StableBandCaption{"admin.stable-band-caption", u"حداكثر نوسان (كيلوگرم) :"};
inline constexpr Text StableWaitCaption{"admin.stable-wait-caption", u"حداكثر انتظار (ميلي ثانيه) :"};

// Settings: accounts.
inline constexpr Text Yes{"admin.yes", u"بله"};
inline constexpr Text No{"admin.no", u"خير"};
inline constexpr Text UserColumn{"admin.user-column", u"نام كاربر"};
inline constexpr Text AdminColumn{"admin.admin-column", u"مدير"};
// Warns that renaming a user also changes the user name on every ticket already recorded.
inline constexpr Text RenameNote{
    "admin.rename-note",
    u"توجه : تغيير و ويرايش نام كاربري باعث تغيير نام كاربر ، در كليه قبض هاي ثبت شده ميشود"};
// The three permission captions share their wording with journal.h's FieldEnterweight,
// FieldEditrecord and FieldDeleterecord. MayEnterWeight and MayDelete also end with a space.
inline constexpr Text MayEnterWeight{"admin.may-enter-weight", u"مجوز وارد كردن وزن به صورت دستي "};
inline constexpr Text MayEdit{"admin.may-edit", u"مجوز ويرايش كالا ، مشتري و قبض"};
inline constexpr Text MayDelete{"admin.may-delete", u"مجوز حذف قبض ها "};
inline constexpr Text AccountNameCaption{"admin.account-name-caption", u"نام کاربري :"};
inline constexpr Text AccountPasswordCaption{"admin.account-password-caption", u"کلمه عبور :"};
inline constexpr Text NewUser{"admin.new-user", u"جديد"};
inline constexpr Text EditUser{"admin.edit-user", u"ويرايش کاربر"};
inline constexpr Text SaveUser{"admin.save-user", u"ثبـــــت"};
inline constexpr Text Cancel{"admin.cancel", u"انصراف"};
// Says that an empty password box leaves the password as it is, so it fits only where a blank
// entry keeps the old password.
inline constexpr Text PasswordUnchanged{"admin.password-unchanged", u"خالي: بدون تغيير"};

// Settings: company.
inline constexpr Text CompanyName{"admin.company-name", u"نام شرکت"};
inline constexpr Text CompanyAddress{"admin.company-address", u"آدرس ، تلفن و فکس شرکت"};

// Settings: the books.
inline constexpr Text OpenBooks{"admin.open-books", u"مشاهده دفتر توزين و دفتر تغييرات"};
inline constexpr Text VerifyBooks{"admin.verify-books", u"بررسي دفتر توزين"};
// Labels the way to end a running check. In verify.h, the Progress callback stops the check by
// returning false.
inline constexpr Text StopVerify{"admin.stop-verify", u"توقف بررسي"};

// The books window.
inline constexpr Text AllUsers{"admin.all-users", u"همه كاربران"};
// AllKinds is the "all" choice of the kind filter, as AllUsers is for the user filter.
inline constexpr Text AllKinds{"admin.all-kinds", u"همه"};
inline constexpr Text BooksTitle{"admin.books-title", u"دفتر توزين و دفتر تغييرات"};
inline constexpr Text SaveRows{"admin.save-rows", u"ذخيره رديف ها در فايل"};
inline constexpr Text Search{"admin.search", u"جستجو"};
inline constexpr Text FromDate{"admin.from-date", u"از تاريخ"};
inline constexpr Text ToDate{"admin.to-date", u"تا تاريخ"};
inline constexpr Text UserCaption{"admin.user-caption", u"كاربر"};
inline constexpr Text SerialCaption{"admin.serial-caption", u"سريال قبض"};
inline constexpr Text KindCaption{"admin.kind-caption", u"نوع"};
// Like the settings tabs, both book tab titles are padded with two spaces on each side.
inline constexpr Text WeighingsBook{"admin.weighings-book", u"  دفتر توزين  "};
inline constexpr Text ChangesBook{"admin.changes-book", u"  دفتر تغييرات  "};
// The label names both Excel and CSV as the forms an export can take.
inline constexpr Text Export{"admin.export", u"ذخيره در فايل (Excel يا CSV)"};

// The indicator wizard.
inline constexpr Text NotConnected{"admin.not-connected", u"ارتباط با نمايشگر برقرار نيست"};
inline constexpr Text SerialFrame{"admin.serial-frame", u"تنظيمات پورت سريال"};
inline constexpr Text WizardPortCaption{"admin.wizard-port-caption", u"شماره پورت (ComPort) :"};
inline constexpr Text WizardBaudCaption{"admin.wizard-baud-caption", u"سرعت (BaudRate) :"};
inline constexpr Text WizardParityCaption{"admin.wizard-parity-caption", u"توازن (Parity) :"};
inline constexpr Text WizardDataBitsCaption{"admin.wizard-data-bits-caption", u"بيت داده (DataBit) :"};
inline constexpr Text WizardStopBitsCaption{"admin.wizard-stop-bits-caption", u"بيت توقف (StopBit) :"};
inline constexpr Text WizardTitle{"admin.wizard-title", u"آموزش و تست نمايشگر باسكول"};
inline constexpr Text CaptureTab{"admin.capture-tab", u" دريافت داده هاي نمايشگر باسكول "};
inline constexpr Text TestTab{"admin.test-tab", u" تست پورت خروجي نمايشگر باسكول "};
inline constexpr Text AddTab{"admin.add-tab", u" اضافه نمودن نمايشگر جديد "};
inline constexpr Text Connect{"admin.connect", u"برقراري ارتباط"};
inline constexpr Text Disconnect{"admin.disconnect", u"قطع ارتباط"};
// The hint says the link drops by itself after 100 characters and a report file is then made, so
// the number in the text has to match the capture limit.
inline constexpr Text CaptureHint{
    "admin.capture-hint",
    u"تنظيمات پورت را مطابق نمايشگر انتخاب کرده و کليد برقراري ارتباط را بزنيد. پس از دريافت 100 کاراکتر ارتباط خودکار قطع و فايل گزارش ساخته مي شود."};
// Says the received characters are shown in the order they came, with control characters written
// by name, such as <CR> and <LF>.
inline constexpr Text CapturedTip{
    "admin.captured-tip",
    u"کاراکترهاي دريافت شده به ترتيب؛ کاراکترهاي کنترلي با نام خود، مانند <CR> و <LF>"};
inline constexpr Text MakeTextFile{"admin.make-text-file", u"تهيه فايل تكست"};
inline constexpr Text MakeAccessFile{"admin.make-access-file", u"تهيه فايل اكسس"};
inline constexpr Text ChooseIndicatorCaption{"admin.choose-indicator-caption", u"انتخاب نمايشگر :"};
inline constexpr Text UseProfile{"admin.use-profile", u"استفاده در اين ايستگاه"};
inline constexpr Text WeightFrame{"admin.weight-frame", u"نمايش وزن"};
// Tells the user to pick an indicator and enter the port settings. Once connected, the weight this
// indicator reads from the frames is shown.
inline constexpr Text TestHint{
    "admin.test-hint",
    u"نمايشگر را از ليست انتخاب و تنظيمات پورت را وارد کنيد؛ با برقراري ارتباط، وزني که اين نمايشگر از فريم ها مي خواند نمايش داده مي شود."};
inline constexpr Text ProfileFrame{"admin.profile-frame", u"تعريف دستي نمايشگر"};
// Marks an indicator whose frames come reversed, with the digits running from right to left.
inline constexpr Text ReversedFrames{"admin.reversed-frames", u"فريم ها وارونه ارسال مي شوند (ارقام از راست به چپ)"};
inline constexpr Text IndicatorName{"admin.indicator-name", u"نام نمايشگر"};
// Each line opens with a right-to-left mark: it starts with a Latin name.
inline constexpr Text ProfileLegend{
    "admin.profile-legend",
    u"\u200FSW : محل اولين رقم وزن در فريم (از 1)\n\u200FCN : تعداد کاراکترهاي وزن\n\u200FSgn : کد کاراکتر پايان فريم (مثلا 13 براي CR)"};
inline constexpr Text SaveIndicator{"admin.save-indicator", u"ثبت نمايشگر"};
inline constexpr Text ProfilesFileFrame{"admin.profiles-file-frame", u"جايگزيني بانک اطلاعات نمايشگرها"};
// Warns that the indicator database received from support replaces every current indicator and all
// captured data, and that the current copy is kept in the Data folder.
inline constexpr Text ProfilesFileHint{
    "admin.profiles-file-hint",
    u"بانک اطلاعات نمايشگرهايي که از پشتيباني دريافت کرده ايد جايگزين همه نمايشگرها و داده هاي دريافتي فعلي مي شود؛ نسخه فعلي در پوشه Data نگهداري مي شود."};
inline constexpr Text OpenProfilesFile{"admin.open-profiles-file", u"باز کردن فايل نمايشگرها"};
inline constexpr Text DeviceConnected{"admin.device-connected", u"ارتباط با دستگاه برقرار شد لطفا كمي صبر كنيد"};
// Asks the user to save the captured data with the make-file buttons so the file can be sent.
inline constexpr Text CaptureDone{
    "admin.capture-done",
    u"داده ها دريافت شد. لطفا با استفاده از كليد تهيه فايل جهت ارسال فايل ايجاد شده را ذخيره كنيد"};
inline constexpr Text IndicatorConnected{"admin.indicator-connected", u"ارتباط با نمايشگر برقرار است"};

} // namespace Texts::Admin
