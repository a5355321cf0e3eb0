#pragma once

#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Controls made with their names, which tests and Designer find them by.

// A button that Enter in a box never presses (Enter on the focused button still does).
QPushButton *namedButton(QWidget *parent, const char *name, const QString &caption, QSize minimum = {});
QLabel *namedLabel(QWidget *parent, const char *name, const QString &text);
