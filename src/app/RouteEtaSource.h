#pragma once

#include "fleet/NearestCarEta.h"
#include "location/AddressLookup.h"
#include "location/RouteParsers.h"

#include <QHash>

namespace taxi {

// The nearest car's arrival time asks its routes here: each request goes to OSRM and, when
// OSRM fails, to YOURS, through the same HTTP channel as the drawn route but with a context of
// its own ("eta:<id>"), so the two never take each other's answers. A request that fails on
// both answers `ok` false; one whose send is refused answers false at once (queued).
class RouteEtaSource : public fleet::RouteEstimator
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouteEtaSource)

public:
    // At most this many requests wait for answers; the oldest is dropped (answered false).
    static constexpr int MaxPending = 64;

    explicit RouteEtaSource(location::HttpSend send, QObject *parent = nullptr);

    void setServices(const ServiceConfig &services) { m_services = services; }

    void requestRoute(quint64 id, double fromLat, double fromLon, double toLat, double toLon) override;
    void onHttpResult(const HttpResult &result);

    [[nodiscard]] int pendingCount() const { return int(m_pending.size()); }
    // The context sent with request `id`.
    [[nodiscard]] static QString Context(quint64 id);

private:
    struct Pending {
        location::LatLon car;
        location::LatLon pickup;
        location::RouteProvider provider = location::RouteProvider::Osrm;
    };

    bool send(quint64 id, const Pending &pending);
    void answerLater(quint64 id, bool ok, double metres, double seconds);

    location::HttpSend m_send;
    ServiceConfig m_services;
    QHash<quint64, Pending> m_pending;
    QList<quint64> m_order; // ids in the order they were asked
};

} // namespace taxi
