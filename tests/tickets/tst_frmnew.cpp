#include <QTest>

class TstFrmnew : public QObject
{
    Q_OBJECT
};

QTEST_MAIN(TstFrmnew)
#include "tst_frmnew.moc"
