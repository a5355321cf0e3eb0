#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class RecordSet;

// Shows a grid's plate column as the plate reads on the vehicle, "12 ب 345 - 67",
// from the row's digits and letter columns, never as a grouped number.
class PlateDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    PlateDelegate(RecordSet *rows, QString digitsColumn, QString letterColumn, QObject *parent = nullptr);

    // The text shown for the row of `index`.
    QString text(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QPointer<RecordSet> m_rows;
    QString m_digits;
    QString m_letter;
};
