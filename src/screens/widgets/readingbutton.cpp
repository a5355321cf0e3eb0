#include "screens/widgets/readingbutton.h"

#include "screens/mainwindow/frmmain.h"

#include <QPushButton>

ReadingButton::ReadingButton(QPushButton *button) : QObject(button), m_button(button) { }

ReadingButton::ReadingButton(QPushButton *button, LiveWeight *source)
    : QObject(button), m_button(button), m_source(source)
{
}

void ReadingButton::take(const Done &done)
{
    if (m_take)
        return;
    const FrmMain *main = FrmMain::current();
    LiveWeight *source = m_source ? m_source : main ? main->liveWeight() : nullptr;
    auto *take = new WeightTake(source, WeightTake::Rules::fromSettings(), this);
    if (const auto taken = take->start()) {
        delete take;
        return done(*taken);
    }
    m_take = take;
    m_caption = m_button->text();
    m_button->setText(WeightTake::waitingText());
    connect(take, &WeightTake::finished, this, [this, done](const TakenWeight &taken) {
        m_button->setText(m_caption);
        m_take->deleteLater();
        m_take = nullptr;
        done(taken);
    });
}
