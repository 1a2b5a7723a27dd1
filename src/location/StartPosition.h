#pragma once

#include "core/Geo.h"

#include <QString>

namespace taxi::location {

// Where the map opens.
struct StartView {
    double lat = NoCoordinate;
    double lon = NoCoordinate;
    int zoom = 16;
    // The start is the home city: the pickup point starts there too.
    bool atHome = false;
};

// Reads the stored position and zoom ("Localizare.dba"), then the last address
// ("UltimaAdresa.dba") when no position is stored. Unless the device is known to be within
// `homeRadius` metres of home, the view starts on the home city and the last address file is
// reset to it.
[[nodiscard]] StartView ReadStartPosition(const QString &cityDataDir, double homeLat, double homeLon, double deviceLat,
                                          double deviceLon);

} // namespace taxi::location
