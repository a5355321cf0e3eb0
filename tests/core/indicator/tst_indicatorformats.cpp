#include "core/indicator/indicatorwizard.h"
#include "indicatorframes.h"
#include "core/store/recordset.h"
#include "testsupport.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
namespace Frames = IndicatorFrames;

namespace {

// The profile of a new library that reads each simulator format.
const std::map<std::string_view, int> profileOf = {
    {"plus6", 1},  {"stgs", 2},       {"toledo", 3},  {"toledo-checksum", 3}, {"plus7", 4},
    {"reverse", 5}, {"stx-etx", 6},   {"wg", 7},      {"toledo-short", 8},    {"toledo-short-checksum", 8},
    {"stgs-cr", 9}, {"equals", 10},
};

// A Toledo standard reading whose checksum byte is the given character, so the
// byte after CR looks like an end or a start. (The short format's sums never reach
// either.)
Frames::Reading toledoReadingWithChecksum(char checksum)
{
    const Frames::Format *format = Frames::formatNamed("toledo-checksum");
    for (const bool moving : {false, true}) {
        for (const long sign : {1, -1}) {
            for (long kg = 20; kg < 999999; kg += 20) {
                if (format->frame({sign * kg, moving}).back() == checksum)
                    return {sign * kg, moving};
            }
        }
    }
    return {0, false};
}

struct Outcomes
{
    std::vector<double> weights;
    int failures = 0;
};

Outcomes feed(const FrameRule &rule, const std::string &stream)
{
    Outcomes out;
    QString buffer;
    for (const char byte : stream) {
        const FrameResult r = FrameReader::feed(buffer, QChar::fromLatin1(byte), rule);
        if (r.kind == FrameResult::Kind::Weight)
            out.weights.push_back(r.value);
        else if (r.kind == FrameResult::Kind::Failure)
            ++out.failures;
    }
    return out;
}

} // namespace

class TstIndicatorFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyFormatHasItsProfile();
    void shippedProfileReadsItsFormat_data();
    void shippedProfileReadsItsFormat();
    void checksBuiltAsPublished();
    void truckScenario();
};

// A format the simulator speaks and no profile reads would go untested.
void TstIndicatorFormats::everyFormatHasItsProfile()
{
    for (const Frames::Format &f : Frames::formats())
        QVERIFY2(profileOf.contains(f.name), f.name.data());
}

void TstIndicatorFormats::shippedProfileReadsItsFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("kg");
    QTest::addColumn<bool>("moving");

    for (const auto &[name, id] : profileOf) {
        const QString format = QString::fromLatin1(name);
        for (const int kg : {38240, -460, 0, 999980})
            QTest::addRow("%s, %d", name.data(), kg) << format << kg << false;
        QTest::addRow("%s, moving", name.data()) << format << -14620 << true;
    }
    for (const char checksum : {'\r', '\x02'}) {
        const Frames::Reading r = toledoReadingWithChecksum(checksum);
        QVERIFY(r.weight != 0);
        QTest::addRow("toledo-checksum, checksum %d", checksum) << u"toledo-checksum"_s << int(r.weight) << r.moving;
    }
}

// Frames back to back, the port opened at every place inside the first: the part
// before the first whole frame is dropped, never read as a weight or an error,
// and every whole frame reads the weight with its sign.
void TstIndicatorFormats::shippedProfileReadsItsFormat()
{
    QFETCH(QString, format);
    QFETCH(int, kg);
    QFETCH(bool, moving);

    TestHome home;
    QVERIFY(home.prepare());
    const std::string name = format.toStdString();
    RecordSet profile;
    QVERIFY(profile.open(Startup::indicatorsConnection(),
                         SqlText("select * from TblIndicators  where ID = ", profileOf.at(name))));
    QVERIFY(profile.hasCurrent());
    const std::optional<FrameRule> rule = IndicatorWizard::ruleOf(profile);
    QVERIFY(rule);

    const std::string frame = Frames::formatNamed(name)->frame({kg, moving});
    for (size_t from = 0; from < frame.size(); ++from) {
        const std::string stream = frame.substr(from) + frame + frame + frame + frame;
        const Outcomes read = feed(*rule, stream);
        const QByteArray where = QByteArray("from ") + QByteArray::number(qulonglong(from));
        QVERIFY2(read.failures == 0, where.constData());
        QVERIFY2(read.weights.size() >= 3, where.constData());
        for (const double w : read.weights)
            QCOMPARE(w, double(kg));
    }
}

