#pragma once

#include "core/texts/text.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every message box and Yes/No question of the program passes through here, so
// tests can answer questions and check the exact texts.
namespace Messages {

enum class Icon { Information, Exclamation, Critical, Question };
enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

struct Message
{
    QString title;
    QString text;
    // The catalogue's identities of the two; "" for words made elsewhere.
    const char *titleId = "";
    const char *textId = "";
    Icon icon = Icon::Information;
    Buttons buttons = Buttons::Ok;
    // The answer of Enter; No where a hasty Yes would lose work.
    Answer defaultAnswer = Answer::Yes;
};

Answer show(QWidget *parent, const Said &title, const Said &text, Icon icon, Buttons buttons = Buttons::Ok,
            Answer defaultAnswer = Answer::Yes);

// Replaces the boxes (tests); returns the previous handler. An empty handler
// restores the real boxes.
using Handler = std::function<Answer(const Message &)>;
Handler setHandler(Handler handler);

} // namespace Messages

// Ending the program at once, from any screen; tests replace it.
namespace Program {

void endNow();
std::function<void()> setEndHandler(std::function<void()> handler);

} // namespace Program

// A choice among several rows (which open ticket a plate means), through the same
// seam; the index chosen, or -1 when the operator closes it without a choice.
namespace Messages {

struct Choice
{
    QString title;
    QString text;
    QStringList options;
    const char *titleId = "";
    const char *textId = "";
};

int choose(QWidget *parent, const Said &title, const Said &text, const QStringList &options);

using ChoiceHandler = std::function<int(const Choice &)>;
ChoiceHandler setChoiceHandler(ChoiceHandler handler);

} // namespace Messages
