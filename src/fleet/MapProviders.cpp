/*
 * Pure functions with no shared state. They map provider codes and server keys to a provider and
 * its tile source, and step the settings row through the providers the keys allow. They also turn
 * drag distance, zoom bounds, key presses and a target point into map moves. ProviderForCode picks
 * the provider, and InfoFor and TileSourceFor describe it. NextMapChoice and MapCodeAfterSettings
 * carry the passenger's choice into a stored code.
 */
#include "fleet/MapProviders.h"

#include "core/DeploymentConfig.h"

#include <QLineF>
#include <Qt>

#include <algorithm>

namespace taxi::fleet {

using namespace Qt::StringLiterals;

ProviderInfo InfoFor(MapProvider provider)
{
    switch (provider) {
    case MapProvider::Here:
        return {provider, u"HERE"_s, u"Hartă Here"_s, u"Here MAP"_s, 0xFFE9EFF1, 1};
    case MapProvider::Bing:
        return {provider, u"BING"_s, u"Hartă Bing"_s, u"Bing MAP"_s, 0xFFEEE9D2, 2};
    case MapProvider::Osm:
        break;
    }
    // Any value other than Here or Bing, including one outside the enum, falls through to the OSM
    // entry.
    return {MapProvider::Osm, u"OSM"_s, u"Hartă Open MAP"_s, u"Open MAP Street"_s, 0xFFEBE7E0, 0};
}

MapProvider ProviderForCode(const QString &code, const MapKeys &keys)
{
    // A code without its keys falls back to OSM: "20" with only key1 set gives Osm.
    if ((code == u"2" || code == u"20") && keys.HasHere())
        return MapProvider::Here;
    if ((code == u"3" || code == u"30") && keys.HasBing())
        return MapProvider::Bing;
    return MapProvider::Osm;
}

bool UserMayChooseMap(const QString &code)
{
    return code == u"1" || code == u"2" || code == u"3";
}

// HERE takes key1 as the id and key2 as the code, and Bing takes key3; each gets its own server
// list for the URL template.
map::TileSource TileSourceFor(MapProvider provider, const ServiceConfig &services, const MapKeys &keys)
{
    map::TileSource source;
    switch (provider) {
    case MapProvider::Here:
        source.name = u"HERE"_s;
        source.urlTemplate = services.tilesHere;
        source.servers = {u"1"_s, u"2"_s, u"3"_s, u"4"_s};
        source.id = keys.key1;
        source.code = keys.key2;
        break;
    case MapProvider::Bing:
        source.name = u"BING"_s;
        source.urlTemplate = services.tilesBing;
        source.servers = {u"0"_s, u"1"_s, u"2"_s, u"3"_s};
        source.key = keys.key3;
        break;
    case MapProvider::Osm:
        // Keys of the other providers are never sent to the OpenStreetMap servers.
        source.name = u"OSM"_s;
        source.urlTemplate = services.tilesOsm;
        break;
    }
    return source;
}

// Cycles OSM, HERE, Bing, then back to OSM, skipping providers whose keys are missing. From 0 with
// only a Bing key, the next choice is 2, and any index other than 0 or 1 returns 0.
int NextMapChoice(int current, const MapKeys &keys)
{
    switch (current) {
    case 0:
        if (keys.HasHere())
            return 1;
        return keys.HasBing() ? 2 : 0;
    case 1:
        return keys.HasBing() ? 2 : 0;
    default:
        return 0;
    }
}

QString MapCodeAfterSettings(const QString &storedCode, int choiceIndex)
{
    if (!UserMayChooseMap(storedCode))
        return {};
    // Codes "1" to "3" map to indexes 0 to 2. A stored "2" with choiceIndex 1 returns empty; with
    // choiceIndex 2 it returns "3"; any index other than 1 or 2 gives "1".
    const int storedIndex = storedCode.toInt() - 1;
    if (storedIndex == choiceIndex)
        return {};
    switch (choiceIndex) {
    case 1:
        return u"2"_s;
    case 2:
        return u"3"_s;
    default:
        return u"1"_s;
    }
}

bool CalculDraging(QPointF dragStartWorld, QPointF centreWorld)
{
    // Euclidean distance, and strictly more than the threshold is needed: a move of (3, 4) is
    // exactly 5 and does not start a drag.
    return QLineF(dragStartWorld, centreWorld).length() > DragThreshold;
}

int ClampZoom(int zoom, int minZoom, int maxZoom)
{
    // The upper bound is raised to minZoom when maxZoom is below it, because std::clamp requires
    // lo not above hi; in that case the result is minZoom.
    return std::clamp(zoom, minZoom, std::max(minZoom, maxZoom));
}

MapKeyAction KeyAction(int key, const QString &text)
{
    // Arrow keys are checked before the text, and any other input returns the zero action, for
    // which IsNone is true.
    switch (key) {
    case Qt::Key_Left:
        return {QPointF(-KeyMovePixels, 0), 0};
    case Qt::Key_Right:
        return {QPointF(KeyMovePixels, 0), 0};
    case Qt::Key_Up:
        return {QPointF(0, -KeyMovePixels), 0};
    case Qt::Key_Down:
        return {QPointF(0, KeyMovePixels), 0};
    default:
        break;
    }
    if (text == u"+")
        return {{}, 1};
    if (text == u"-")
        return {{}, -1};
    return {};
}

int ZoomOutLevels(map::GeoPoint target, map::GeoPoint centre, QSize viewport, int zoom, int minZoom)
{
    // The target counts as inside when its world pixel lies within half the viewport width and
    // height of the centre's world pixel at zoom z.
    const auto inside = [&](int z) {
        const QPointF c = map::LatLonToWorld(centre.lat, centre.lon, z);
        const QPointF t = map::LatLonToWorld(target.lat, target.lon, z);
        return std::abs(t.x() - c.x()) <= viewport.width() / 2.0 && std::abs(t.y() - c.y()) <= viewport.height() / 2.0;
    };
    int levels = 0;
    // Stops at 2 levels or when one more level would reach minZoom. With zoom 10 and minZoom 9 at
    // most 1 level is returned, without testing zoom 9. The third zoom is never tested either.
    while (levels < 2 && zoom - levels > minZoom && !inside(zoom - levels))
        ++levels;
    return levels;
}

} // namespace taxi::fleet
