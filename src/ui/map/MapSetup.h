#pragma once

#include "fleet/MapProviders.h"

class QPainter;

namespace taxi {
struct ServiceConfig;
namespace map {
class MapWidget;
}
} // namespace taxi

namespace taxi::fleet {

// What applying the provider leaves for the settings screen.
struct MapChoice {
    ProviderInfo info;       // label, option texts and choice index of the applied provider
    bool rowVisible = false; // the settings map row is shown only while the passenger may choose
};

// Applies DefaultMap and the keys to the map: cache-only while the internet is unreachable,
// the provider's tile set and blank-tile colour, a 365-day cache life and clustering from the
// clusters setting with cells of 48 pixels. The tile set is replaced only when it changed, so
// applying the same provider again keeps the tiles in memory.
class MapProviderState;
MapChoice SchimbaMap(map::MapWidget &map, const MapProviderState &provider, const ServiceConfig &services, bool online,
                     bool settingClusters);

// The device-location circle, drawn after every map paint while browsing (`appMode` 1) with a
// known position and a positive accuracy: the accuracy disc in blue at 15 % opacity and a
// 3-metre dot in the same blue at 50 %.
void DrawLocationCircle(QPainter &painter, const map::MapWidget &map, double lat, double lon, double accuracyRadius,
                        int appMode);

} // namespace taxi::fleet
