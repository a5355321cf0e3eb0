/*
 * Presents the rows a RecordSet has already fetched as a flat Qt table whose columns are picked by
 * name. The constructor turns each RecordSet signal into the matching model notification and keeps
 * m_rowCount in step with it. Reads go straight to the record set. fetchMore asks the record set
 * for more rows, and those rows then arrive through rowsFetched.
 */
#include "core/store/recordsetmodel.h"

#include "core/store/recordset.h"

RecordSetModel::RecordSetModel(RecordSet *recordSet, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_recordSet(recordSet), m_columns(std::move(columns))
{
    // Starting from the rows already fetched lets a record set that was filled before the model
    // existed show at once.
    m_rowCount = recordSet->fetchedCount();
    connect(recordSet, &RecordSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(recordSet, &RecordSet::reset, this, [this] {
        m_rowCount = m_recordSet->fetchedCount();
        endResetModel();
    });
    // Qt needs the count changed between beginInsertRows and endInsertRows. Setting it to last + 1
    // assumes rows are appended: 100 rows followed by rowsFetched(100, 149) gives 150.
    connect(recordSet, &RecordSet::rowsFetched, this, [this](int first, int last) {
        beginInsertRows({}, first, last);
        m_rowCount = last + 1;
        endInsertRows();
    });
    connect(recordSet, &RecordSet::rowChanged, this, [this](int row) {
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(recordSet, &RecordSet::rowRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        --m_rowCount;
        endRemoveRows();
    });
}

RecordSetModel *RecordSetModel::nameList(RecordSet *recordSet, const QString &shownColumn,
                                         const QString &boundColumn, QObject *parent)
{
    // Makes a single column whose name and header are both shownColumn.
    auto *model = new RecordSetModel(recordSet, {{shownColumn, shownColumn}}, parent);
    model->setBoundColumn(boundColumn);
    return model;
}

int RecordSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int RecordSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int RecordSetModel::sourceColumn(int column) const
{
    // A destroyed record set clears the QPointer, so every column maps to -1 and data yields empty
    // values.
    if (!m_recordSet || column < 0 || column >= m_columns.size())
        return -1;
    return m_recordSet->columnIndex(m_columns.at(column).name);
}

QVariant RecordSetModel::data(const QModelIndex &index, int role) const
{
    // Rows beyond what the record set has fetched give an empty value.
    if (!m_recordSet || !index.isValid() || index.row() >= m_recordSet->fetchedCount())
        return {};
    const auto &row = m_recordSet->row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case RawValueRole: {
        const int c = sourceColumn(index.column());
        return c >= 0 && c < row.size() ? row.at(c) : QVariant();
    }
    case BoundValueRole: {
        // The bound column is looked up by name and ignores the index's column, so every cell of a
        // row yields the same bound value.
        const int c = m_recordSet->columnIndex(m_boundColumn);
        return c >= 0 && c < row.size() ? row.at(c) : QVariant();
    }
    default:
        return {};
    }
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool RecordSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_recordSet && m_recordSet->canFetchMore();
}

void RecordSetModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid() && m_recordSet)
        m_recordSet->fetchMore();
}
