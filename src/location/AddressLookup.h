#pragma once

#include "location/Geocoders.h"
#include "location/PickupPoint.h"
#include "session/HttpChannel.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace taxi::location {

// Queues one HTTP request (false when it cannot be queued); its answer comes back through
// onHttpResult with the same kind and context.
using HttpSend = std::function<bool(HttpKind kind, const QString &url, const QString &context)>;

// Turns the pickup point into an address: the dispatch's own look-up (a client of a single
// dispatch), then the public chain ArcGIS, OSRM nearest, Nominatim, Photon until one yields a
// street. One look-up runs at a time and only for the point the pickup point is at: an answer
// for any other point is dropped. Answers are remembered per point for the session; Nominatim
// is asked at most once a second; nothing is sent while the map is being dragged.
class AddressLookup : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressLookup)

public:
    AddressLookup(PickupPoint &pickup, HttpSend send, QObject *parent = nullptr);

    void setServices(const ServiceConfig &services) { m_services = services; }
    // The dispatch asked first (a client of a single dispatch); none when `dispatch` has no
    // HTTP service.
    void setDispatch(const DispatchConfig &dispatch, bool singleDispatch);
    void setLanguage(int language) { m_language = language; }
    void setCityName(const QString &name) { m_cityName = name; }
    // "UltimaAdresa.dba": the last point with an address and its text.
    void setLastAddressFile(const QString &path) { m_lastAddressFile = path; }
    // Shortest time between two requests to Nominatim.
    void setNominatimInterval(int ms) { m_nominatimInterval = ms; }
    // Answers remembered within this many metres of the point asked.
    static constexpr double CacheRadius = 5.0;
    static constexpr int MaxCached = 512;

    // Starts the look-up of the pickup point's address (a running one for another point is
    // abandoned). A remembered answer applies at once.
    void lookUp();
    // A drag began: the running look-up is abandoned and nothing is sent until it ends.
    void setDragging(bool dragging);
    [[nodiscard]] bool running() const { return m_provider != Geocoder::None; }
    [[nodiscard]] Geocoder pendingProvider() const { return m_provider; }

    void onHttpResult(const HttpResult &result);

Q_SIGNALS:
    // An address was applied to the pickup point; the provider matched (lat, lon) (360 when it
    // gave no point).
    void addressFound(double matchedLat, double matchedLon);
    // The chain ended without an address.
    void addressNotFound();

private:
    struct Cached {
        double lat = NoCoordinate;
        double lon = NoCoordinate;
        GeocodeAnswer answer;
        Geocoder provider = Geocoder::None;
    };

    void send(Geocoder provider);
    void next();
    void apply(const GeocodeAnswer &answer, Geocoder provider);
    [[nodiscard]] QString context(Geocoder provider) const;

    PickupPoint &m_pickup;
    HttpSend m_send;
    ServiceConfig m_services;
    DispatchConfig m_dispatch;
    bool m_singleDispatch = false;
    int m_language = 1;
    QString m_cityName;
    QString m_lastAddressFile;
    int m_nominatimInterval = 1000;
    qint64 m_lastNominatim = 0;
    QTimer m_nominatimDelay;

    bool m_dragging = false;
    quint64 m_serial = 0;
    double m_lat = NoCoordinate;
    double m_lon = NoCoordinate;
    Geocoder m_provider = Geocoder::None;
    QList<Cached> m_cache;
};

} // namespace taxi::location
