/*
 * Checks the long-job window from the outside. LongJob::run gets a job that reports progress
 * through a callback, while a polling timer from the screen support finds the window by its object
 * name, reads its bar and labels, and then clicks its cancel button. A job that finishes at once
 * must never show the window. A cancelled job must stop, make run return false, and leave a bar
 * and count that match the last progress it reported.
 */
#include "screens/widgets/longjob.h"

#include "core/texts/widgets.h"

#include "screensupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

class TstLongJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortJobShowsNoWindow()
    {
        QWidget screen;
        bool ran = false, windowSeen = false;
        const auto watch = cancelLongJobWhenShown([&](QWidget *) { windowSeen = true; });
        // progress(1, 1) reports the whole job done; its true result is what the later loop reads
        // as "go on", so ran records that nothing cancelled the job.
        QVERIFY(LongJob::run(&screen, u"کار"_s, [&](const LongJob::Progress &progress) {
            ran = progress(1, 1);
        }));
        QVERIFY(ran);
        QVERIFY(!windowSeen);
        // The window is looked up as a child of the screen by its object name, so none may remain
        // there after run returns.
        QVERIFY(!screen.findChild<QWidget *>(u"FrmLongJob"_s));
    }

    void cancelStopsTheJobAndShowsHowFarItCame_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("barMaximum");
        QTest::addColumn<int>("barValue");
        QTest::addColumn<QString>("count");
        // 50 of 200 on a bar of 1000 steps stands at 250, and the count label reads "50 of 200" in
        // the program's wording.
        QTest::newRow("total known") << qint64(50) << qint64(200) << 1000 << 250 << say(Texts::Widgets::CountOf, u"50"_s, u"200"_s).words;
        // With a total of 0 the bar's maximum is 0, Qt's busy mode, and the count shows the done
        // figure alone; the -1 is never compared for this row.
        QTest::newRow("total not known") << qint64(7) << qint64(0) << 0 << -1 << u"7"_s;
        // 401408 of 1000022 is about 40.14 percent, so the bar in thousandths stands at 401 and
        // both counts carry group separators.
        QTest::newRow("thousands") << qint64(401408) << qint64(1000022) << 1000 << 401 << say(Texts::Widgets::CountOf, u"401,408"_s, u"1,000,022"_s).words;
    }

    void cancelStopsTheJobAndShowsHowFarItCame()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QWidget screen;
        int maximum = -2, value = -2;
        QString count, text;
        const auto watch = cancelLongJobWhenShown([&](QWidget *window) {
            // The bar is brought up to date on the window's tick.
            QTRY_VERIFY(!child<QLabel>(*window, "Lbl_LongJobCount")->text().isEmpty());
            maximum = child<QProgressBar>(*window, "PBar_LongJob")->maximum();
            value = child<QProgressBar>(*window, "PBar_LongJob")->value();
            count = child<QLabel>(*window, "Lbl_LongJobCount")->text();
            text = child<QLabel>(*window, "Lbl_LongJob")->text();
        });
        std::atomic_bool stopped = false;
        int ticks = 0;
        QTimer beside;
        connect(&beside, &QTimer::timeout, this, [&] { ++ticks; });
        beside.start(5);
        const bool finished = LongJob::run(&screen, u"ساختن"_s, [&](const LongJob::Progress &progress) {
            // The job repeats the same figures every 5 ms until progress returns false, which is
            // the only way the cancel reaches it.
            while (progress(done, total))
                QThread::msleep(5);
            stopped = true;
        });
        QVERIFY(!finished);
        QVERIFY(stopped);
        QCOMPARE(text, u"ساختن"_s);
        QTEST(maximum, "barMaximum");
        // Skipped for the busy bar, where the row gives no meaningful value.
        if (total > 0)
            QTEST(value, "barValue");
        QTEST(count, "count");
        // The screens' thread went on with its own work meanwhile.
        QVERIFY(ticks > 0);
        QVERIFY(!screen.findChild<QWidget *>(u"FrmLongJob"_s));
    }
};

QTEST_MAIN(TstLongJob)
#include "tst_longjob.moc"
