// A report template as an office may edit it in Reports/: its header lines, its
// selection, the row plan of its marked table and its mustache body, rendered with
// data of the shape the report engine gives.
#include "fuzzsupport.h"

#include "core/reports/reportrowplan.h"
#include "core/reports/reporttemplate.h"
#include "core/reports/selectionformula.h"

using namespace Qt::StringLiterals;

namespace {

// One row is repeated in rows, groups and totals. Name holds markup and quote characters, and
// empty is an empty list, so a template can name each kind of value the engine gives.
QVariantMap sampleData()
{
    const QVariantMap row{{u"ID"_s, 7}, {u"StrTarikh"_s, u"1403/01/05"_s}, {u"NetW"_s, u"12,340"_s},
                          {u"Pelak"_s, u"12 ب 345 - 67"_s}, {u"Name"_s, u"<b>&'\""_s}};
    const QVariantList rows{row, row};
    const QVariantMap group{{u"n"_s, 1}, {u"key"_s, u"1403/01/05"_s}, {u"count"_s, 2}, {u"first"_s, row},
                            {u"total"_s, row}, {u"rows"_s, rows}};
    return {{u"title"_s, u"گزارش"_s},
            {u"hasRange"_s, true},
            {u"Stdate"_s, u"1403/01/01"_s},
            {u"company"_s, QVariantMap{{u"name"_s, u"شرکت"_s}, {u"hasName"_s, true}}},
            {u"rows"_s, rows},
            {u"groups"_s, QVariantList{group, group}},
            {u"total"_s, row},
            {u"empty"_s, QVariantList{}}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static, so the context is built once per process and shared by every input.
    static const ReportParts::mustache::data context = ReportParts::toMustache(sampleData());
    // The column names a selection formula is allowed to refer to when it is turned into a where
    // clause.
    static const QStringList columns{u"ID"_s, u"Tarikh"_s, u"Kalaid"_s, u"NetW"_s};

    const QString path = Fuzz::asFile(data, size, u"Fuzz.rpt"_s);
    const auto t = ReportParts::readTemplate(path);
    // A template that is not accepted must still give a reason.
    if (!t) {
        Fuzz::require(!t.failure().text.isEmpty(), "a refused template says why");
        return 0;
    }
    if (t->selection)
        (void)SelectionFormula::toWhere(*t->selection, columns);
    (void)ReportParts::namesUsed({t->body, t->runningHeader});
    (void)ReportParts::planRows(*t);
    // The body is filled both as HTML and as plain text; either way, a failure must say why.
    for (const bool html : {true, false}) {
        if (const auto filled = ReportParts::renderMustache(t->body, context, html); !filled)
            Fuzz::require(!filled.failure().text.isEmpty(), "a body that cannot be filled says why");
    }
    (void)ReportParts::renderMustache(t->runningHeader, context, false);
    return 0;
}
