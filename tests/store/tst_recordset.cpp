#include <QTest>
class Tst_recordset : public QObject { Q_OBJECT };
QTEST_MAIN(Tst_recordset)
#include "tst_recordset.moc"
