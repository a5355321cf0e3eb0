#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Opening a file or a web address with the system's own handler; tests replace it.
namespace Shell {

bool open(const QUrl &target);
std::function<bool(const QUrl &)> setHandler(std::function<bool(const QUrl &)> handler);

// A page of the Help folder; where nothing can open it, a message says so with the
// page's path.
bool openHelpPage(const QString &page, QWidget *parent = nullptr);

} // namespace Shell
