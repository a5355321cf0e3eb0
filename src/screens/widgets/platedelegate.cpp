/*
 * Draws a plate cell from two named columns of the RecordSet rather than from the cell's own
 * value, formatted by Plates::shown, left to right and centred.
 */
#include "screens/widgets/platedelegate.h"

#include "core/store/recordset.h"
#include "core/tickets/ticketrules.h"

PlateDelegate::PlateDelegate(RecordSet *rows, QString digitsColumn, QString letterColumn, QObject *parent)
    : QStyledItemDelegate(parent), m_rows(rows), m_digits(std::move(digitsColumn)), m_letter(std::move(letterColumn))
{
}

QString PlateDelegate::text(const QModelIndex &index) const
{
    // m_rows is a QPointer, so a deleted RecordSet, like a row not yet fetched, shows blank.
    if (!m_rows || !index.isValid() || index.row() >= m_rows->fetchedCount())
        return {};
    const QVector<QVariant> &row = m_rows->row(index.row());
    const QVariant digits = row.value(m_rows->columnIndex(m_digits));
    // A row without digits shows blank, whatever its letter.
    if (digits.isNull() || !digits.isValid())
        return {};
    return Plates::shown(digits.toLongLong(), row.value(m_rows->columnIndex(m_letter)).toString());
}

void PlateDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Replaces the text the base class took from the cell's value.
    option->text = text(index);
    // Read left to right as on the plate, the letter in its place among the digits.
    option->direction = Qt::LeftToRight;
    option->displayAlignment = Qt::AlignCenter;
}
