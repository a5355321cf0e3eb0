#pragma once

#include <QString>

#include <functional>

class QWidget;

// Long work (a report, a backup, an export) on a thread of its own while the
// screens' thread keeps running its event loop: timers fire, the live weight moves,
// windows repaint. A job that lasts longer than a moment gets a modal window with
// its progress and a cancel button; a short one (a ticket) shows nothing.
namespace LongJob {

// Done of total (total 0: not known); returns false once the user cancelled, and
// the job then stops as soon as it can. Called on the job's thread.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Runs the job and returns when it has ended; false when the user cancelled it.
// `text` says in the window what is being done.
bool run(QWidget *parent, const QString &text, const std::function<void(const Progress &progress)> &job);

// How long a job runs before its window shows, in ms; returns the previous value.
int setShowDelay(int ms);

} // namespace LongJob
