#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opening a file or a web address with the system's own handler; tests replace it.
namespace Shell {

bool open(const QUrl &target);
std::function<bool(const QUrl &)> setHandler(std::function<bool(const QUrl &)> handler);

// A page of the Help folder.
bool openHelpPage(const QString &page);

} // namespace Shell
