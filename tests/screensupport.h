#pragma once

#include "screens/widgets/messages.h"

#include <QApplication>
#include <QList>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Records every message box instead of showing it, answering questions with the
// queued answers (Yes when none is queued).
class MessageRecorder
{
public:
    MessageRecorder()
    {
        m_previous = Messages::setHandler([this](const Messages::Message &message) {
            shown.append(message);
            if (message.buttons == Messages::Buttons::Ok)
                return Messages::Answer::Ok;
            return answers.isEmpty() ? Messages::Answer::Yes : answers.takeFirst();
        });
    }
    ~MessageRecorder()
    {
        Messages::setHandler(m_previous);
        Messages::setChoiceHandler(m_previousChoice);
    }

    QList<Messages::Message> shown;
    QList<Messages::Answer> answers;
    // Choices asked, answered with the queued indexes (-1, none chosen, when none is queued).
    QList<Messages::Choice> choices;
    QList<int> choiceAnswers;

private:
    Messages::Handler m_previous;
    Messages::ChoiceHandler m_previousChoice = Messages::setChoiceHandler([this](const Messages::Choice &choice) {
        choices.append(choice);
        return choiceAnswers.isEmpty() ? -1 : choiceAnswers.takeFirst();
    });
};

// A control of a screen by its name; a missing one ends the test run.
template<typename T>
T *child(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Presses the cancel button of a long job's window as soon as the window shows,
// handing the window to `seen` first. Watches while the returned timer lives.
inline std::unique_ptr<QTimer> cancelLongJobWhenShown(std::function<void(QWidget *window)> seen = {})
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer *watch = timer.get();
    QObject::connect(watch, &QTimer::timeout, watch, [watch, seen] {
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->objectName() != QLatin1String("FrmLongJob") || !window->isVisible())
                continue;
            watch->stop();
            if (seen)
                seen(window);
            if (auto *cancel = window->findChild<QPushButton *>(QStringLiteral("Btn_LongJobCancel")))
                cancel->click();
            return;
        }
    });
    watch->start();
    return timer;
}
