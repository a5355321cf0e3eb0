/*
 * Builds the indicator wizard dialog shell with its object name and right-to-left layout.
 */
#include "admin/frmtestindicator.h"

using namespace Qt::StringLiterals;

FrmTestIndicator::FrmTestIndicator(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmTestIndicator"_s);
    setLayoutDirection(Qt::RightToLeft);
}
