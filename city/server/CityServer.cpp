/*
 * Turns one request URL into a CityReply and sends it, spoiled on purpose when asked.
 * CityServices::answer splits the path into segments, dispatches on the first one, checks numbers
 * and coordinates with the helpers in the anonymous namespace, and builds the body with the
 * formats functions, the Router or the TileRenderer. Tile PNGs are kept in a cache bounded by
 * their size in KiB. CityServer::handleRequest rejects methods other than GET, asks CityServices
 * for the reply, then looks up the Failure set for that reply's service and either answers through
 * GuardedHttpServer::respond or misbehaves as that mode says. ServiceName, ServicesNamed and
 * FailureNamed map command-line words to the enums.
 */
#include "CityServer.h"

#include "ServiceFormats.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>
#include <cstdio>

namespace taxi::city {

using namespace Qt::StringLiterals;

namespace {

const QByteArray Json = QByteArrayLiteral("application/json; charset=utf-8");
const QByteArray Xml = QByteArrayLiteral("text/xml; charset=utf-8");
const QByteArray Text = QByteArrayLiteral("text/plain; charset=utf-8");
// 604800 seconds is seven days; only tile replies carry it, through CityReply::cacheControl.
const QByteArray TileCacheControl = QByteArrayLiteral("public, max-age=604800");

// The reply starts with an empty cacheControl; tile() fills it in afterwards, and handleRequest
// sends the header only when it is not empty.
CityReply reply(Service service, int status, const QByteArray &type, const QByteArray &body)
{
    return {service, status, type, body, {}};
}

// A whole decimal number within [lo, hi]; digits only.
std::optional<int> wholeNumber(QStringView text, int lo, int hi)
{
    // More than 9 characters is rejected before toInt, so the value always fits in int:
    // "999999999" is the longest text accepted.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    const int v = text.toInt();
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

std::optional<double> coordinate(const QString &text, double limit)
{
    // The length is checked before trimming, so surrounding spaces count toward the 40 characters.
    if (text.isEmpty() || text.size() > 40)
        return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > limit)
        return std::nullopt;
    return v;
}

std::optional<LatLon> latLon(const QString &lat, const QString &lon)
{
    // Latitude is bounded by 90 and longitude by 180; either one failing makes the pair fail.
    const auto la = coordinate(lat, 90), lo = coordinate(lon, 180);
    if (!la || !lo)
        return std::nullopt;
    return LatLon{*la, *lo};
}

// "lon,lat"
std::optional<LatLon> lonLatPair(const QString &text)
{
    // The text comes longitude first and is swapped here: "25.58868,45.64265" gives lat 45.64265
    // and lon 25.58868. Anything but exactly one comma fails.
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    return latLon(parts.at(1), parts.at(0));
}

// The text is placed inside the JSON string as it is, so callers pass only text without quotes or
// backslashes.
QByteArray badRequest(const QString &what)
{
    return (u"{\"message\":\""_s + what + u"\"}"_s).toUtf8();
}

} // namespace

QString ServiceName(Service service)
{
    switch (service) {
    case Service::Tiles:
        return u"tiles"_s;
    case Service::Photon:
        return u"photon"_s;
    case Service::Nominatim:
        return u"nominatim"_s;
    case Service::OsrmNearest:
        return u"osrm-nearest"_s;
    case Service::OsrmRoute:
        return u"osrm-route"_s;
    case Service::ArcGis:
        return u"arcgis"_s;
    case Service::Yours:
        return u"yours"_s;
    case Service::Ip:
        return u"ip"_s;
    case Service::Unknown:
        break;
    }
    return u"unknown"_s;
}

QList<Service> ServicesNamed(const QString &name)
{
    // "osrm" maps to both routing services, since they share one path prefix.
    if (name == u"osrm")
        return {Service::OsrmNearest, Service::OsrmRoute};
    // ServiceCount is 8, so the loop stops before Unknown and "all" never includes it.
    if (name == u"all") {
        QList<Service> all;
        for (int s = 0; s < ServiceCount; ++s)
            all.append(Service(s));
        return all;
    }
    // An unmatched name, including "unknown", gives an empty list, which main treats as an error.
    for (int s = 0; s < ServiceCount; ++s)
        if (ServiceName(Service(s)) == name)
            return {Service(s)};
    return {};
}

std::optional<Failure> FailureNamed(const QString &name)
{
    if (name == u"none")
        return Failure::None;
    if (name == u"refuse")
        return Failure::Refuse;
    if (name == u"silent")
        return Failure::Silent;
    // Both "500" and "error" select the same mode.
    if (name == u"500" || name == u"error")
        return Failure::Error;
    if (name == u"garbage")
        return Failure::Garbage;
    if (name == u"slow")
        return Failure::Slow;
    return std::nullopt;
}

// ---- Services ----

CityServices::CityServices(const CityModel &model)
    : m_model(model)
    , m_router(model)
    , m_renderer(model)
    , m_tiles(TileCacheBytes / 1024)
{
    // The plain tile is encoded once here, so every tile isPlain reports is served from this
    // buffer without drawing or touching the cache.
    m_plainTile = TileRenderer::encodePng(m_renderer.render(0, 0, 0));
}

CityReply CityServices::tile(const QStringList &segments)
{
    // tiles/{z}/{x}/{y}.png
    if (segments.size() != 4 || !segments.at(3).endsWith(u".png"))
        return reply(Service::Tiles, 404, Text, {});
    // chopped(4) removes ".png": "11500.png" becomes "11500".
    const QStringView yText = QStringView(segments.at(3)).chopped(4);
    // These ranges only bound the text; isValidTile decides which zoom and x/y combinations exist.
    const auto z = wholeNumber(segments.at(1), 0, 99);
    const auto x = wholeNumber(segments.at(2), 0, (1 << 30));
    const auto y = wholeNumber(yText, 0, (1 << 30));
    if (!z || !x || !y)
        return reply(Service::Tiles, 400, Text, QByteArrayLiteral("tile numbers must be whole numbers\n"));
    if (!TileRenderer::isValidTile(*z, *x, *y))
        return reply(Service::Tiles, 404, Text, QByteArrayLiteral("no such tile\n"));
    CityReply r = reply(Service::Tiles, 200, QByteArrayLiteral("image/png"), {});
    r.cacheControl = TileCacheControl;
    // Plain tiles skip the cache so it holds only tiles with drawn content.
    if (m_renderer.isPlain(*z, *x, *y)) {
        r.body = m_plainTile;
        return r;
    }
    // z sits above bit 58 and x above bit 29, so keys stay distinct while z is below 64 and x and
    // y below 2^29; z=15, x=18000, y=11500 gives (15<<58)|(18000<<29)|11500.
    const quint64 key = (quint64(*z) << 58) | (quint64(*x) << 29) | quint64(*y);
    // object() returns a pointer owned by the cache; the bytes are copied into the reply before
    // any later insert can evict them.
    if (const QByteArray *cached = m_tiles.object(key)) {
        r.body = *cached;
        return r;
    }
    r.body = m_renderer.renderPng(*z, *x, *y);
    // The cost is the PNG size in KiB, at least 1, against a maximum of TileCacheBytes/1024 =
    // 98304: a 30720-byte tile costs 30, a 500-byte tile costs 1.
    m_tiles.insert(key, new QByteArray(r.body), std::max<qsizetype>(1, r.body.size() / 1024));
    return r;
}

CityReply CityServices::answer(const QUrl &url, const QString &peerAddress)
{
    // Empty parts are skipped, so "/tiles//15/x/y.png" and "/tiles/15/x/y.png" give the same
    // segments.
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    const QUrlQuery query(url);
    // A missing query key yields an empty string, which the coordinate and number checks reject.
    auto item = [&query](const QString &key) { return query.queryItemValue(key, QUrl::FullyDecoded); };
    if (segments.isEmpty())
        return reply(Service::Unknown, 404, Text, {});
    const QString &root = segments.first();

    if (root == u"tiles")
        return tile(segments);
    if (root == u"json" && segments.size() <= 2) {
        // "/json/ADDR" looks up the given address, cut to 64 characters; plain "/json" uses the
        // caller's address.
        const QString address = segments.size() == 2 ? segments.at(1).left(64) : peerAddress;
        return reply(Service::Ip, 200, Json, formats::IpPosition(m_model, address));
    }
    if (root == u"photon" && segments.size() == 2 && segments.at(1) == u"reverse") {
        const auto p = latLon(item(u"lat"_s), item(u"lon"_s));
        if (!p)
            return reply(Service::Photon, 400, Json, badRequest(u"invalid lat or lon"_s));
        return reply(Service::Photon, 200, Json, formats::PhotonReverse(m_model, *p));
    }
    if (root == u"nominatim" && segments.size() == 2 &&
        (segments.at(1) == u"reverse" || segments.at(1) == u"reverse.php")) {
        const auto p = latLon(item(u"lat"_s), item(u"lon"_s));
        if (!p)
            return reply(Service::Nominatim, 400, Xml,
                         QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<error><code>400</code>"
                                           "<message>Invalid coordinates</message></error>\n"));
        return reply(Service::Nominatim, 200, Xml, formats::NominatimReverse(m_model, *p));
    }
    // "/osrm/route/v1/driving/LON,LAT;LON,LAT" splits into five segments; the profile in segment 3
    // is not checked.
    if (root == u"osrm" && segments.size() == 5 && segments.at(2) == u"v1") {
        if (segments.at(1) == u"nearest") {
            const auto p = lonLatPair(segments.at(4));
            if (!p)
                return reply(Service::OsrmNearest, 400, Json,
                             QByteArrayLiteral("{\"code\":\"InvalidUrl\",\"message\":\"Invalid coordinates\"}"));
            const QString number = item(u"number"_s);
            // A missing number means one result; any given value must be 1..100.
            const auto count = number.isEmpty() ? std::optional<int>(1) : wholeNumber(number, 1, 100);
            if (!count)
                return reply(Service::OsrmNearest, 400, Json,
                             QByteArrayLiteral("{\"code\":\"InvalidOptions\",\"message\":\"Number must be 1..100\"}"));
            const QByteArray body = formats::OsrmNearest(m_model, *p, *count);
            // The status is derived from the body: 200 only when the formatted answer contains
            // "code":"Ok".
            return reply(Service::OsrmNearest, body.contains("\"code\":\"Ok\"") ? 200 : 400, Json, body);
        }
        if (segments.at(1) == u"route") {
            const QStringList points = segments.at(4).split(u';');
            const auto from = points.size() == 2 ? lonLatPair(points.at(0)) : std::nullopt;
            const auto to = points.size() == 2 ? lonLatPair(points.at(1)) : std::nullopt;
            if (!from || !to)
                return reply(Service::OsrmRoute, 400, Json,
                             QByteArrayLiteral("{\"code\":\"InvalidUrl\",\"message\":\"Invalid coordinates\"}"));
            const Route route = m_router.route(*from, *to);
            // An unreachable destination still gets a body from OsrmRoute, sent with status 400.
            return reply(Service::OsrmRoute, route.found ? 200 : 400, Json, formats::OsrmRoute(m_model, route));
        }
    }
    if (root == u"arcgis" && segments.last() == u"reverseGeocode") {
        const auto p = lonLatPair(item(u"location"_s));
        // An invalid location is answered with status 200 and an error object in the body.
        if (!p)
            return reply(Service::ArcGis, 200, Json,
                         QByteArrayLiteral("{\n \"error\": {\n  \"code\": 400,\n  \"message\": \"Unable to complete "
                                           "operation.\",\n  \"details\": [\n   \"Location is invalid.\"\n  ]\n }\n}"));
        return reply(Service::ArcGis, 200, Json, formats::ArcGisReverse(m_model, *p));
    }
    if (root == u"yours" && segments.last() == u"route.php") {
        const auto from = latLon(item(u"flat"_s), item(u"flon"_s));
        const auto to = latLon(item(u"tlat"_s), item(u"tlon"_s));
        if (!from || !to)
            return reply(Service::Yours, 400, Text, QByteArrayLiteral("invalid coordinates\n"));
        return reply(Service::Yours, 200, QByteArrayLiteral("application/vnd.google-earth.kml+xml; charset=utf-8"),
                     formats::YoursRoute(m_model, m_router.route(*from, *to)));
    }
    // Anything that matched no branch is Unknown with 404, and handleRequest never spoils such
    // replies.
    return reply(Service::Unknown, 404, Text, {});
}

