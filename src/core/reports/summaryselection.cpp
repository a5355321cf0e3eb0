/*
 * Builds what a summary report's engine reads from a Selection. formula() writes the date range,
 * then one term for each filter in the order the filters were added. request() puts that formula,
 * the template path and the shown dates into a ReportRequest. parseDate() and
 * isPlainTemplateName() check typed dates and template names before they are used.
 */
#include "core/reports/summaryselection.h"

#include "core/reports/printrequest.h"

#include "core/config/apppaths.h"
#include "core/base/shamsi.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace SummarySelection {

namespace {

QString term(Filter filter, qint64 number)
{
    // Values are written as plain decimal digits, so a term holds only a number: Goods with 3
    // gives " and  {QrMain.kalaid} = 3".
    const QString value = QString::number(number);
    switch (filter) {
    case Filter::Plate:
        return u" and  {QrMain.Khodroid} = "_s + value;
    case Filter::Goods:
        return u" and  {QrMain.kalaid} = "_s + value;
    case Filter::Customer:
        return u" and  {QrMain.moshtariid} = "_s + value;
    case Filter::Driver:
        return u" and  {QrMain.Ranandeid} = "_s + value;
    case Filter::Origin:
        return u" and  {QrMain.Mabdaid} = "_s + value;
    case Filter::Destination:
        return u" and  {QrMain.Maghsadid} = "_s + value;
    }
    // Reached only for a value outside the enum, which adds nothing to the formula.
    return {};
}

} // namespace

QString formula(const Selection &selection)
{
    QString text = u" {QrMain.Tarikh} >= "_s + QString::number(selection.from) + u" and {QrMain.Tarikh} <= "_s
        + QString::number(selection.to);
    for (const auto &[filter, value] : selection.filters)
        text += term(filter, value);
    return text;
}

std::optional<int32_t> parseDate(const QString &text)
{
    static const QRegularExpression shape(u"^[0-9]{4}/[0-9]{2}/[0-9]{2}$"_s);
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    // Only text shaped like 1403/01/15 gets this far; digits in that shape that name no calendar
    // day are refused next.
    const int32_t n = ShamsiFuction::ShamsiNumberFromMaskedText(text);
    if (!ShamsiFuction::IsValidShamsiDate(n))
        return std::nullopt;
    return n;
}

ReportRequest request(const SummaryRequest &summary, const QString &connectionText)
{
    ReportRequest request;
    request.templateFile = AppPaths::reportsFolder() + u'/' + summary.templateName;
    // The review template gets neither the selection nor the dates, only its path and connection.
    if (summary.templateName != u"RptRivivevReport.rpt"_s) {
        request.selection = formula(summary.selection);
        request.formulaValues.append({u"Stdate"_s, u"'"_s + summary.fromText + u"'"_s});
        request.formulaValues.append({u"Eddate"_s, u"'"_s + summary.toText + u"'"_s});
    }
    request.connectionText = connectionText;
    return request;
}

bool isPlainTemplateName(const QString &name)
{
    static const QRegularExpression plain(u"^[^/\\\\]+\\.rpt$"_s, QRegularExpression::CaseInsensitiveOption);
    // The dot test refuses names such as "..rpt" or ".x.rpt" that the pattern alone lets through.
    return plain.match(name).hasMatch() && !name.startsWith(u'.');
}

} // namespace SummarySelection
