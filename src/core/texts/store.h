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
inline constexpr Text ServerDidNotSeal{
    "store.server-did-not-seal",
    u"سرور بانك اطلاعات اين تغيير را مهر نكرد و اطلاعات ثبت نشد. اطلاعات وارد شده باقي است؛ "
    u"با مدير سيستم خود تماس بگيريد."};

// Checking the books.
inline constexpr Text WeighingsBook{"store.weighings-book", u"دفتر توزين"};
inline constexpr Text ChangesBook{"store.changes-book", u"دفتر تغييرات"};
inline constexpr Text FirstWeighing{"store.first-weighing", u"توزين اول"};
inline constexpr Text SecondWeighing{"store.second-weighing", u"توزين دوم"};
// %1: the last such row, %2: the book.
inline constexpr Text RowsUnderOldKey{
    "store.rows-under-old-key",
    u"رديف هاي 1 تا %1 %2 با کليدي مهر شده اند که ديگر در دست نيست و بررسي نمي شوند"};
// %1 to %2: the rows, %3: the book.
inline constexpr Text RowsMissing{"store.rows-missing", u"رديف هاي %1 تا %2 %3 وجود ندارد"};
// %1: the row, %2: the book.
inline constexpr Text ChainBroken{"store.chain-broken", u"پيوند رديف %1 %2 با رديف پيش از آن شکسته است"};
inline constexpr Text OfTicket{"store.of-ticket", u"، قبض %1"};
// %1: the row, %2: the book, %3: the ticket or nothing.
inline constexpr Text RowChanged{"store.row-changed", u"رديف %1 %2 تغيير کرده است%3"};
inline constexpr Text WeighingNotLogged{"store.weighing-not-logged", u"قبض %1: %2 با وزن %3 در دفتر توزين نيست"};
inline constexpr Text WeighingDiffers{
    "store.weighing-differs",
    u"قبض %1: %2 ثبت شده با وزن %3 تاريخ %4 ساعت %5 با رديف %6 دفتر توزين با وزن %7 تاريخ %8 ساعت %9 يکي نيست"};
inline constexpr Text EmptyNotLogged{"store.empty-not-logged", u"وزن خالي پلاک %1 با وزن %2 در دفتر توزين نيست"};
inline constexpr Text EmptyDiffers{
    "store.empty-differs",
    u"وزن خالي پلاک %1 با وزن %2 تاريخ %3 ساعت %4 با رديف %5 دفتر توزين با وزن %6 تاريخ %7 ساعت %8 يکي نيست"};
inline constexpr Text TicketRemovedUnlogged{
    "store.ticket-removed-unlogged",
    u"قبض %1 در دفتر توزين هست ولي بدون ثبت حذف از بانك اطلاعات رفته است"};
// %1: the ticket, %2: the trail row, %3: ColumnsDiffer or nothing.
inline constexpr Text TicketRowDiffers{
    "store.ticket-row-differs",
    u"قبض %1 با آخرين ثبت آن در رديف %2 دفتر تغييرات يکي نيست%3"};
// %1: the plate, %2: the trail row, %3: ColumnsDiffer or nothing.
inline constexpr Text EmptyRowDiffers{
    "store.empty-row-differs",
    u"وزن خالي پلاک %1 با آخرين ثبت آن در رديف %2 دفتر تغييرات يکي نيست%3"};
inline constexpr Text ColumnsDiffer{"store.columns-differ", u"؛ ستون ها: %1"};
inline constexpr Text TicketNeverWritten{"store.ticket-never-written", u"قبض %1 در دفتر تغييرات ثبتي ندارد"};
inline constexpr Text EmptyNeverWritten{"store.empty-never-written",
                                        u"وزن خالي پلاک %1 در دفتر تغييرات ثبتي ندارد"};
// %1: the ticket, %2: the trail row of its delete.
inline constexpr Text TicketBackAfterDelete{
    "store.ticket-back-after-delete",
    u"قبض %1 در رديف %2 دفتر تغييرات حذف شده است ولي در بانك اطلاعات هست"};
inline constexpr Text NoBook{"store.no-book", u"اين بانك اطلاعات دفتر توزين ندارد"};
inline constexpr Text NoSealKeyToCheck{
    "store.no-seal-key-to-check",
    u"کليد مهر دفتر در دست نيست؛ مهر رديف ها بررسي نشد"};
inline constexpr Text SealedByOwnKey{
    "store.sealed-by-own-key",
    u"دفتر با كليدي مهر شده است كه اين حساب كاربري مي تواند بخواند؛ اين حساب مي تواند دفتر خود را دوباره مهر كند "
    u"و بررسي، تغييري را كه صاحب همين حساب داده باشد ثابت نمي كند"};
// %1: the book, %2: why.
inline constexpr Text AnchorUnreadable{"store.anchor-unreadable",
                                       u"مرجع مهر، پايان %1 را اعلام نكرد و كوتاه شدن آن بررسي نشد: %2"};
// %1: the book, %2: its last row, %3: the authority's last row, %4: that row's code.
inline constexpr Text BookShorterThanAnchor{
    "store.book-shorter-than-anchor",
    u"%1 تا رديف %2 است ولي مرجع مهر تا رديف %3 (%4) را مهر كرده است؛ رديف هاي پس از %2 وجود ندارد"};
