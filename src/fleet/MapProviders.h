#pragma once

#include "core/MapMath.h"
#include "core/TileSource.h"

#include <QPointF>
#include <QSize>
#include <QString>

namespace taxi {
struct ServiceConfig;
}

// The map providers and the arithmetic of moving the map: which tile set a provider code
// gives with the keys at hand, the settings row that lets the passenger choose, the drag
// threshold and the zoom limits. Nothing here touches a widget.
namespace taxi::fleet {

enum class MapProvider { Osm = 0, Here = 1, Bing = 2 };

// The keys the dispatch server hands out: HERE application id and code, Bing key.
struct MapKeys {
    QString key1;
    QString key2;
    QString key3;

    [[nodiscard]] bool HasHere() const { return !key1.isEmpty() && !key2.isEmpty(); }
    [[nodiscard]] bool HasBing() const { return !key3.isEmpty(); }
};

// How a provider shows on the map and on the settings screen.
struct ProviderInfo {
    MapProvider provider = MapProvider::Osm;
    QString label;    // "OSM", "HERE", "BING"
    QString optionRo; // option text of the settings row
    QString optionEn;
    quint32 blankColor = 0; // 0xAARRGGBB
    int choiceIndex = 0;
};

[[nodiscard]] ProviderInfo InfoFor(MapProvider provider);

// The provider a code gives: "2"/"20" HERE with both HERE keys, "3"/"30" Bing with its key,
// OpenStreetMap for everything else and for any missing key.
[[nodiscard]] MapProvider ProviderForCode(const QString &code, const MapKeys &keys);
// Codes "1", "2", "3" are the passenger's choice; "10", "20", "30" and anything else are not.
[[nodiscard]] bool UserMayChooseMap(const QString &code);

// The tile set of a provider from the deployment's URL templates. OpenStreetMap gets no keys.
[[nodiscard]] map::TileSource TileSourceFor(MapProvider provider, const ServiceConfig &services, const MapKeys &keys);

// A tap on the settings map row: the next choice index from `current` (0 OSM, 1 HERE, 2 Bing)
// with the keys at hand.
[[nodiscard]] int NextMapChoice(int current, const MapKeys &keys);
// The code to store when the settings are saved, or empty when nothing changes: only a stored
// "1", "2" or "3" whose choice index differs from `choiceIndex` is replaced.
[[nodiscard]] QString MapCodeAfterSettings(const QString &storedCode, int choiceIndex);

// A pointer movement starts a drag once the map centre has moved more than this many world
// pixels from where the press left it.
inline constexpr double DragThreshold = 5.0;
[[nodiscard]] bool CalculDraging(QPointF dragStartWorld, QPointF centreWorld);

[[nodiscard]] int ClampZoom(int zoom, int minZoom, int maxZoom);

// A key pressed on the map: the arrows move the world top-left corner by 100 pixels, "+" and
// "-" zoom one level in and out; anything else does nothing.
struct MapKeyAction {
    QPointF move;
    int zoomDelta = 0;
    [[nodiscard]] bool IsNone() const { return move.isNull() && zoomDelta == 0; }
};
inline constexpr double KeyMovePixels = 100.0;
[[nodiscard]] MapKeyAction KeyAction(int key, const QString &text);

// How many levels (0, 1 or 2) to zoom out, keeping the centre, so that `target` comes into a
// view of `viewport` pixels; 2 also when it is still outside after two levels. Never below
// `minZoom`.
[[nodiscard]] int ZoomOutLevels(map::GeoPoint target, map::GeoPoint centre, QSize viewport, int zoom, int minZoom);

} // namespace taxi::fleet
