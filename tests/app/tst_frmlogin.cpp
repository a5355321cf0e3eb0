#include <QTest>
class Tst_frmlogin : public QObject { Q_OBJECT };
QTEST_MAIN(Tst_frmlogin)
#include "tst_frmlogin.moc"
