/*
 * Drives StabilityWindow through table cases and one long run. Each case feeds timestamped
 * kilogram frames with add, then asks isStable at a chosen time. Together the cases pin down the
 * edges of the rule: the minimum frame count, a spread exactly equal to the band, and the age at
 * which a frame leaves the window.
 */
#include "core/indicator/weightreading.h"

#include <QTest>

using Samples = QList<std::pair<int, double>>; // ms, kg
Q_DECLARE_METATYPE(Samples)

class TestStability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void window_data()
    {
        QTest::addColumn<Samples>("frames");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("stable");

        // Rule: 1500 ms, 20 kg, three frames.
        QTest::newRow("three equal frames") << Samples{{0, 1000}, {100, 1000}, {200, 1000}} << 200 << true;
        QTest::newRow("two frames are too few") << Samples{{0, 1000}, {100, 1000}} << 100 << false;
        // The spread is 1020 − 1000 = 20, which equals the band, so the band is inclusive.
        QTest::newRow("spread equal to the band") << Samples{{0, 1000}, {100, 1020}, {200, 1010}} << 200 << true;
        // The spread is 1021 − 1000 = 21, one kilogram past the band.
        QTest::newRow("spread beyond the band") << Samples{{0, 1000}, {100, 1021}, {200, 1010}} << 200 << false;
        QTest::newRow("a swing in the middle") << Samples{{0, 1000}, {100, 1500}, {200, 1000}, {300, 1000}} << 300 << false;
        // At 1501 the 1500 kg frame is 1501 ms old and drops out, leaving three equal 1000 kg
        // frames.
        QTest::newRow("the swing left the window")
            << Samples{{0, 1500}, {1000, 1000}, {1200, 1000}, {1400, 1000}} << 1501 << true;
        // At 1500 the first frame is exactly 1500 ms old and still counts, so the spread is 500.
        QTest::newRow("a frame exactly the window old counts")
            << Samples{{0, 1500}, {1000, 1000}, {1200, 1000}, {1400, 1000}} << 1500 << false;
        // At 1650 the frames at 0 and 100 are 1650 and 1550 ms old, so only the frame at 200
        // remains.
        QTest::newRow("frames aged out leave too few") << Samples{{0, 1000}, {100, 1000}, {200, 1000}} << 1650 << false;
        // Between −20 and −40 the spread is 20, so sign does not matter.
        QTest::newRow("negative weights") << Samples{{0, -20}, {100, -20}, {200, -40}} << 200 << true;
        // The 900 kg frame is 1550 ms old and leaves the window; the rest span 1000 to 1010, a
        // spread of 10.
        QTest::newRow("the low end leaves the window")
            << Samples{{0, 900}, {600, 1000}, {900, 1010}, {1200, 1005}, {1550, 1000}} << 1550 << true;
    }

    void window()
    {
        QFETCH(Samples, frames);
        QFETCH(int, at);
        QFETCH(bool, stable);

        StabilityWindow window({1500, 20, 3});
        for (const auto &[ms, kg] : frames)
            window.add(ms, kg);
        QCOMPARE(window.isStable(at), stable);
    }

    // A long run: the extremes follow the window as it slides.
    void slidingExtremes()
    {
        StabilityWindow window({1000, 20, 3});
        for (int ms = 0; ms < 20000; ms += 10) {
            // The weight climbs through 1000..1049 and repeats every 500 ms, then holds at 2000
            // from 10000 ms on.
            const double kg = ms < 10000 ? 1000 + (ms / 10) % 50 : 2000;
            window.add(ms, kg);
            // Between 1000 and 10000 every window of 1000 ms holds a whole cycle, so the spread is
            // 49, past the band of 20.
            if (ms >= 1000 && ms < 10000)
                QVERIFY2(!window.isStable(ms), qPrintable(QString::number(ms)));
            // Past 11000 ms every frame still in the window weighs 2000; the extra 10 ms keeps the
            // check clear of that edge.
            if (ms > 11010)
                QVERIFY2(window.isStable(ms), qPrintable(QString::number(ms)));
        }
    }
};

QTEST_APPLESS_MAIN(TestStability)
#include "tst_stability.moc"
