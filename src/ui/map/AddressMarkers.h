#pragma once

#include <QHash>
#include <QObject>

namespace taxi {

namespace location {
class SavedAddresses;
}
namespace map {
class MapWidget;
}

// One hidden map marker per saved address with a point (16 x 16, the favourite or the other
// address picture, described "[0]ADDRESS[1]", not clustered; a tap on one takes its address),
// rebuilt from the store whenever the addresses change so that each marker carries its
// address's identifier.
// The saved address taken as the pickup address shows its marker; leaving it hides them all.
class AddressMarkers : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressMarkers)

public:
    AddressMarkers(location::SavedAddresses &saved, map::MapWidget &map, QObject *parent = nullptr);

    // Removes every address marker and adds them again, hidden.
    void rebuild();
    // Shows the marker of `id` only (added at the point if the store has none with a point).
    void show(int id, double lat, double lon);
    void hideAll();

    // The map marker of saved address `id` (-1: none) and the identifiers that have one.
    [[nodiscard]] int markerOf(int id) const { return m_markers.value(id, -1); }
    [[nodiscard]] QList<int> ids() const { return m_markers.keys(); }
    // The saved address a map marker stands for (0: none).
    [[nodiscard]] int idOfMarker(int marker) const { return m_markers.key(marker, 0); }
    // The saved address whose marker is visible (0: none).
    [[nodiscard]] int shownId() const { return m_shown; }

private:
    int addMarker(int id, double lat, double lon);
    void removeAll();

    location::SavedAddresses &m_saved;
    map::MapWidget &m_map;
    QHash<int, int> m_markers; // saved address id -> map marker id
    int m_shown = 0;
};

} // namespace taxi
