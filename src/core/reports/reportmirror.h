#pragma once

#include <QString>

// The document lays table columns out left to right even in right-to-left text, so
// the cells of every row are put in reverse order, except in tables marked dir="ltr".
namespace TableMirror {

QString mirror(const QString &html);

} // namespace TableMirror