// The check characters as the manuals compute them, on their worked examples.
void TstIndicatorFormats::checksBuiltAsPublished()
{
    // An XK3190-A1 frame for 33 kg.
    QCOMPARE(Frames::formatNamed("stx-etx")->frame({33, false}), std::string("\x02+0000330" "1B\x03"));
    // An XK3190-A12E frame for 4.139 kg: "WG004.139kg3D".
    QCOMPARE(Frames::xorHex("WG004.139kg"), std::string("3D"));
    // Toledo: the seven low bits of the sum of every byte, checksum included, are 0.
    for (const char *name : {"toledo-checksum", "toledo-short-checksum"}) {
        for (const long kg : {0L, -20L, 38240L}) {
            unsigned sum = 0;
            for (const char c : Frames::formatNamed(name)->frame({kg, true}))
                sum += uint8_t(c);
            QCOMPARE(sum & 0x7F, 0u);
        }
    }
}

// What an operator sees in one cycle, judged as the scale judges stability: the
// frames of the last 1.5 s, at least three, within 20 kg of each other.
void TstIndicatorFormats::truckScenario()
{
    constexpr double Rate = 10;
    struct Frame
    {
        double at;
        long kg;
    };
    std::vector<Frame> frames;
    double longestSilence = 0;
    double lastFrame = 0;
    std::map<long, double> stableSince, longestStable;
    std::vector<Frame> window;
    int movingFrames = 0;
    for (int i = 0; i < int(Frames::Truck::CycleSeconds * Rate); ++i) {
        const double t = i / Rate;
        const auto reading = Frames::Truck::at(t);
        if (!reading) {
            longestSilence = std::max(longestSilence, t - lastFrame);
            window.clear();
            stableSince.clear();
            continue;
        }
        QCOMPARE(reading->weight % 20, 0L);
        lastFrame = t;
        window.push_back({t, reading->weight});
        std::erase_if(window, [&](const Frame &f) { return t - f.at > 1.5; });
        const auto [low, high] = std::minmax_element(window.begin(), window.end(),
                                                     [](const Frame &a, const Frame &b) { return a.kg < b.kg; });
        const bool stable = window.size() >= 3 && high->kg - low->kg <= 20;
        if (!stable) {
            ++movingFrames;
            stableSince.clear();
            continue;
        }
        // Stable only where a truck or nothing stands: never part way on or off.
        const long rest = reading->weight;
        const bool atRest = std::labs(rest) <= 20 || std::labs(rest - Frames::Truck::LoadedKg) <= 20
            || std::labs(rest - Frames::Truck::EmptyKg) <= 20;
        QVERIFY2(atRest, qPrintable(u"stable at %1 kg, %2 s"_s.arg(rest).arg(t)));
        const long at = rest == 0 ? 0 : std::labs(rest - Frames::Truck::LoadedKg) <= 20 ? Frames::Truck::LoadedKg
                                                                                       : Frames::Truck::EmptyKg;
        stableSince.try_emplace(at, t);
        longestStable[at] = std::max(longestStable[at], t - stableSince[at]);
    }
    QVERIFY(longestStable[Frames::Truck::LoadedKg] >= 8);
    QVERIFY(longestStable[Frames::Truck::EmptyKg] >= 8);
    QVERIFY(longestStable[0] >= 1);
    QVERIFY(Frames::Truck::LoadedKg > Frames::Truck::EmptyKg);
    QVERIFY(movingFrames >= 10 * Rate);
    // One short loss of signal.
    QVERIFY(longestSilence >= 1.9 && longestSilence <= 3);
}

QTEST_GUILESS_MAIN(TstIndicatorFormats)
#include "tst_indicatorformats.moc"
