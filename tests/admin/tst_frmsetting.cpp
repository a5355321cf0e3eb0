#include <QTest>

class TstFrmsetting : public QObject
{
    Q_OBJECT
};

QTEST_MAIN(TstFrmsetting)
#include "tst_frmsetting.moc"
