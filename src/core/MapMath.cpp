/*
 * Converts between latitude/longitude, a zoom-free unit square and world pixels at a zoom, and
 * from those to tile numbers, visible tile ranges, load order, scale and fitting zoom. Every
 * conversion passes through LatLonToUnit or UnitToLatLon, scaled by WorldSize, so all functions
 * agree on one projection.
 */
#include "core/MapMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace taxi::map {

double WorldSize(int zoom)
{
    // Computes 256 * 2^zoom exactly; at zoom 3 this is 2048.
    return std::ldexp(double(TileSize), zoom);
}

int TileCount(int zoom)
{
    return 1 << zoom;
}

QPointF LatLonToUnit(double lat, double lon)
{
    const double clampedLat = std::clamp(lat, -MaxLatitude, MaxLatitude);
    const double clampedLon = std::clamp(lon, -180.0, 180.0);
    const double sinLat = std::sin(clampedLat * std::numbers::pi / 180.0);
    const double x = (clampedLon + 180.0) / 360.0;
    // At latitude 0, sinLat is 0 and y is 0.5, the middle of the square; the clamp only absorbs
    // rounding at the clamped latitude limits.
    const double y = 0.5 - std::log((1.0 + sinLat) / (1.0 - sinLat)) / (4.0 * std::numbers::pi);
    return {x, std::clamp(y, 0.0, 1.0)};
}

GeoPoint UnitToLatLon(QPointF unit)
{
    // The input is not clamped, so points outside 0..1 give longitudes beyond +-180.
    const double lon = unit.x() * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * unit.y());
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lon};
}

QPointF LatLonToWorld(double lat, double lon, int zoom)
{
    return LatLonToUnit(lat, lon) * WorldSize(zoom);
}

GeoPoint WorldToLatLon(QPointF world, int zoom)
{
    return UnitToLatLon(world / WorldSize(zoom));
}

TileId TileAt(double lat, double lon, int zoom)
{
    const QPointF w = LatLonToWorld(lat, lon, zoom);
    const int last = TileCount(zoom) - 1;
    // At zoom 1, lat 0 and lon 0 give world (256, 256), so floor gives tile 1 on both axes; lon
    // 180 would give 2, which the clamp brings back to 1.
    return {zoom, std::clamp(int(std::floor(w.x() / TileSize)), 0, last),
            std::clamp(int(std::floor(w.y() / TileSize)), 0, last)};
}

TileRange VisibleTiles(QPointF topLeftWorld, QSize viewport, int zoom)
{
    TileRange r;
    r.z = zoom;
    if (viewport.isEmpty())
        return r;
    const int last = TileCount(zoom) - 1;
    // The right and bottom edges are exclusive: a viewport ending exactly on a tile border
    // does not need the next tile.
    const double right = topLeftWorld.x() + viewport.width();
    const double bottom = topLeftWorld.y() + viewport.height();
    r.x0 = std::max(0, int(std::floor(topLeftWorld.x() / TileSize)));
    r.y0 = std::max(0, int(std::floor(topLeftWorld.y() / TileSize)));
    // A viewport at (0, 0) of 256 x 256 gives right 256, and ceil(1) - 1 keeps x1 at 0.
    r.x1 = std::min(last, int(std::ceil(right / TileSize)) - 1);
    r.y1 = std::min(last, int(std::ceil(bottom / TileSize)) - 1);
    return r;
}

QVector<TileId> TilesNearestFirst(const TileRange &range, QPointF centreWorld)
{
    struct Entry {
        double d2;
        TileId tile;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(range.Count()));
    for (int y = range.y0; y <= range.y1; ++y) {
        for (int x = range.x0; x <= range.x1; ++x) {
            // Distances are measured to tile centres, half a tile in from the corner.
            const double dx = (x + 0.5) * TileSize - centreWorld.x();
            const double dy = (y + 0.5) * TileSize - centreWorld.y();
            entries.push_back({dx * dx + dy * dy, {range.z, x, y}});
        }
    }
    // The stable sort keeps the row-major order of the loops for equal distances.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.d2 < b.d2; });
    QVector<TileId> out;
    out.reserve(qsizetype(entries.size()));
    for (const Entry &e : entries)
        out.push_back(e.tile);
    return out;
}

double MetresPerPixel(double lat, int zoom)
{
    const double clampedLat = std::clamp(lat, -MaxLatitude, MaxLatitude);
    // At the equator at zoom 0 this is about 156543 metres per pixel.
    return std::cos(clampedLat * std::numbers::pi / 180.0) * 2.0 * std::numbers::pi * EarthRadius / WorldSize(zoom);
}

double MetresToPixels(double metres, double lat, int zoom)
{
    return metres / MetresPerPixel(lat, zoom);
}

int FitZoom(GeoPoint sw, GeoPoint ne, QSize viewport, int minZoom, int maxZoom, int padding)
{
    const double availW = viewport.width() - 2.0 * padding;
    const double availH = viewport.height() - 2.0 * padding;
    if (availW <= 0 || availH <= 0)
        return minZoom;
    const QPointF a = LatLonToUnit(sw.lat, sw.lon);
    const QPointF b = LatLonToUnit(ne.lat, ne.lon);
    const double w = std::abs(b.x() - a.x());
    const double h = std::abs(b.y() - a.y());
    // The loop stops above minZoom, which is returned without testing. For a unit width of 0.01
    // and 500 free pixels, zoom 8 needs 655 pixels and zoom 7 needs 328, so 7 is chosen if the
    // height also fits.
    for (int z = maxZoom; z > minZoom; --z) {
        const double size = WorldSize(z);
        // A box that fits exactly must not miss by a rounding error.
        if (w * size <= availW + 1e-6 && h * size <= availH + 1e-6)
            return z;
    }
    return minZoom;
}

QString QuadKey(const TileId &tile)
{
    QString key;
    key.reserve(tile.z);
    for (int level = tile.z; level > 0; --level) {
        // Tile z 2, x 1, y 2 gives digit 2 at level 2 and digit 1 at level 1, so "21".
        const int mask = 1 << (level - 1);
        int digit = 0;
        if (tile.x & mask)
            digit += 1;
        if (tile.y & mask)
            digit += 2;
        key.append(QChar(u'0' + digit));
    }
    return key;
}

} // namespace taxi::map
