/*
 * Applies the provider chosen in the provider state to the map widget and draws the device's
 * location circle over it. SchimbaMap also sets cache-only tiles from the internet verdict and
 * returns the provider's info and whether the passenger may choose.
 */
#include "ui/map/MapSetup.h"

#include "core/DeploymentConfig.h"
#include "fleet/MapProviderState.h"
#include "ui/map/MapWidget.h"

#include <QPainter>

namespace taxi::fleet {

namespace {

// Two sources match only when name, URL template, servers, key, id and code all agree.
bool SameSource(const map::TileSource &a, const map::TileSource &b)
{
    return a.name == b.name && a.urlTemplate == b.urlTemplate && a.servers == b.servers && a.key == b.key &&
           a.id == b.id && a.code == b.code;
}

} // namespace

MapChoice SchimbaMap(map::MapWidget &map, const MapProviderState &provider, const ServiceConfig &services, bool online,
                     bool settingClusters)
{
    map.Tiles().SetCacheOnly(!online);

    MapChoice choice;
    choice.rowVisible = provider.rowVisible();
    const MapProvider chosen = ProviderForCode(provider.code(), provider.keys());
    choice.info = InfoFor(chosen);

    const map::TileSource source = TileSourceFor(chosen, services, provider.keys());
    // An unchanged provider keeps the source already on the map.
    if (!SameSource(source, map.Tiles().Source()))
        map.Tiles().SetSource(source);
    map.SetBlankColor(QColor::fromRgb(choice.info.blankColor));
    map.Tiles().SetMaxAgeDays(map::TileDiskCache::DefaultMaxAgeDays);
    map.SetClusterCellSize(map::DefaultClusterCellSize);
    map.SetClustering(settingClusters);
    return choice;
}

void DrawLocationCircle(QPainter &painter, const map::MapWidget &map, double lat, double lon, double accuracyRadius,
                        int appMode)
{
    // Draws nothing when accuracy is zero or negative, outside app mode 1, or for an invalid
    // position.
    if (accuracyRadius <= 0 || appMode != 1 || !IsValidPosition(lat, lon))
        return;
    const QPointF centre = map.LatLonToScreen(lat, lon);
    const QColor blue(0x00, 0x00, 0xFF);
    // Saving and restoring leaves opacity and brush untouched for the overlay painter drawn
    // afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.setOpacity(0.15);
    const double accuracy = map.MetresToPixels(accuracyRadius, lat);
    painter.drawEllipse(centre, accuracy, accuracy);
    painter.setOpacity(0.5);
    // A fixed 3 m dot at stronger opacity marks the position inside the accuracy disc.
    const double dot = map.MetresToPixels(3.0, lat);
    painter.drawEllipse(centre, dot, dot);
    painter.restore();
}

} // namespace taxi::fleet
