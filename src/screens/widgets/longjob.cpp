#include "screens/widgets/longjob.h"

#include "core/texts/widgets.h"
#include "screens/widgets/namedwidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// 1,000,022 as the weights are written, not a run of seven digits.
QString grouped(qint64 n)
{
    static const QLocale digits = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::DefaultNumberOptions);
        return c;
    }();
    return digits.toString(n);
}

} // namespace

namespace {

int &showDelay()
{
    static int delay = 400;
    return delay;
}

// Written by the job's thread, read by the window's timer.
struct State
{
    std::atomic_bool cancelled = false;
    std::atomic<qint64> done = 0;
    std::atomic<qint64> total = 0;
};

class JobWindow : public QDialog
{
public:
    JobWindow(QWidget *parent, const QString &text, State *state) : QDialog(parent), m_state(state)
    {
        setObjectName(u"FrmLongJob"_s);
        setLayoutDirection(Qt::RightToLeft);
        setWindowTitle(u" "_s);
        setWindowModality(Qt::ApplicationModal);
        setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint
                       & ~Qt::WindowContextHelpButtonHint);
        auto *label = namedLabel(this, "Lbl_LongJob", text);
        label->setAlignment(Qt::AlignCenter);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(u"PBar_LongJob"_s);
        m_bar->setRange(0, 0);
        m_bar->setMinimumWidth(320);
        m_count = namedLabel(this, "Lbl_LongJobCount", {});
        m_count->setAlignment(Qt::AlignCenter);
        m_cancel = namedButton(this, "Btn_LongJobCancel", Texts::Widgets::Cancel.str(), QSize(120, 34));
        connect(m_cancel, &QPushButton::clicked, this, &JobWindow::cancel);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 18, 24, 18);
        layout->addWidget(label);
        layout->addWidget(m_bar);
        layout->addWidget(m_count);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(m_cancel);
        row->addStretch(1);
        layout->addLayout(row);
        showProgress();
    }

    void showProgress()
    {
        const qint64 total = m_state->total, done = std::min<qint64>(m_state->done, total);
        if (total <= 0) {
            m_bar->setRange(0, 0);
            m_count->setText(m_state->done > 0 ? grouped(m_state->done.load()) : QString());
            return;
        }
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(done * 1000 / total));
        m_count->setText(Texts::Widgets::CountOf.str().arg(grouped(done), grouped(total)));
    }

    // Escape and the window's close stop the job too; the window goes when the job has.
    void reject() override { cancel(); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        cancel();
        event->ignore();
    }

private:
    void cancel()
    {
        m_state->cancelled = true;
        m_cancel->setEnabled(false);
    }

    State *m_state;
    QProgressBar *m_bar = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace

namespace LongJob {

int setShowDelay(int ms)
{
    return std::exchange(showDelay(), ms);
}

bool run(QWidget *parent, const QString &text, const std::function<void(const Progress &)> &job)
{
    State state;
    const Progress progress = [&state](qint64 done, qint64 total) {
        state.done = done;
        state.total = total;
        return !state.cancelled.load();
    };
    std::unique_ptr<QThread> thread(QThread::create([&job, &progress] { job(progress); }));
    thread->setObjectName(u"long job"_s);

    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    // A quit that arrives between the two waits below is lost: the tick catches the end anyway.
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (thread->isFinished())
            loop.quit();
    });
    thread->start();
    tick.start();

    // First a moment without a window, the user's clicks held back until the job ends
    // or its window stands in their way.
    bool waited = false;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &loop, [&] {
        waited = true;
        loop.quit();
    });
    later.start(showDelay());
    while (!thread->isFinished() && !waited)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!thread->isFinished()) {
        // Over the window the user looks at: a viewer builds its report before it shows.
        QWidget *owner = parent && parent->isVisible() ? parent : QApplication::activeWindow();
        JobWindow window(owner ? owner : parent, text, &state);
        QObject::connect(&tick, &QTimer::timeout, &window, &JobWindow::showProgress);
        window.show();
        while (!thread->isFinished())
            loop.exec();
    }
    thread->wait();
    return !state.cancelled;
}

} // namespace LongJob
