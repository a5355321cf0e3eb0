#include "screens/widgets/digitsonlyfilter.h"

#include "core/base/numberfilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace {

// Pasted text, an input method's text and text set by the program: local digits
// become ASCII digits, anything else but digits is refused.
class DigitsValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override
    {
        input = NumberFilter::asciiDigits(input);
        for (const QChar c : std::as_const(input)) {
            if (c < u'0' || c > u'9')
                return Invalid;
        }
        return Acceptable;
    }
};

} // namespace

void DigitsOnlyFilter::install(QLineEdit *edit)
{
    edit->installEventFilter(new DigitsOnlyFilter(edit));
    edit->setValidator(new DigitsValidator(edit));
}

void DigitsOnlyFilter::installOnKeys(QWidget *box)
{
    box->installEventFilter(new DigitsOnlyFilter(box));
}

bool DigitsOnlyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Keys without text (arrows, Home, Delete), control keys (Esc, whose text is a
        // control code the digit rule would drop) and shortcuts are not characters:
        // the box, or the window around it, answers them.
        const auto isControl = [](char16_t c) { return c < 0x20 || c == 0x7F; };
        if (text.size() == 1 && !isControl(text.at(0).unicode())
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const char16_t c = text.at(0).unicode();
            const int16_t result = c > 0x7FFF ? 0 : NumberFilter::DigitsOnly(int16_t(c));
            if (result == 0)
                return true;
            if (result != int16_t(c)) {
                // The box receives the character the filter gave instead of the one typed.
                QKeyEvent replaced(QEvent::KeyPress, Qt::Key_0 + (result - '0'), key->modifiers(),
                                   QString(QChar(char16_t(result))), key->isAutoRepeat(), key->count());
                QCoreApplication::sendEvent(watched, &replaced);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
