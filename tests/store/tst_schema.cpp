/*
 * Builds a test binary whose class holds no test functions.
 */
#include <QTest>
class Tst_schema : public QObject { Q_OBJECT };
QTEST_MAIN(Tst_schema)
#include "tst_schema.moc"
