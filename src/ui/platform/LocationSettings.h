#pragma once

#include <functional>

namespace taxi {

// Opens the desktop's location (privacy) settings where the desktop has a settings program that
// offers them; false when none could be started.
bool OpenLocationSettings();

// What opens the location settings: OpenLocationSettings by default, something else in tests.
using LocationSettingsOpener = std::function<bool()>;

} // namespace taxi
