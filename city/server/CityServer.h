#pragma once

#include "CityModel.h"
#include "GuardedHttpServer.h"
#include "Router.h"
#include "TileRenderer.h"

#include <QCache>
#include <QHash>
#include <QUrl>

#include <array>
#include <optional>

namespace taxi::city {

// The services of the demo city, each under its own path prefix.
enum class Service { Tiles, Photon, Nominatim, OsrmNearest, OsrmRoute, ArcGis, Yours, Ip, Unknown };
inline constexpr int ServiceCount = 8;

// How a service misbehaves on purpose.
enum class Failure { None, Refuse, Silent, Error, Garbage, Slow };

[[nodiscard]] QString ServiceName(Service service);
// "photon" -> Photon; "osrm" names both routing and nearest (both are returned).
[[nodiscard]] QList<Service> ServicesNamed(const QString &name);
[[nodiscard]] std::optional<Failure> FailureNamed(const QString &name);

struct CityReply {
    Service service = Service::Unknown;
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QByteArray cacheControl;
};

// Answers one request target of the city (path and query) from the model. Pure: no network.
class CityServices
{
public:
    static constexpr qsizetype TileCacheBytes = 96 * 1024 * 1024;

    explicit CityServices(const CityModel &model);

    [[nodiscard]] CityReply answer(const QUrl &url, const QString &peerAddress);
    [[nodiscard]] int cachedTiles() const { return int(m_tiles.count()); }

private:
    CityReply tile(const QStringList &segments);

    const CityModel &m_model;
    Router m_router;
    TileRenderer m_renderer;
    QCache<quint64, QByteArray> m_tiles;
    QByteArray m_plainTile;
};

// The HTTP server of the city: the services above plus failures on purpose per service.
class CityServer : public GuardedHttpServer
{
    Q_OBJECT

public:
    explicit CityServer(const CityModel &model, QObject *parent = nullptr);

    void setFailure(Service service, Failure failure) { m_failures[size_t(service)] = failure; }
    void setSlowDelay(int ms) { m_slowMs = ms; }
    [[nodiscard]] CityServices &services() { return m_services; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    CityServices m_services;
    std::array<Failure, ServiceCount> m_failures{};
    int m_slowMs = 5000;
};

} // namespace taxi::city
