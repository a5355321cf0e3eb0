// The indicator's bytes through the frame reader, under a profile that is itself
// part of the input (profiles come from an imported library as well).
#include "fuzzsupport.h"

#include "core/indicator/framereader.h"
#include "core/indicator/indicatorwizard.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::start(argc, argv);
    return 0;
}

namespace {

void checkWeight(const FrameResult &r)
{
    if (r.kind != FrameResult::Kind::Weight)
        return;
    Fuzz::require(std::isfinite(r.value), "a weight is a finite number");
    Fuzz::require(r.weightText == FrameReader::plainNumber(r.value), "the weight's text is its number");
    const auto again = FrameReader::fieldValue(r.weightText);
    Fuzz::require(again && *again == r.value, "a shown weight reads back as the same number");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    const FrameRule rule{data[0], data[1], data[2], data[3], data[4], data[5], data[6], data[7]};
    const QByteArray stream = Fuzz::bytes(data + 8, size - 8);

    QString live;
    QString test;
    for (const char byte : stream) {
        const QChar c{char16_t(uchar(byte))};
        checkWeight(FrameReader::feed(live, c, rule));
        checkWeight(IndicatorWizard::testFeed(test, c, rule));
        Fuzz::require(live.size() <= FrameReader::MaxBufferLength, "the live buffer stays within its cap");
        Fuzz::require(test.size() <= FrameReader::MaxBufferLength, "the test buffer stays within its cap");
    }

    // A field as it stands, in both of the forms a frame can reach it.
    for (const QString &field : {QString::fromLatin1(stream), QString::fromUtf8(stream)}) {
        if (const auto value = FrameReader::fieldValue(field)) {
            Fuzz::require(std::isfinite(*value), "a field's value is finite");
            const auto again = FrameReader::fieldValue(FrameReader::plainNumber(*value));
            Fuzz::require(again && *again == *value, "a field's value reads back through its text");
        }
    }
    return 0;
}
