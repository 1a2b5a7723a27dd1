#pragma once

#include "ui/platform/LocationSettings.h"
#include "ui/screens/map/MapScreen.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QPainter;

class QTimer;

namespace taxi {

class AddressMarkers;
class ClientServices;
class CarCalloutPanel;
namespace fleet {
class FleetLayer;
}
namespace map {
struct GeoPoint;
}

// The rules of the map screen: dragging the map fixes the pickup point under the crosshair,
// keys and zoom buttons move the map, taps on markers and points, the internet verdict on the
// tile cache, the provider chosen for the map, and the overlays (information and tips boxes,
// bottom block). It observes the services and calls their intents; the window only frames it.
class MapController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapController)

public:
    MapController(ClientServices &services, MapScreen &screen, QObject *parent = nullptr);
    ~MapController() override;

    [[nodiscard]] fleet::FleetLayer &fleet() { return *m_fleet; }
    [[nodiscard]] CarCalloutPanel &callout() { return *m_callout; }
    [[nodiscard]] AddressMarkers &addressMarkers() { return *m_addressMarkers; }
    void setAnimationTimes(const AnimationTimes &times);

    // Overlays.
    void ArataInfo(const QString &sxText);
    void ArataTips(const QString &sxText, TipsStyle sxTip);
    void ShowButtonsLayer(bool sxVal);
    // Shows or hides the car callout.
    void ArataCarInfo();
    // Applies the map provider chosen by the map code and the keys.
    void SchimbaMap();
    // The clustering and radar options of the settings.
    void applySettings();
    // Draws more over the map after the location circle (the radar's radius label).
    void setOverlayPainter(std::function<void(QPainter &)> painter) { m_overlayPainter = std::move(painter); }
    // What opens the desktop's location settings when the passenger answers Yes to the warning
    // that location is turned off.
    void setLocationSettingsOpener(LocationSettingsOpener opener) { m_openLocationSettings = std::move(opener); }

Q_SIGNALS:
    // The passenger must answer the privacy question first.
    void agreementNeeded();
    // A tap on the map or a zoom closes the side menu.
    void menuCloseRequested();
    // A long tap, a right click or the space bar asks for the car filter.
    void filterRequested();
    // The number of cars shown (the tool bar's counter); 0 hides it.
    void carCountChanged(int visible);
    // The provider now on the map: its choice index and whether the passenger may choose.
    void providerApplied(int choiceIndex, bool rowVisible);

private:
    // The locate-me button during an order.
    void showOrderOnMap();
    void StartDrag();
    void StopDrag();
    void TMTinta();
    void TMDispalyButtons();
    // The pickup point follows the map centre.
    void setPickupPoint(const map::GeoPoint &point);
    void onKey(int key, const QString &text);
    // Location, addresses and routes on the map.
    void connectLocation();
    void pushMapView();
    bool eventFilter(QObject *watched, QEvent *event) override;
    [[nodiscard]] bool browsing() const;
    [[nodiscard]] bool online() const;

    ClientServices &m_services;
    MapScreen &m_screen;
    QPointer<QObject> m_filteredMap; // the map widget this filters, while the screen lives
    fleet::FleetLayer *m_fleet = nullptr;
    CarCalloutPanel *m_callout = nullptr;
    QTimer *m_tintaTimer = nullptr;          // 2 s after the map last moved
    QTimer *m_displayButtonsTimer = nullptr; // the bottom block comes back after a drag
    std::function<void(QPainter &)> m_overlayPainter;
    LocationSettingsOpener m_openLocationSettings = OpenLocationSettings;
    QPointF m_dragStartWorld;
    bool m_dragging = false;
    qint64 m_lastMapMoveTick = 0;               // the visible area last changed
    AddressMarkers *m_addressMarkers = nullptr; // one hidden marker per saved address
};

} // namespace taxi
