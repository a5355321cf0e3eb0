#pragma once

#include <QString>

class QComboBox;

// Name lists that find a name whichever forms of yeh and kaf it was stored or
// typed with (PersianLetters::folded).
namespace FoldedNames {

// The row showing this name: the same text first, else the same folded text; -1 when none.
int find(QComboBox *list, const QString &name);

// Gives the list a completer that proposes names the same way. Call after the
// list's model is set: setting a model again puts back a plain completer.
void install(QComboBox *list);

} // namespace FoldedNames
