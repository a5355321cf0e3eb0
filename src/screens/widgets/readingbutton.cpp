/*
 * Starts one WeightTake per reading: a result ready at once is passed on directly; otherwise the
 * button shows the waiting text until finished restores the caption and passes the result.
 */
#include "screens/widgets/readingbutton.h"

#include <QPushButton>

ReadingButton::ReadingButton(QPushButton *button, LiveWeight *live) : QObject(button), m_button(button), m_live(live)
{
}

void ReadingButton::take(const Done &done)
{
    // m_take doubles as the busy flag.
    if (m_take)
        return;
    auto *take = new WeightTake(m_live, WeightTake::Rules::fromSettings(), this);
    if (const auto taken = take->start()) {
        delete take;
        return done(*taken);
    }
    m_take = take;
    m_caption = m_button->text();
    m_button->setText(WeightTake::waitingText());
    connect(take, &WeightTake::finished, this, [this, done](const TakenWeight &taken) {
        m_button->setText(m_caption);
        // The take is still emitting finished here, so it is deleted later.
        m_take->deleteLater();
        m_take = nullptr;
        done(taken);
    });
}
