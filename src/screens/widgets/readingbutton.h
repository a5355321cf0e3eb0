#pragma once

#include "core/indicator/weighttake.h"

#include <QObject>
#include <QString>

#include <functional>

class LiveWeight;
class QPushButton;

// A button that reads the weight from the station's live weight: the result at
// once, or after the button has said that it waits for the weight to settle. It stays
// enabled while it waits, so the focus does not jump.
class ReadingButton : public QObject
{
public:
    using Done = std::function<void(const TakenWeight &)>;

    // Without a live weight (none given yet) a reading says there is no scale.
    explicit ReadingButton(QPushButton *button, LiveWeight *live = nullptr);
    void setLiveWeight(LiveWeight *live) { m_live = live; }

    // Does nothing while a reading waits.
    void take(const Done &done);
    bool isWaiting() const { return m_take != nullptr; }

private:
    QPushButton *m_button;
    LiveWeight *m_live;
    WeightTake *m_take = nullptr;
    QString m_caption;
};
