#include <QTest>
class Tst_startup : public QObject { Q_OBJECT };
QTEST_MAIN(Tst_startup)
#include "tst_startup.moc"
