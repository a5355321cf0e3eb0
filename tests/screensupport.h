#pragma once

#include "app/messages.h"

#include <QList>
#include <QWidget>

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
    ~MessageRecorder() { Messages::setHandler(m_previous); }

    QList<Messages::Message> shown;
    QList<Messages::Answer> answers;

private:
    Messages::Handler m_previous;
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
