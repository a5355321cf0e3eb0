#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// The folders of src/ from the bottom up. A file may include its own folder and the
// folders below it, never one above: so the core never reaches the screens, and no
// two folders can include each other. A new folder takes its place here.
static const QStringList layers = {
    u"core/texts"_s,      u"core/base"_s,        u"core/config"_s,   u"core/store"_s,     u"core/indicator"_s,
    u"core/station"_s,    u"core/masterdata"_s,  u"core/tickets"_s,  u"core/reports"_s,   u"core/admin"_s,
    u"screens/widgets"_s, u"screens/reports"_s,  u"screens/masterdata"_s, u"screens/tickets"_s, u"screens/admin"_s,
    u"screens/mainwindow"_s, u"screens/login"_s, u"app"_s, u"sealer"_s,
};

class TstLayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyIncludeRunsDownward()
    {
        const QString src = QStringLiteral(WEIGHBRIDGE_SOURCE_DIR) + u"/src/"_s;
        static const QRegularExpression include(u"^\\s*#\\s*include\\s*\"([^\"]+)\""_s, QRegularExpression::MultilineOption);
        static const QRegularExpression uiHeader(u"<header>([^<]+)</header>"_s);
        QStringList wrong;
        int files = 0;
        QDirIterator it(src, {u"*.h"_s, u"*.cpp"_s, u"*.ui"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(src.size());
            const QString folder = relative.section(u'/', 0, -2);
            const qsizetype own = layers.indexOf(folder);
            if (own < 0) {
                wrong << relative + u": its folder has no place in the layers"_s;
                continue;
            }
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QString text = QString::fromUtf8(file.readAll());
            ++files;
            auto matches = (relative.endsWith(u".ui"_s) ? uiHeader : include).globalMatch(text);
            while (matches.hasNext()) {
                const QString target = matches.next().captured(1);
                if (!target.contains(u'/'))
                    continue; // beside the file, or generated for it
                const QString targetFolder = target.section(u'/', 0, -2);
                const qsizetype rank = layers.indexOf(targetFolder);
                if (rank < 0)
                    wrong << relative + u" includes "_s + target + u" from outside the layers"_s;
                else if (rank > own)
                    wrong << relative + u" includes "_s + target + u", a layer above its own"_s;
            }
        }
        QVERIFY(files > 100);
        QVERIFY2(wrong.isEmpty(), qPrintable(u"\n"_s + wrong.join(u'\n')));
    }
};

QTEST_APPLESS_MAIN(TstLayers)
#include "tst_layers.moc"
