#pragma once

#include "core/base/result.h"

#include <kainjow/mustache.hpp>

#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

struct ReportRequest;

namespace ReportParts {

namespace mustache = kainjow::mustache;

// A report template: its header lines read, and the body below "---".
struct Template
{
    QString title;
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginMm = 12.0;
    QList<std::pair<QString, bool>> order; // column, ascending
    QString group;
    std::optional<QString> selection;
    bool requestSelection = true;
    QStringList values;
    QStringList totals;
    QString chart;
    QList<std::pair<QString, QString>> csv; // field path, heading
    bool csvOfGroups = false;
    QString runningHeader;
    bool pageNumbers = true;
    QString body;
};

// Io when the file cannot be read, Refused when its header cannot.
Result<Template> readTemplate(const QString &path);
using NamedValues = QList<std::pair<QString, QString>>;
// The template's named values, filled from the request's quoted literals; Refused for
// a name the template lacks or a value not quoted.
Result<NamedValues> namedValues(const Template &t, const ReportRequest &request);

// A mustache tag: 1 an extra brace, 2 the sigil, 3 the name.
const QRegularExpression &templateTag();
// Every name the tags of these texts use, each part of a dotted name on its own;
// "rows" only when the rows are read outside the groups (inside them each group
// brings its own).
QSet<QString> namesUsed(const QStringList &texts);

// The value at a dotted path of nested maps, or an invalid one.
QVariant lookup(const QVariantMap &map, const QString &path);
mustache::data toMustache(const QVariant &value);
// The text filled from data; values escaped for HTML when html is set.
Result<QString> renderMustache(const QString &text, const mustache::data &data, bool html);

} // namespace ReportParts
