/*
 * Creates buttons and labels named from a Latin-1 C string; a button gets a minimum size only when
 * the one given is valid, so the default empty QSize leaves it alone.
 */
#include "screens/widgets/namedwidgets.h"

#include <QLabel>
#include <QPushButton>

QPushButton *namedButton(QWidget *parent, const char *name, const QString &caption, QSize minimum)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    if (minimum.isValid())
        button->setMinimumSize(minimum);
    return button;
}

QLabel *namedLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}
