#pragma once

#include "core/config/settings.h"
#include "core/indicator/weightreading.h"

// The scale's own settings in weighbridge.ini: when a weight counts as settled, and
// how a weight is taken while it is not.
namespace ScaleSettings {

extern const Setting<int> stableMs;      // Scale/StableMs: the window of the stability rule
extern const Setting<double> stableBand; // Scale/StableBand: kg the window's frames may spread
extern const Setting<int> stableWaitMs;  // Scale/StableWaitMs: how long a reading waits to settle
extern const Setting<bool> requireStable; // Scale/RequireStable: false takes a moving weight as it stands

// The stored values, each brought into a range a scale can use.
StabilityRule stabilityRule();
int waitMs();

} // namespace ScaleSettings
