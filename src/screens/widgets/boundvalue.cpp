/*
 * Maps a name list's text to its row's bound value, read through the model's bound-value role.
 */
#include "screens/widgets/boundvalue.h"

#include "core/store/recordset.h"
#include "core/store/recordsetmodel.h"

#include <QAbstractItemModel>
#include <QComboBox>

QVariant boundValueOf(QComboBox *list)
{
    QAbstractItemModel *model = list->model();
    // Fetches every row first, so that a name beyond the rows fetched so far is still found.
    while (model->canFetchMore({}))
        model->fetchMore({});
    const QString text = list->currentText();
    if (text.isEmpty())
        return {};
    int row = list->currentIndex();
    if (row < 0 || list->itemText(row) != text)
        row = list->findText(text, Qt::MatchExactly);
    if (row < 0)
        return {};
    return model->index(row, 0).data(RecordSetModel::BoundValueRole);
}
