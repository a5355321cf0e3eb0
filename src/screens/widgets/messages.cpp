/*
 * Sends message boxes, choices and ending the program through replaceable handlers, each kept in a
 * function-local static. When a handler is set, show, choose and endNow hand it the texts and
 * their catalogue ids. Otherwise they build a right-to-left QMessageBox or QInputDialog with the
 * program's own captions, or exit the application. Each setter swaps in its function and returns
 * the previous one, so a caller can put it back.
 */
#include "screens/widgets/messages.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include "core/texts/widgets.h"

namespace Messages {
namespace {

Handler &handler()
{
    // Empty until setHandler is called; while empty, show builds a real box.
    static Handler current;
    return current;
}

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the four enumerators.
    return QMessageBox::NoIcon;
}

} // namespace

Answer show(QWidget *parent, const Said &title, const Said &text, Icon icon, Buttons buttons, Answer defaultAnswer)
{
    if (handler())
        return handler()({title.words, text.words, title.id, text.id, icon, buttons, defaultAnswer});

    QMessageBox box(boxIcon(icon), title.words, text.words, QMessageBox::NoButton, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    // Buttons::Ok gets a single OK button and always answers Ok, whatever defaultAnswer is.
    if (buttons == Buttons::YesNo) {
        box.addButton(QMessageBox::Yes)->setText(Texts::Widgets::Yes.str());
        box.addButton(QMessageBox::No)->setText(Texts::Widgets::No.str());
        // Only Answer::No makes No the Enter default; Yes or Ok both leave Yes.
        box.setDefaultButton(defaultAnswer == Answer::No ? QMessageBox::No : QMessageBox::Yes);
        // Anything but Yes, including a box closed without a click, counts as No.
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.addButton(QMessageBox::Ok)->setText(Texts::Widgets::Ok.str());
    box.exec();
    return Answer::Ok;
}

Handler setHandler(Handler replacement)
{
    return std::exchange(handler(), std::move(replacement));
}

} // namespace Messages

namespace Program {
namespace {

std::function<void()> &endHandler()
{
    static std::function<void()> current;
    return current;
}

} // namespace

void endNow()
{
    // A set end handler runs instead of the exit, not before it.
    if (endHandler()) {
        endHandler()();
        return;
    }
    // Leaves every event loop, modal ones included.
    QCoreApplication::exit(0);
}

std::function<void()> setEndHandler(std::function<void()> handler)
{
    return std::exchange(endHandler(), std::move(handler));
}

} // namespace Program

namespace Messages {
namespace {

ChoiceHandler &choiceHandler()
{
    static ChoiceHandler current;
    return current;
}

} // namespace

int choose(QWidget *parent, const Said &title, const Said &text, const QStringList &options)
{
    if (choiceHandler())
        return choiceHandler()({title.words, text.words, options, title.id, text.id});
    QInputDialog dialog(parent);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowTitle(title.words);
    dialog.setLabelText(text.words);
    dialog.setComboBoxItems(options);
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText(Texts::Widgets::Ok.str());
    dialog.setCancelButtonText(Texts::Widgets::Cancel.str());
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // The chosen text maps back to its first index in options, so duplicate options always give
    // the earlier row.
    return int(options.indexOf(dialog.textValue()));
}

ChoiceHandler setChoiceHandler(ChoiceHandler replacement)
{
    return std::exchange(choiceHandler(), std::move(replacement));
}

} // namespace Messages
