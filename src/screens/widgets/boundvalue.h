#pragma once

#include <QVariant>

class QComboBox;

// The bound value of the row of a name list whose name is the list's text (also a
// name typed in, and one further down than the rows fetched so far); an empty
// value when no row has that name.
QVariant boundValueOf(QComboBox *list);
