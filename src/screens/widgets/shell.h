#pragma once

#include <QString>
#include <QDateTime>
#include <QUrl>

#include <functional>

class QAbstractProxyModel;
class QObject;
class QWidget;

// Opening a file or a web address with the system's own handler; tests replace it.
namespace Shell {

bool open(const QUrl &target);
std::function<bool(const QUrl &)> setHandler(std::function<bool(const QUrl &)> handler);

// A page of the Help folder; where nothing can open it, a message says so with the
// page's path.
bool openHelpPage(const QString &page, QWidget *parent = nullptr);

} // namespace Shell

// Numbers in Latin digits on every screen and printout, whatever the system's
// locale: under a Persian one Qt would write some figures in Persian digits and
// leave others Latin. Called once at start-up, before the first window; the
// screens stay right to left through the application's layout direction.
namespace AppLocale {
void useLatinDigits();
// Every file dialog of the program lists its files' dates in the Shamsi calendar
// (Qt's own dialog writes them by the system's Gregorian locale). Needs the
// application object.
void useShamsiFileDates();
// The model a file dialog puts between its files and its list for those dates.
QAbstractProxyModel *shamsiFileDates(QObject *parent);
// A file's time as the file dialogs show it: "YYYY/MM/DD HH:MM".
QString fileTimeText(const QDateTime &time);
}
