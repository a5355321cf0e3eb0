/*
 * Shows a cell's value as a rounded whole number with comma groups, read through
 * NumberFilter::NumericValue of its text, centred in the cell.
 */
#include "screens/widgets/numberdelegate.h"

#include "core/base/numberfilter.h"

#include <cmath>

QString NumberDelegate::format(const QVariant &value)
{
    if (!value.isValid() || value.isNull() || value.toString().isEmpty())
        return {};
    QLocale grouped = QLocale::c();
    // The C locale omits group separators by default; clearing the options turns them on, so a
    // value read as 1234567.6 shows as 1,234,568.
    grouped.setNumberOptions({});
    return grouped.toString(qlonglong(std::llround(NumberFilter::NumericValue(value.toString()))));
}

QString NumberDelegate::displayText(const QVariant &value, const QLocale &) const
{
    return format(value);
}

void NumberDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Digits read left to right inside a right-to-left grid.
    option->displayAlignment = Qt::AlignCenter;
}
