#pragma once

#include "core/Geo.h"

#include <QPointF>
#include <QSize>
#include <QString>
#include <QVector>

// Web-mercator arithmetic of the map: the world is a square of 256 * 2^zoom pixels whose
// top-left corner is (lat 85.0511, lon -180); tiles are 256 x 256 pixels, numbered from 0 at
// the top-left. Everything here is pure and uses doubles.
namespace taxi::map {

inline constexpr int TileSize = 256;
// The latitude at which the mercator square ends; positions beyond it are clamped to it.
inline constexpr double MaxLatitude = 85.0511287798;
inline constexpr double EarthRadius = 6378137.0;

struct GeoPoint {
    double lat = NoCoordinate;
    double lon = NoCoordinate;
};

struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;

    // A unique 64-bit key (z < 32, x and y < 2^29).
    [[nodiscard]] quint64 Key() const { return (quint64(z) << 58) | (quint64(x) << 29) | quint64(y); }
    [[nodiscard]] static TileId FromKey(quint64 key)
    {
        return {int(key >> 58), int((key >> 29) & 0x1FFFFFFF), int(key & 0x1FFFFFFF)};
    }
    [[nodiscard]] TileId Parent() const { return {z - 1, x >> 1, y >> 1}; }
    friend bool operator==(const TileId &, const TileId &) = default;
};

// Inclusive range of tile numbers; empty when x1 < x0 or y1 < y0.
struct TileRange {
    int z = 0;
    int x0 = 0;
    int y0 = 0;
    int x1 = -1;
    int y1 = -1;

    [[nodiscard]] bool IsEmpty() const { return x1 < x0 || y1 < y0; }
    [[nodiscard]] int Count() const { return IsEmpty() ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
    [[nodiscard]] bool Contains(const TileId &t) const
    {
        return t.z == z && t.x >= x0 && t.x <= x1 && t.y >= y0 && t.y <= y1;
    }
};

// Side of the world square in pixels at a zoom level.
[[nodiscard]] double WorldSize(int zoom);
[[nodiscard]] int TileCount(int zoom);

// Position in the unit square (0..1 both ways), independent of the zoom: world pixels at
// zoom z are these times WorldSize(z). Latitude is clamped to +-MaxLatitude.
[[nodiscard]] QPointF LatLonToUnit(double lat, double lon);
[[nodiscard]] GeoPoint UnitToLatLon(QPointF unit);
[[nodiscard]] QPointF LatLonToWorld(double lat, double lon, int zoom);
[[nodiscard]] GeoPoint WorldToLatLon(QPointF world, int zoom);

// The tile holding a position (numbers clamped to the world).
[[nodiscard]] TileId TileAt(double lat, double lon, int zoom);

// Tiles that intersect a viewport whose top-left corner is at topLeftWorld (world pixels).
[[nodiscard]] TileRange VisibleTiles(QPointF topLeftWorld, QSize viewport, int zoom);
// The tiles of a range ordered by the distance of their centre from a world pixel, nearest
// first (ties by row, then column, so the order is stable).
[[nodiscard]] QVector<TileId> TilesNearestFirst(const TileRange &range, QPointF centreWorld);

[[nodiscard]] double MetresPerPixel(double lat, int zoom);
[[nodiscard]] double MetresToPixels(double metres, double lat, int zoom);

// The largest zoom in [minZoom, maxZoom] at which the box from sw to ne fits in the viewport
// less `padding` pixels on every side; minZoom when it fits nowhere.
[[nodiscard]] int FitZoom(GeoPoint sw, GeoPoint ne, QSize viewport, int minZoom, int maxZoom, int padding = 0);

// Quadkey of a tile ("" at zoom 0): one digit 0..3 per level, most significant first.
[[nodiscard]] QString QuadKey(const TileId &tile);

} // namespace taxi::map
