#pragma once

#include "core/indicator/weightreading.h"

#include <QString>

class QLabel;
class QWidget;

// The scale's state as an operator sees it across the room: a word on a colour.
namespace ScaleStateBadge {

QString word(ScaleState state);
// The colour the live weight's digits take in this state.
QString digitsColour(ScaleState state);
// A label for the state, in large bold letters, showing no connection.
QLabel *make(QWidget *parent, const char *name);
// Puts the word and its colour on label (named for its style sheet).
void show(QLabel *label, ScaleState state);

} // namespace ScaleStateBadge
