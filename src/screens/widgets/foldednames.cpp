/*
 * Lets a combo box find and complete names whatever letter forms PersianLetters::folded treats as
 * one. find tries the exact text first, then compares folded texts after fetching every row the
 * model still holds back. install puts a FoldedModel over the list's model to give each row's
 * folded name under FoldedRole. It then adds a FoldingCompleter that folds the typed text, matches
 * it against that role, and writes back the name as displayed.
 */
#include "screens/widgets/foldednames.h"

#include "core/base/persianletters.h"

#include <QComboBox>
#include <QCompleter>
#include <QIdentityProxyModel>

namespace {

// The role under which FoldedModel answers with a row's folded name; the completer matches on it.
constexpr int FoldedRole = Qt::UserRole + 100;

// The list's own rows, each also under its folded name.
class FoldedModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == FoldedRole)
            return PersianLetters::folded(QIdentityProxyModel::data(index, Qt::DisplayRole).toString());
        return QIdentityProxyModel::data(index, role);
    }
};

// Matches the typed text, folded, against the folded names; puts the name as shown.
class FoldingCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;

    // The whole typed text is one folded path element, compared with the folded role.
    QStringList splitPath(const QString &path) const override { return {PersianLetters::folded(path)}; }
    // The chosen row goes back into the box in its displayed form, not folded.
    QString pathFromIndex(const QModelIndex &index) const override { return index.data(Qt::DisplayRole).toString(); }
};

} // namespace

namespace FoldedNames {

int find(QComboBox *list, const QString &name)
{
    if (const int exact = list->findText(name, Qt::MatchExactly); exact >= 0)
        return exact;
    QAbstractItemModel *model = list->model();
    // Rows not yet fetched would be missed by the folded scan below.
    while (model->canFetchMore({}))
        model->fetchMore({});
    const QString wanted = PersianLetters::folded(name);
    for (int row = 0; row < list->count(); ++row) {
        if (PersianLetters::folded(list->itemText(row)) == wanted)
            return row;
    }
    return -1;
}

void install(QComboBox *list)
{
    auto *folded = new FoldedModel(list);
    folded->setSourceModel(list->model());
    auto *completer = new FoldingCompleter(folded, list);
    completer->setCompletionRole(FoldedRole);
    completer->setCompletionColumn(list->modelColumn());
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    // Together with case-insensitivity, the typed text matches anywhere inside a folded name, not
    // only at its start.
    completer->setFilterMode(Qt::MatchContains);
    completer->setMaxVisibleItems(list->maxVisibleItems());
    list->setCompleter(completer);
}

} // namespace FoldedNames
