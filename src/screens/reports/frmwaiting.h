#pragma once

#include <QDialog>

#include <functional>

class QTimer;

// Stands between a print request and its viewer: shown at once, it opens the ticket
// or summary viewer on its timer's first tick and closes when the viewer closes.
class FrmWaiting : public QDialog
{
    Q_OBJECT

public:
    explicit FrmWaiting(QWidget *parent = nullptr);

    // Opens a waiting screen modally and returns when it has closed; tests replace it.
    static void run(QWidget *parent);
    static std::function<void(QWidget *)> setRunner(std::function<void(QWidget *)> runner);

    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openViewer();

    bool m_viewerOpened = false;
};
