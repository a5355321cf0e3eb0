#include "app/shell.h"

#include "app/apppaths.h"

#include <QDesktopServices>

namespace Shell {
namespace {

std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> current;
    return current;
}

} // namespace

bool open(const QUrl &target)
{
    if (handler())
        return handler()(target);
    return QDesktopServices::openUrl(target);
}

std::function<bool(const QUrl &)> setHandler(std::function<bool(const QUrl &)> replacement)
{
    return std::exchange(handler(), std::move(replacement));
}

bool openHelpPage(const QString &page)
{
    return open(QUrl::fromLocalFile(AppPaths::helpFolder() + u'/' + page));
}

} // namespace Shell

#include <QLocale>

namespace AppLocale {

void useLatinDigits()
{
    // The C locale: digits 0..9, no group separators unless a screen asks for them.
    QLocale::setDefault(QLocale::c());
}

} // namespace AppLocale
