/*
 * Mirrors the saved-address store as map markers keyed by address id, each added hidden. The
 * constructor connects the store's change signal to rebuild and builds once. show and hideAll
 * change only visibility, so through these methods at most one address marker is visible, and
 * m_shown records which.
 */
#include "ui/map/AddressMarkers.h"

#include "location/SavedAddresses.h"
#include "ui/map/MapWidget.h"

#include <QPainter>

namespace taxi {

namespace {

// Draws a 16-pixel antialiased dot with a white 2-pixel ring, in one fill colour for a favourite
// and another otherwise; the 1-pixel inset keeps the ring inside the pixmap.
QPixmap AddressIcon(bool favorite)
{
    QPixmap dot(16, 16);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(favorite ? QColor(0xE0, 0x40, 0x40) : QColor(0x30, 0x70, 0xD0));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    return dot;
}

} // namespace

AddressMarkers::AddressMarkers(location::SavedAddresses &saved, map::MapWidget &map, QObject *parent)
    : QObject(parent)
    , m_saved(saved)
    , m_map(map)
{
    connect(&m_saved, &location::SavedAddresses::changed, this, &AddressMarkers::rebuild);
    rebuild();
}

int AddressMarkers::addMarker(int id, double lat, double lon)
{
    // The anchor (8, 8) is the dot's centre, so the dot sits centred on its point.
    const int marker = m_map.AddMarker(lat, lon, AddressIcon(location::IsFavoriteId(id)), QPoint(8, 8));
    // FleetLayer::mapShapeClick recognises these markers by the first tag field of this
    // description being ADDRESS.
    m_map.SetMarkerDescription(marker, QStringLiteral("[0]ADDRESS[1]"));
    m_map.SetMarkerClusterable(marker, false);
    m_map.SetMarkerClickable(marker, true); // a tap takes the address as the pickup address
    m_map.SetMarkerDraggable(marker, false);
    m_map.SetMarkerVisible(marker, false);
    m_markers.insert(id, marker);
    return marker;
}

void AddressMarkers::removeAll()
{
    for (const int marker : std::as_const(m_markers))
        m_map.RemoveMarker(marker);
    m_markers.clear();
}

void AddressMarkers::rebuild()
{
    // The old shown id is read before removeAll resets it, because a marker is shown again only
    // when one was shown before.
    const int shown = m_shown;
    removeAll();
    m_shown = 0;
    // Favourites are added first, then the others; a row without a point gets no marker.
    for (const bool favorite : {true, false}) {
        for (const location::SavedAddress &row : favorite ? m_saved.favorites() : m_saved.others()) {
            if (row.hasPoint())
                addMarker(row.id, row.lat, row.lon);
        }
    }
    // The shown address keeps its marker while it is still selected (under its new identifier
    // when a deletion before it renumbered it).
    const int selected = m_saved.hasSelection() ? m_saved.selectedId() : 0;
    // With nothing shown before, nothing is shown now, even if the store has a selection.
    if (shown > 0 && selected > 0 && m_markers.contains(selected)) {
        m_map.SetMarkerVisible(m_markers.value(selected), true);
        m_shown = selected;
    }
    m_map.update();
}

void AddressMarkers::show(int id, double lat, double lon)
{
    hideAll();
    // An id without a marker gets one at the given point; an existing marker is moved there
    // instead.
    int marker = markerOf(id);
    if (marker < 0)
        marker = addMarker(id, lat, lon);
    else
        m_map.SetMarkerPosition(marker, lat, lon);
    m_map.SetMarkerVisible(marker, true);
    m_shown = id;
    m_map.update();
}

void AddressMarkers::hideAll()
{
    for (const int marker : std::as_const(m_markers))
        m_map.SetMarkerVisible(marker, false);
    m_shown = 0;
    m_map.update();
}

} // namespace taxi
