#pragma once

#include "location/AddressLookup.h"
#include "location/PickupPoint.h"
#include "location/PositionSource.h"
#include "location/SavedAddresses.h"

#include <QObject>
#include <QTimer>

namespace taxi::location {

struct LocationTiming {
    int fixTimeout = 5000;   // a location request waits this long for a fix
    int addressPause = 3000; // the map rests this long before its address is shown or looked up
};

// Where the passenger is and which point is the pickup point: device fixes through a position
// source, the platform's last fixes, the IP position and the stored positions; snapping to a
// saved address within 150 m; the address timer after the map comes to rest; the locate-me
// button. It touches no widget: the map controller pushes the map's centre and zoom in and
// carries out the requests it emits.
class LocationService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocationService)

public:
    struct Setup {
        QString cityDataDir;
        double homeLat = 0;
        double homeLon = 0;
        QString ipApiUrl;
        QString cityName;
    };

    LocationService(Setup setup, PickupPoint &pickup, DeviceLocation &device, SavedAddresses &saved,
                    AddressLookup &lookup, HttpSend send, QObject *parent = nullptr);

    // The source of device fixes (not owned; nullptr: none).
    void setPositionSource(PositionSource *source);
    void setTiming(const LocationTiming &timing);
    void setAppMode(int mode) { m_appMode = mode; }
    void setInternetOk(bool ok) { m_internetOk = ok; }
    // Reads whether the internet is reachable when it matters (replaces setInternetOk).
    void setInternetCheck(std::function<bool()> check) { m_internetCheck = std::move(check); }
    void setLanguage(int language) { m_language = language; }
    // The map as it is now (the controller keeps this up to date).
    void setMapView(double lat, double lon, int zoom);

    [[nodiscard]] bool locationKnown() const { return m_locationKnown; }
    [[nodiscard]] bool requestPending() const { return m_requestPending; }
    [[nodiscard]] qint64 lastFixTick() const { return m_lastFixTick; }
    [[nodiscard]] double ipLat() const { return m_ipLat; }
    [[nodiscard]] double ipLon() const { return m_ipLon; }
    [[nodiscard]] bool addressTimerActive() const { return m_addressTimer.isActive(); }
    [[nodiscard]] bool fixTimerActive() const { return m_fixTimer.isActive(); }
    [[nodiscard]] double mapCenterLat() const { return m_mapLat; }
    [[nodiscard]] double mapCenterLon() const { return m_mapLon; }
    [[nodiscard]] int mapZoom() const { return m_mapZoom; }

    // --- Intents
    // The start of the application, once the internet and the passenger's data are there.
    void startUp();
    // The internet came back.
    void internetRestored();
    // The locate-me button.
    void locateMe();
    // A drag of the map began / the map came to rest after one.
    void dragStarted();
    void mapRested();
    // The map was moved with the keyboard.
    void keyboardMoved();
    // Starts the address timer (the map changed under the pickup point).
    void startAddressTimer();
    // The passenger fixed the pickup point: its address is looked up at once (an address already
    // known for the very point, a saved or a history address, is kept).
    void pointFixed();
    // Browsing again after an order: the point under the crosshair gets its address after the
    // usual pause (no map move needed).
    void browsingResumed();
    // Timer handlers (tests call them directly).
    void addressTimerFired();
    void fixTimerFired();
    // Makes the nearest saved address within 150 m of the point the pickup address.
    bool snapToSavedAddress(double lat, double lon);
    // Shows saved address `id` as the pickup address (the list screen's "Show the address").
    bool showSavedAddress(int id);

    void onHttpResult(const HttpResult &result);

Q_SIGNALS:
    // The map should centre on the point; zoom -1 keeps the zoom.
    void centreRequested(double lat, double lon, int zoom);
    // The crosshair shows "Clepsidra" (waiting for the address) or "Client".
    void crosshairRequested(const QString &image);
    // A text for the information bar (empty hides it).
    void infoRequested(const QString &text);
    // Saved address `id` is the pickup address now: its marker is shown (all others hidden).
    void savedAddressMarkerShown(int id, double lat, double lon);
    // The saved-address markers are hidden (a drag left the saved address).
    void savedAddressMarkersHidden();
    // Points and lines of the address look-up should go.
    void lookupMarksCleared();
    // The location is refused or missing: the warning (once per run).
    void accessWarning();

private:
    void beginRequest();
    void restoreLastLocation();
    void onFix(double lat, double lon, double accuracy);
    void requestIpPosition();
    void showSelectedSavedAddress();
    // The fixed pickup point: the selected saved address, the address already known for the
    // point (with `keepKnownAddress`), or a look-up.
    void lookUpFixedPoint(bool keepKnownAddress);
    void writeLocalizare(double lat, double lon, int zoom);
    void movePickup(double lat, double lon);
    void requestCentre(double lat, double lon, int zoom);

    Setup m_setup;
    PickupPoint &m_pickup;
    DeviceLocation &m_device;
    SavedAddresses &m_saved;
    AddressLookup &m_lookup;
    HttpSend m_send;
    PositionSource *m_source = nullptr;
    QTimer m_fixTimer;
    QTimer m_addressTimer;
    int m_appMode = 1;
    bool m_internetOk = false;
    std::function<bool()> m_internetCheck;
    [[nodiscard]] bool internetOk() const { return m_internetCheck ? m_internetCheck() : m_internetOk; }
    int m_language = 1;

    double m_mapLat = NoCoordinate;
    double m_mapLon = NoCoordinate;
    int m_mapZoom = 16;
    bool m_locationKnown = false;
    bool m_requestPending = false;
    qint64 m_lastFixTick = 0;
    double m_ipLat = NoCoordinate;
    double m_ipLon = NoCoordinate;
    double m_accuracyRadius = 10;
    bool m_warned = false;
};

} // namespace taxi::location