// %1: the row, %2: the book, %3: the code the authority sealed there.
inline constexpr Text LastRowNotAnchor{
    "store.last-row-not-anchor",
    u"رديف %1 %2 همان رديفي نيست كه مرجع مهر مهر كرده است (%3)"};
// %1 to %2: the rows, %3: the book.
inline constexpr Text RowsAfterAnchor{
    "store.rows-after-anchor",
    u"رديف هاي %1 تا %2 %3 را مرجع مهر مهر نكرده است"};

// Checking a printed code.
// %1: the code, %2: the row.
inline constexpr Text CodeNotCheckable{
    "store.code-not-checkable",
    u"کد %1 به رديف %2 دفتر توزين مي خورد ولي مهر آن قابل بررسي نيست: كليد يا مرجع مهر آن در دست نيست"};
inline constexpr Text CodeRowChanged{
    "store.code-row-changed",
    u"کد %1 به رديف %2 دفتر توزين مي خورد ولي آن رديف تغيير کرده است"};
inline constexpr Text CodeOfEarlierWeighing{
    "store.code-of-earlier-weighing",
    u"کد %1 از توزين دوم پيشين قبض %2 (رديف %3) است؛ قبض پس از آن در رديف %4 دوباره توزين شده است"};
inline constexpr Text CodeMatches{
    "store.code-matches",
    u"کد %1 با قبض %2 مي خواند: توزين دوم %3 در رديف %4 دفتر توزين"};
inline constexpr Text NoSecondWeighing{"store.no-second-weighing", u"قبض %1 توزين دومي در دفتر توزين ندارد"};
inline constexpr Text CodeMatchesNothing{
    "store.code-matches-nothing",
    u"کد %1 با هيچ توزين دوم قبض %2 در دفتر توزين نمي خواند"};

// What a check of the books found.
inline constexpr Text CheckNotRun{"store.check-not-run", u"بررسي دفتر انجام نشد: "};
inline constexpr Text BookCounts{
    "store.book-counts",
    u"دفتر توزين: %1 رديف، دفتر تغييرات: %2 رديف، قبض ها: %3، وزن هاي خالي: %4"};
inline constexpr Text CheckStopped{"store.check-stopped", u" — بررسي نيمه کاره متوقف شد"};
inline constexpr Text NothingFound{"store.nothing-found", u" — مغايرتي يافت نشد"};
inline constexpr Text FindingsCount{"store.findings-count", u" — %1 مورد مغايرت"};

// Written into the weighings book itself.
inline constexpr Text BookStarted{"store.book-started", u"آغاز دفتر توزين"};
inline constexpr Text KeyRemade{"store.key-remade", u"کليد مهر دفتر از نو ساخته شد"};

// The sealing service.
inline constexpr Text SealerUnreachable{"store.sealer-unreachable", u"سرويس مهر پاسخ نمي دهد"};
inline constexpr Text SealerRefused{"store.sealer-refused", u"سرويس مهر درخواست را نپذيرفت"};
inline constexpr Text SealerNotAfterHead{
    "store.sealer-not-after-head",
    u"پايان دفتر با آخرين رديفي كه سرويس مهر مهر كرده است يكي نيست"};
inline constexpr Text SealerUnknownDatabase{"store.sealer-unknown-database",
                                            u"سرويس مهر تاكنون رديفي از اين دفتر را مهر نكرده است"};
// %1: why.
inline constexpr Text NotSealed{
    "store.not-sealed",
    u"اطلاعات ثبت نشد، زيرا %1. اطلاعات وارد شده باقي است؛ با مدير سيستم خود تماس بگيريد."};
// %1: the row, %2: the book.
inline constexpr Text SealerTookOver{
    "store.sealer-took-over",
    u"سرويس مهر از رديف %1 %2 مهر را به دست گرفت؛ رديف هاي پيش از آن تنها با كليد پيشين بررسي مي شوند"};
// %1: the row, %2: the book, %3 and %4: when.
inline constexpr Text SealedTwice{
    "store.sealed-twice",
    u"رديف %1 %2 دو بار مهر شده است (%3 و %4)؛ رديف نخست ثبت نشد يا بريده و جايگزين شده است"};
// %1: the book, %2: the row it ended at, %3: the row it ends at now, %4: the system account, %5: when, %6: the note.
inline constexpr Text SealerRebased{
    "store.sealer-rebased",
    u"پايان %1 از رديف %2 به رديف %3 برگردانده شد (حساب سيستم %4، %5): %6"};
// Restores. %1: the start of the offered file's digest, %2: the user.
inline constexpr Text RestoredHere{"store.restored-here", u"بانك اطلاعات از فايل پشتيبان %1 توسط %2 بازگرداني شد"};
// %1: date, %2: time, %3: the user, %4: the rows.
inline constexpr Text RestoreDroppedRows{"store.restore-dropped-rows",
                                         u"بازگرداني پشتيبان در تاريخ %1 ساعت %2 توسط %3 اين رديف ها را كنار گذاشت: %4"};
// %1 to %2: the rows, %3: the book.
inline constexpr Text DroppedRange{"store.dropped-range", u"رديف هاي %1 تا %2 %3"};
inline constexpr Text DroppedRangesApart{"store.dropped-ranges-apart", u"، "};

} // namespace Texts::Store
