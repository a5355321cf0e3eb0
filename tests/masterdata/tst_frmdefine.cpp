/*
 * Registers an empty test class; QTEST_MAIN runs it with an application object and no test slots.
 */
#include <QTest>

class TstFrmdefine : public QObject
{
    Q_OBJECT
};

QTEST_MAIN(TstFrmdefine)
#include "tst_frmdefine.moc"
