#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QSize>

#include <algorithm>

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

} // namespace SettingTab
