#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class RecordSet;

// Shows a record set in a grid or a name list; rows are fetched as the view
// scrolls, so a list of a million tickets opens at once.
class RecordSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        RawValueRole = Qt::UserRole, // the column's stored value, for sorting and formatting
        BoundValueRole,              // the value of the bound column of the row (name lists)
    };

    struct Column
    {
        QString name;    // column of the record set
        QString caption; // header text
    };

    RecordSetModel(RecordSet *recordSet, QList<Column> columns, QObject *parent = nullptr);

    // A name list: shows one column and yields another.
    static RecordSetModel *nameList(RecordSet *recordSet, const QString &shownColumn, const QString &boundColumn,
                                    QObject *parent = nullptr);

    void setBoundColumn(const QString &column) { m_boundColumn = column; }
    RecordSet *recordSet() const { return m_recordSet; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    int sourceColumn(int column) const;

    QPointer<RecordSet> m_recordSet;
    QList<Column> m_columns;
    QString m_boundColumn;
    int m_rowCount = 0;
};
