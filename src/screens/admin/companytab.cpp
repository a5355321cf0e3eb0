/*
 * Shows and saves the company name and details held in a settings row that the caller owns as a
 * RecordSet. showCompany copies the row's CompanyName and CompanyDetail columns into a one-line
 * box and a multi-line box. The save button runs saveCompany, which stamps the station's actor for
 * this user, writes both boxes back, updates the row and then reads it again. saveCompany refuses
 * when the set has no current row.
 */
#include "screens/admin/companytab.h"

#include "core/texts/admin.h"
#include "core/store/recordset.h"
#include "screens/admin/settingtab.h"
#include "screens/widgets/messages.h"
#include "screens/widgets/namedwidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CompanyTab::CompanyTab(Station &station, const User &user, RecordSet &company, QWidget *parent)
    : QWidget(parent), m_station(station), m_user(user), m_company(company)
{
    Text3 = new QLineEdit(this);
    Text3->setObjectName(u"Text3"_s);
    // Matches the 255-character cap that the details box enforces by hand below, because
    // QPlainTextEdit offers no maximum length of its own.
    Text3->setMaxLength(255);
    Text4 = new QPlainTextEdit(this);
    Text4->setObjectName(u"Text4"_s);
    Text4->setTabChangesFocus(true);
    // At most 255 characters, as the column was sized.
    connect(Text4, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = Text4->toPlainText();
        if (text.size() > 255) {
            // Without the blocker, setPlainText would emit textChanged again and re-enter this
            // lambda. The cursor is moved to the end because setPlainText leaves it at the start.
            // For example, pasting 300 characters keeps only the first 255.
            const QSignalBlocker quiet(Text4);
            Text4->setPlainText(text.left(255));
            Text4->moveCursor(QTextCursor::End);
        }
    });
    Btn_InfoCoSave = namedButton(this, "Btn_InfoCoSave", Texts::Admin::SaveSettings.str(), SettingTab::buttonSize);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addWidget(namedLabel(this, "Label16", Texts::Admin::CompanyName.str()));
    layout->addWidget(Text3);
    layout->addSpacing(8);
    layout->addWidget(namedLabel(this, "Label17", Texts::Admin::CompanyAddress.str()));
    layout->addWidget(Text4, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(Btn_InfoCoSave);
    row->addStretch(1);
    layout->addLayout(row);

    connect(Btn_InfoCoSave, &QPushButton::clicked, this, &CompanyTab::saveCompany);
}

void CompanyTab::showCompany()
{
    Text3->setText(m_company.text(u"CompanyName"));
    Text4->setPlainText(m_company.text(u"CompanyDetail"));
}

void CompanyTab::saveCompany()
{
    // The actor is set before any value is written, so the update is recorded under this user.
    m_company.setActor(m_station.actor(m_user));
    // The chain stops at the first step that fails, so a failed name write never touches the
    // details and never reaches update.
    const bool ok = m_company.hasCurrent() && m_company.setValue(u"CompanyName", Text3->text())
        && m_company.setValue(u"CompanyDetail", Text4->toPlainText()) && m_company.update();
    if (!ok) {
        qWarning("Company details: %s", qPrintable(m_company.errorString()));
        // Discards any value that was already set, so the row is not left half edited after a
        // failure.
        m_company.cancelUpdate();
        Messages::show(this, Texts::Admin::Error, Texts::Admin::CompanyNotSaved,
                       Messages::Icon::Critical);
        return;
    }
    // A failed refresh is only logged, because the update has already gone through, so the user is
    // still told the details were saved.
    if (!m_company.refresh())
        qWarning("Company details: %s", qPrintable(m_company.errorString()));
    Messages::show(this, Texts::Admin::Notice, Texts::Admin::Saved, Messages::Icon::Information);
}
