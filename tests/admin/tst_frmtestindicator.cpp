#include <QTest>

class TstFrmtestindicator : public QObject
{
    Q_OBJECT
};

QTEST_MAIN(TstFrmtestindicator)
#include "tst_frmtestindicator.moc"
