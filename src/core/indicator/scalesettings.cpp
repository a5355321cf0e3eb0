/*
 * Reads the scale's stored settings and clamps or replaces each value, so the stability rule and
 * the settle wait handed to the reader and to weight taking stay in usable ranges.
 */
#include "core/indicator/scalesettings.h"

#include <algorithm>

namespace ScaleSettings {

const Setting<int> stableMs("Scale/StableMs", 1500);
const Setting<double> stableBand("Scale/StableBand", 20.0);
const Setting<int> stableWaitMs("Scale/StableWaitMs", 5000);
const Setting<bool> requireStable("Scale/RequireStable", true);

StabilityRule stabilityRule()
{
    StabilityRule rule;
    rule.windowMs = std::clamp(stableMs.value(), 100, 60000);
    const double band = stableBand.value();
    // A negative, NaN or absurdly large band fails this test (NaN fails both comparisons) and
    // takes the default band of a fresh StabilityRule.
    rule.band = band >= 0 && band < 1e9 ? band : StabilityRule{}.band;
    return rule;
}

int waitMs()
{
    return std::clamp(stableWaitMs.value(), 0, 600000);
}

} // namespace ScaleSettings
