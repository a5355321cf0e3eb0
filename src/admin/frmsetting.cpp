/*
 * Builds the settings dialog shell with its object name and right-to-left layout.
 */
#include "admin/frmsetting.h"

using namespace Qt::StringLiterals;

FrmSetting::FrmSetting(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmSetting"_s);
    setLayoutDirection(Qt::RightToLeft);
}
