#pragma once

#include "core/texts/text.h"

#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QSize>

#include <algorithm>
#include <initializer_list>

// What the settings screen's tabs share of their look and their work.
namespace SettingTab {

inline const QSize buttonSize(120, 34);

// Shows done of total on the bar from any thread: the screens' thread sets it.
inline void showProgress(const QPointer<QProgressBar> &bar, qint64 done, qint64 total)
{
    const int value = total > 0 ? int(std::min(done, total) * 1000 / total) : 0;
    QMetaObject::invokeMethod(
        bar, [bar, value] { if (bar) bar->setValue(value); }, Qt::QueuedConnection);
}

// The text with more words after it (a file name, an engine's message), keeping its identity.
inline Said followedBy(const Text &text, const QString &more)
{
    return Said(text.id, text.str() + more);
}

// A core failure's words with the identity of the catalogue's text they are.
inline Said saidOf(const QString &words, std::initializer_list<Text> known)
{
    for (const Text &text : known) {
        if (words == text.str())
            return text;
    }
    return words;
}

} // namespace SettingTab
