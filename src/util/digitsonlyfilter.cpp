#include "util/digitsonlyfilter.h"

#include "util/numberfilter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

void DigitsOnlyFilter::install(QLineEdit *edit)
{
    edit->installEventFilter(new DigitsOnlyFilter(edit));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

bool DigitsOnlyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Keys without text (arrows, Home, Delete) and shortcuts are not characters.
        if (text.size() == 1 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const char16_t c = text.at(0).unicode();
            if (c > 0x7FFF || NumberFilter::DigitsOnly(int16_t(c)) == 0)
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
