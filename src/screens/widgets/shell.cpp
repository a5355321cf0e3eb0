#include "screens/widgets/shell.h"

#include "core/config/apppaths.h"
#include "core/texts/widgets.h"
#include "screens/widgets/messages.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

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

bool openHelpPage(const QString &page, QWidget *parent)
{
    const QString file = AppPaths::helpFolder() + u'/' + page;
    if (open(QUrl::fromLocalFile(file)))
        return true;
    // Where no launcher (xdg-open) is installed the system opens nothing and says nothing.
    qWarning("The help page %s could not be opened: no program to open it", qPrintable(file));
    Messages::show(parent, Texts::Widgets::Help, say(Texts::Widgets::HelpNotOpened, file), Messages::Icon::Exclamation);
    return false;
}

} // namespace Shell

#include "core/base/shamsi.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>

namespace AppLocale {
namespace {

// The dialog's file list with the date column in Shamsi.
class ShamsiFileDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Column 3 of a file system model is the time of the last change.
        if (role == Qt::DisplayRole && index.column() == 3) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
                return fileTimeText(files->lastModified(mapToSource(index)));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Gives each file dialog the Shamsi dates before it first shows.
class FileDialogDates : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *dialog = qobject_cast<QFileDialog *>(watched); dialog && !dialog->proxyModel())
                dialog->setProxyModel(new ShamsiFileDates(dialog));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void useLatinDigits()
{
    // The C locale: digits 0..9, no group separators unless a screen asks for them.
    QLocale::setDefault(QLocale::c());
}

QAbstractProxyModel *shamsiFileDates(QObject *parent)
{
    return new ShamsiFileDates(parent);
}

void useShamsiFileDates()
{
    static QPointer<FileDialogDates> dates;
    if (dates || !qApp)
        return;
    dates = new FileDialogDates(qApp);
    qApp->installEventFilter(dates);
}

QString fileTimeText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    return ShamsiFuction::ShamsiText(ShamsiFuction::ShamsiFromDate(time.date())) + u' '
        + time.time().toString(QStringLiteral("HH:mm"));
}

} // namespace AppLocale