// ---- Server ----

CityServer::CityServer(const CityModel &model, QObject *parent)
    : GuardedHttpServer(parent)
    , m_services(model)
{
}

bool CityServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Read before the method check so that even the 405 answer honours a client's request to
    // close.
    const bool close = wantsClose(request);
    if (request.method() != QHttpServerRequest::Method::Get) {
        respond(socket, 405, Text, {}, {}, close);
        return true;
    }
    const CityReply r = m_services.answer(request.url(), socket->peerAddress().toString());
    // Unknown has no slot in m_failures, so it is never spoiled, and the index stays within the
    // array.
    const Failure failure = r.service == Service::Unknown ? Failure::None : m_failures[size_t(r.service)];
    Headers headers;
    if (!r.cacheControl.isEmpty())
        headers.append({QByteArrayLiteral("Cache-Control"), r.cacheControl});
    switch (failure) {
    case Failure::None:
        respond(socket, r.status, r.contentType, r.body, headers, close);
        break;
    case Failure::Refuse:
        // abort drops the connection at once without writing anything.
        socket->abort();
        break;
    case Failure::Silent:
        // Nothing is written, so the idle timer, last restarted by a write, is what ends the
        // connection.
        break; // the connection stays open until the idle time-out closes it
    case Failure::Error:
        // The error and garbage modes drop both the service's status and its Cache-Control header.
        respond(socket, 500, Text, QByteArrayLiteral("internal error (on purpose)\n"), {}, close);
        break;
    case Failure::Garbage:
        // The service's own content type is kept, so the header promises a format the body does
        // not have.
        respond(socket, 200, r.contentType,
                QByteArrayLiteral("\x89\x01garbage{\"code\":\"Ok?\"<road>\xff\xfe not what you asked for ]]"), {},
                close);
        break;
    case Failure::Slow: {
        // The lambda holds a copy of the reply; the QPointer turns into null if the socket is
        // destroyed, and respond then returns without writing.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(m_slowMs, socket, [guarded, r, headers, close] {
            respond(guarded, r.status, r.contentType, r.body, headers, close);
        });
        break;
    }
    }
    // Every GET counts as handled here, including the spoiled ones.
    return true;
}

} // namespace taxi::city
