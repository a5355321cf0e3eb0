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

// Numbers in Latin digits on every screen and printout, whatever the system's
// locale: under a Persian one Qt would write some figures in Persian digits and
// leave others Latin. Called once at start-up, before the first window; the
// screens stay right to left through the application's layout direction.
namespace AppLocale {
void useLatinDigits();
}
