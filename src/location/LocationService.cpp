/*
 * Decides where the passenger is and where the pickup point sits. A location request sets
 * m_requestPending and restarts the position source; onFix and fixTimerFired act only while that
 * flag is set, and a snap after a fix or a drag clears it. Without a fix, restoreLastLocation
 * falls back to the platform's last fixes, then Localizare.dba, then UltimaAdresa.dba, then the
 * home coordinates, with the IP position filling the device position. After the address pause, the
 * selected saved address is shown or AddressLookup::lookUp runs. m_mapLat/m_mapLon mirror the map
 * through setMapView and requestCentre.
 */
#include "location/LocationService.h"

#include "core/AppConstants.h"
#include "core/FixedFormats.h"
#include "core/LocationTexts.h"
#include "core/RecordFiles.h"
#include "core/TextHelpers.h"
#include "core/Ticks.h"

#include <QDir>
#include <QFileInfo>

namespace taxi::location {

namespace {

// Keyboard moves of this many metres or less leave the pickup point where it is.
constexpr double KeyboardMoveThreshold = 5.0;
// locateMe zooms in to at least this: a map at 12 goes to 14, one at 17 stays at 17.
constexpr int LocateMinZoom = 14;
constexpr int IpZoom = 10;

} // namespace

// Both timers are single-shot; the default LocationTiming gives 5000 ms for a fix and 3000 ms for
// the address pause.
LocationService::LocationService(Setup setup, PickupPoint &pickup, DeviceLocation &device, SavedAddresses &saved,
                                 AddressLookup &lookup, HttpSend send, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_pickup(pickup)
    , m_device(device)
    , m_saved(saved)
    , m_lookup(lookup)
    , m_send(std::move(send))
{
    m_fixTimer.setSingleShot(true);
    m_addressTimer.setSingleShot(true);
    setTiming({});
    connect(&m_fixTimer, &QTimer::timeout, this, &LocationService::fixTimerFired);
    connect(&m_addressTimer, &QTimer::timeout, this, &LocationService::addressTimerFired);
}

// The old source's connections to this object are cut so its fixes stop reaching onFix. The access
// warning fires at most once per run through m_warned.
void LocationService::setPositionSource(PositionSource *source)
{
    if (m_source)
        m_source->disconnect(this);
    m_source = source;
    if (!m_source)
        return;
    connect(m_source, &PositionSource::positionFix, this, &LocationService::onFix);
    connect(m_source, &PositionSource::accessDenied, this, [this] {
        if (!m_warned) {
            m_warned = true;
            Q_EMIT accessWarning();
        }
    });
}

void LocationService::setTiming(const LocationTiming &timing)
{
    m_fixTimer.setInterval(timing.fixTimeout);
    m_addressTimer.setInterval(timing.addressPause);
}

void LocationService::setMapView(double lat, double lon, int zoom)
{
    m_mapLat = lat;
    m_mapLon = lon;
    m_mapZoom = zoom;
}

void LocationService::requestCentre(double lat, double lon, int zoom)
{
    if (!IsValidPosition(lat, lon))
        return;
    // The map follows at once; until it reports back its centre is the one asked for.
    m_mapLat = lat;
    m_mapLon = lon;
    if (zoom >= 0)
        m_mapZoom = zoom;
    Q_EMIT centreRequested(lat, lon, zoom);
}

void LocationService::movePickup(double lat, double lon)
{
    // The pickup point of an order being prepared or under way stays where it was fixed.
    if (m_appMode == 1 && IsValidPosition(lat, lon))
        m_pickup.moveTo(lat, lon);
}

// Writes "[1]lat[2]lon[3]zoom[4]" to Localizare.dba, and restoreLastLocation reads tags 1 and 2
// back; invalid points are never written.
void LocationService::writeLocalizare(double lat, double lon, int zoom)
{
    if (!IsValidPosition(lat, lon))
        return;
    (void)SalvareFisier(QDir(m_setup.cityDataDir).filePath(QStringLiteral("Localizare.dba")),
                        u"[1]" + FormatFixed(lat, 8) + u"[2]" + FormatFixed(lon, 8) + u"[3]" + QString::number(zoom) +
                            u"[4]");
}

void LocationService::beginRequest()
{
    m_requestPending = true;
    if (m_source) {
        m_source->stop();
        m_source->start();
    }
}

// Unlike internetRestored, start-up arms the fix timer, so stored positions take over when no fix
// comes in time. The IP position is asked for only while no location is known.
void LocationService::startUp()
{
    beginRequest();
    m_fixTimer.start();
    snapToSavedAddress(m_pickup.lat(), m_pickup.lon());
    if (!m_locationKnown)
        requestIpPosition();
}

void LocationService::internetRestored()
{
    beginRequest();
}

void LocationService::requestIpPosition()
{
    if (m_send && !m_setup.ipApiUrl.isEmpty())
        (void)m_send(HttpKind::IpPosition, m_setup.ipApiUrl, QString());
}

// The source stops after every fix, so one fix answers one request; a fix with no request pending
// is dropped. An accuracy of 0 or less becomes m_accuracyRadius (10 m, or the last restored fix's
// accuracy).
void LocationService::onFix(double lat, double lon, double accuracy)
{
    if (m_source)
        m_source->stop();
    m_fixTimer.stop();
    if (!m_requestPending)
        return; // outside a request
    m_requestPending = false;
    m_locationKnown = true;
    m_device.update(lat, lon, accuracy > 0 ? accuracy : m_accuracyRadius);
    m_lastFixTick = Tick();
    Q_EMIT lookupMarksCleared();
    movePickup(lat, lon);
    requestCentre(lat, lon, -1);
    writeLocalizare(lat, lon, m_mapZoom);
    // Modes 2 and 3 keep the pickup and start the pause only above zoom 16. Otherwise the snap
    // runs before addressTimerFired, so a snapped selection is shown instead of a look-up.
    if (m_appMode == 2 || m_appMode == 3) {
        if (m_mapZoom > 16) {
            Q_EMIT infoRequested(QString());
            m_addressTimer.start();
        }
    } else {
        snapToSavedAddress(lat, lon);
        addressTimerFired();
    }
}

// No fix came within fixTimeout. The device position left by restoreLastLocation is centred on
// only when neither of its coordinates equals the IP position's, so the coarse IP guess is not
// centred on here.
void LocationService::fixTimerFired()
{
    m_fixTimer.stop();
    if (m_source)
        m_source->stop();
    if (!m_requestPending)
        return;
    m_requestPending = false;
    restoreLastLocation();
    const double lat = m_device.lat();
    const double lon = m_device.lon();
    if (IsValidPosition(lat, lon) && lat != m_ipLat && lon != m_ipLon) {
        movePickup(lat, lon);
        requestCentre(lat, lon, -1);
        if (m_mapZoom > 16) {
            Q_EMIT infoRequested(QString());
            m_addressTimer.start();
        }
        snapToSavedAddress(lat, lon);
    }
}

// Takes the youngest platform fix; without one, it reads tags 1 and 2 of Localizare.dba, then of
// UltimaAdresa.dba, and each missing value defaults to home. Any platform fix at all marks the
// location known. It sets the map centre fields and moves the pickup but emits no centre request.
void LocationService::restoreLastLocation()
{
    const QList<KnownFix> fixes = m_source ? m_source->lastKnownFixes() : QList<KnownFix>{};
    if (!fixes.isEmpty())
        m_locationKnown = true;
    const int chosen = ChooseLastFix(fixes);
    double lat = m_setup.homeLat;
    double lon = m_setup.homeLon;
    if (chosen >= 0 && IsValidPosition(fixes[chosen].lat, fixes[chosen].lon)) {
        const KnownFix &fix = fixes[chosen];
        m_accuracyRadius = fix.accuracy;
        lat = fix.lat;
        lon = fix.lon;
        m_device.update(lat, lon, fix.accuracy);
    } else {
        const QDir dir(m_setup.cityDataDir);
        const QString stored = CitireFisier(dir.filePath(QStringLiteral("Localizare.dba")));
        lat = FloatOrDefault(TagField(1, stored), m_setup.homeLat);
        lon = FloatOrDefault(TagField(2, stored), m_setup.homeLon);
        if (stored.isEmpty() || !IsValidPosition(lat, lon) || TagField(1, stored).isEmpty() ||
            TagField(2, stored).isEmpty()) {
            const QString last = CitireFisier(dir.filePath(QStringLiteral("UltimaAdresa.dba")));
            lat = FloatOrDefault(TagField(1, last), m_setup.homeLat);
            lon = FloatOrDefault(TagField(2, last), m_setup.homeLon);
        }
        if (!m_locationKnown && IsValidPosition(m_ipLat, m_ipLon))
            m_device.update(m_ipLat, m_ipLon, m_device.accuracy());
    }
    // A device position farther than HomeRadius from home rewrites UltimaAdresa.dba with the home
    // coordinates and city name, and sends the map and pickup home. The device position decides
    // this, not the position chosen above.
    if (IsValidPosition(m_device.lat(), m_device.lon()) &&
        GeoDistance(m_device.lat(), m_device.lon(), m_setup.homeLat, m_setup.homeLon) > app::HomeRadius) {
        (void)SalvareFisier(QDir(m_setup.cityDataDir).filePath(QStringLiteral("UltimaAdresa.dba")),
                            u"[1]" + FormatUpTo(m_setup.homeLat, 8) + u"[2]" + FormatUpTo(m_setup.homeLon, 8) + u"[3]" +
                                m_setup.cityName + u"[4]");
        lat = m_setup.homeLat;
        lon = m_setup.homeLon;
        if (!m_locationKnown && IsValidPosition(m_ipLat, m_ipLon))
            m_device.update(m_ipLat, m_ipLon, m_device.accuracy());
    }
    if (!IsValidPosition(lat, lon)) {
        lat = m_setup.homeLat;
        lon = m_setup.homeLon;
    }
    m_mapLat = lat;
    m_mapLon = lon;
    movePickup(lat, lon);
}

// Unparsable answers, including an empty body from a refused request, are dropped. The IP point is
// always kept for fixTimerFired's comparison but applied only while no location is known. The
// first answer marks the location known even when its point is invalid.
void LocationService::onHttpResult(const HttpResult &result)
{
    if (result.kind != HttpKind::IpPosition)
        return;
    double lat = NoCoordinate;
    double lon = NoCoordinate;
    if (!ParseIpPosition(result.body, &lat, &lon))
        return;
    m_ipLat = lat;
    m_ipLon = lon;
    if (m_locationKnown)
        return;
    m_locationKnown = true;
    if (!IsValidPosition(lat, lon))
        return;
    m_device.update(lat, lon, m_device.accuracy());
    // With no stored position yet, the map goes to the IP point at IpZoom and the point is stored
    // for later starts.
    if (!QFileInfo::exists(QDir(m_setup.cityDataDir).filePath(QStringLiteral("Localizare.dba")))) {
        m_mapLat = lat;
        m_mapLon = lon;
        movePickup(lat, lon);
        requestCentre(lat, lon, IpZoom);
        writeLocalizare(lat, lon, IpZoom);
    }
}

// No saved address within SnapDistance clears the selection, so addressTimerFired looks the point
// up. After at least one fix, a snap ends the pending request, so a late fix cannot pull the
// pickup off the saved address.
bool LocationService::snapToSavedAddress(double lat, double lon)
{
    const std::optional<SavedAddress> best = m_saved.nearest(lat, lon, SnapDistance);
    if (!best) {
        m_saved.clearSelection();
        return false;
    }
    requestCentre(best->lat, best->lon, -1);
    Q_EMIT savedAddressMarkerShown(best->id, best->lat, best->lon);
    m_saved.select(best->id, best->record);
    showSelectedSavedAddress();
    if (m_lastFixTick > 0)
        m_requestPending = false;
    return true;
}

bool LocationService::showSavedAddress(int id)
{
    const std::optional<SavedAddress> s = m_saved.find(id);
    if (!s || !s->hasPoint())
        return false;
    Q_EMIT lookupMarksCleared();
    requestCentre(s->lat, s->lon, std::max(m_mapZoom, app::StartZoom));
    Q_EMIT savedAddressMarkerShown(s->id, s->lat, s->lon);
    m_saved.select(s->id, s->record);
    showSelectedSavedAddress();
    m_requestPending = false;
    return true;
}

// movePickup comes before setAddress because moveTo forgets the address of a moved point; the
// other order would lose the saved address at once.
void LocationService::showSelectedSavedAddress()
{
    if (m_saved.selectedRecord().isEmpty())
        return;
    const SavedAddress s = SavedAddressFromRecord(m_saved.selectedId(), m_saved.selectedRecord());
    movePickup(s.lat, s.lon);
    const QString text = SavedAddressText(s.address, m_language);
    m_pickup.setAddress(s.address, text);
    m_pickup.setInfoText(text);
    Q_EMIT infoRequested(text);
}

void LocationService::startAddressTimer()
{
    m_addressTimer.start();
    Q_EMIT crosshairRequested(QStringLiteral("Clepsidra"));
}

// The crosshair returns to "Client" even when the look-up is then skipped. In mode 1 the pickup
// follows the map centre and gets the selected saved address, else a look-up, else the hint to
// move the map. Modes other than 1 and 3 treat the pickup as fixed.
void LocationService::addressTimerFired()
{
    m_addressTimer.stop();
    Q_EMIT crosshairRequested(QStringLiteral("Client"));
    if (!internetOk() || m_appMode == 3)
        return;
    if (m_appMode == 1) {
        movePickup(m_mapLat, m_mapLon);
        if (m_saved.hasSelection()) {
            showSelectedSavedAddress();
        } else if (m_pickup.isValid()) {
            // The address of the point under the crosshair.
            Q_EMIT infoRequested(GetTranslate(m_language, texts::SearchingAddress));
            m_lookup.lookUp();
        } else {
            Q_EMIT infoRequested(GetTranslate(m_language, texts::MoveMapHint));
        }
        return;
    }
    lookUpFixedPoint(false);
}

// Stopping the timer keeps the pause from looking the point up a second time; only mode 2 looks it
// up here.
void LocationService::pointFixed()
{
    m_addressTimer.stop();
    if (internetOk() && m_appMode == 2)
        lookUpFixedPoint(true);
}

// A saved selection wins. With keepKnownAddress, a street that is not blank keeps the known
// address; otherwise the address is cleared before the look-up, so its result lands on an empty
// one.
void LocationService::lookUpFixedPoint(bool keepKnownAddress)
{
    if (m_saved.hasSelection()) {
        showSelectedSavedAddress();
        writeLocalizare(m_pickup.lat(), m_pickup.lon(), m_mapZoom);
        return;
    }
    if (!m_pickup.isValid())
        return;
    writeLocalizare(m_pickup.lat(), m_pickup.lon(), m_mapZoom);
    if (keepKnownAddress && !m_pickup.address().street.trimmed().isEmpty()) {
        if (!m_pickup.addressText().isEmpty())
            Q_EMIT infoRequested(m_pickup.addressText());
        return;
    }
    m_pickup.setAddress({}, QString());
    Q_EMIT infoRequested(GetTranslate(m_language, texts::SearchingAddress));
    m_lookup.lookUp();
}

void LocationService::browsingResumed()
{
    // The order's last word stays in the box for the usual pause, then the address follows.
    if (m_appMode == 1 && internetOk())
        startAddressTimer();
}

// A drag stops the fix timer and, after a first fix, ends the pending request, so neither a
// fallback nor a late fix moves the map under the finger. Outside mode 2 the selection is dropped,
// so the rest point is looked up afresh.
void LocationService::dragStarted()
{
    m_lookup.setDragging(true);
    if (m_lastFixTick > 0)
        m_requestPending = false;
    m_fixTimer.stop();
    if (m_appMode == 2)
        return;
    m_addressTimer.stop();
    Q_EMIT crosshairRequested(QStringLiteral("Clepsidra"));
    if (m_saved.hasSelection()) {
        Q_EMIT savedAddressMarkersHidden();
        m_saved.clearSelection();
        Q_EMIT infoRequested(QString());
    }
}

void LocationService::mapRested()
{
    m_lookup.setDragging(false);
    if (!internetOk() || m_appMode >= 2)
        return;
    movePickup(m_mapLat, m_mapLon);
    startAddressTimer();
    Q_EMIT crosshairRequested(QStringLiteral("Client"));
}

// A move of at most KeyboardMoveThreshold, say 3 m, keeps the pickup and starts no timer, though
// the information bar is cleared. Below zoom 15 the pickup moves without an address pause.
void LocationService::keyboardMoved()
{
    Q_EMIT infoRequested(QString());
    m_addressTimer.stop();
    if (m_pickup.isValid() && IsValidPosition(m_mapLat, m_mapLon) &&
        GeoDistance(m_mapLat, m_mapLon, m_pickup.lat(), m_pickup.lon()) <= KeyboardMoveThreshold) {
        Q_EMIT crosshairRequested(QStringLiteral("Client"));
        return;
    }
    movePickup(m_mapLat, m_mapLon);
    if (m_mapZoom >= 15)
        startAddressTimer();
    else
        Q_EMIT crosshairRequested(QStringLiteral("Client"));
}

// Outside mode 2, restoreLastLocation runs first so the map jumps at once to the best known
// position; then the source restarts under the fix timer. If a snap here ends the request after an
// earlier fix, the coming fix is ignored.
void LocationService::locateMe()
{
    if (!internetOk())
        return;
    if (m_appMode == 2) {
        requestCentre(m_pickup.lat(), m_pickup.lon(), -1);
        return;
    }
    if (!m_locationKnown)
        requestIpPosition();
    m_requestPending = true;
    const int zoom = std::max(m_mapZoom, LocateMinZoom);
    restoreLastLocation();
    requestCentre(m_mapLat, m_mapLon, zoom);
    snapToSavedAddress(m_mapLat, m_mapLon);
    if (m_source) {
        m_source->stop();
        m_source->start();
    }
    m_fixTimer.start();
}

} // namespace taxi::location
