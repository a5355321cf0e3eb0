/*
 * Opens files and addresses through one replaceable handler. When no handler is set, it falls back
 * to the desktop's default opener. Help pages are opened by their path, and a failed open is both
 * logged and shown to the user together with that path.
 */
#include "app/shell.h"

#include "app/apppaths.h"
#include "app/messages.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

namespace Shell {
namespace {

std::function<bool(const QUrl &)> &handler()
{
    // This function-local static is the single slot that open and setHandler share.
    static std::function<bool(const QUrl &)> current;
    return current;
}

} // namespace

bool open(const QUrl &target)
{
    // An empty std::function tests false, and then the desktop opener is used.
    if (handler())
        return handler()(target);
    return QDesktopServices::openUrl(target);
}

std::function<bool(const QUrl &)> setHandler(std::function<bool(const QUrl &)> replacement)
{
    // Returns the previous handler, so the caller can put it back.
    return std::exchange(handler(), std::move(replacement));
}

bool openHelpPage(const QString &page, QWidget *parent)
{
    const QString file = AppPaths::helpFolder() + u'/' + page;
    if (open(QUrl::fromLocalFile(file)))
        return true;
    // Where no launcher (xdg-open) is installed the system opens nothing and says nothing.
    qWarning("The help page %s could not be opened: no program to open it", qPrintable(file));
    Messages::show(parent, u"راهنما"_s,
                   u"صفحه راهنما باز نشد: برنامه اي براي باز كردن آن (xdg-open) روي اين رايانه نصب نيست. "
                   "اين صفحه را با مرورگر باز كنيد:\n%1"_s.arg(file),
                   Messages::Icon::Exclamation);
    return false;
}

} // namespace Shell
