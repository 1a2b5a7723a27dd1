/*
 * Turns the pickup point into an address by walking a chain of geocoders, one HTTP request at a
 * time, through the injected sender. Each request carries a context of point, provider and serial.
 * lookUp() and setDragging() bump the serial, so onHttpResult() drops answers from earlier
 * look-ups. An empty or streetless answer moves on to the next provider; a usable one is cached
 * and applied to the pickup point. A single-shot timer defers Nominatim requests to keep its
 * minimum interval.
 */
#include "location/AddressLookup.h"

#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/RecordFiles.h"
#include "core/TextHelpers.h"
#include "core/Ticks.h"

namespace taxi::location {

namespace {

// ArcGis and None both map to the ArcGIS request kind.
HttpKind kindOf(Geocoder provider)
{
    switch (provider) {
    case Geocoder::Dispatch:
        return HttpKind::DispatchAddress;
    case Geocoder::Photon:
        return HttpKind::Photon;
    case Geocoder::Nominatim:
        return HttpKind::Nominatim;
    case Geocoder::OsrmNearest:
        return HttpKind::OsrmNearest;
    case Geocoder::ArcGis:
    case Geocoder::None:
        break;
    }
    return HttpKind::ArcGis;
}

Geocoder providerOf(HttpKind kind)
{
    switch (kind) {
    case HttpKind::DispatchAddress:
        return Geocoder::Dispatch;
    case HttpKind::Photon:
        return Geocoder::Photon;
    case HttpKind::Nominatim:
        return Geocoder::Nominatim;
    case HttpKind::OsrmNearest:
        return Geocoder::OsrmNearest;
    case HttpKind::ArcGis:
        return Geocoder::ArcGis;
    // Results of any other kind map to None and are ignored by onHttpResult().
    default:
        return Geocoder::None;
    }
}

} // namespace

AddressLookup::AddressLookup(PickupPoint &pickup, HttpSend send, QObject *parent)
    : QObject(parent)
    , m_pickup(pickup)
    , m_send(std::move(send))
{
    m_nominatimDelay.setSingleShot(true);
    // The timer fires after the wait computed in send(). If the look-up was abandoned meanwhile,
    // the provider has been reset and nothing is sent.
    connect(&m_nominatimDelay, &QTimer::timeout, this, [this] {
        if (m_provider == Geocoder::Nominatim)
            this->send(Geocoder::Nominatim);
    });
}

void AddressLookup::setDispatch(const DispatchConfig &dispatch, bool singleDispatch)
{
    m_dispatch = dispatch;
    m_singleDispatch = singleDispatch;
}

// onHttpResult() splits this on ';' into four fields: latitude and longitude to at most 8
// decimals, the provider's number, and the serial.
QString AddressLookup::context(Geocoder provider) const
{
    // The requested point travels with the request: an answer names the point it is for.
    return FormatUpTo(m_lat, 8) + u';' + FormatUpTo(m_lon, 8) + u';' + QString::number(int(provider)) + u';' +
           QString::number(m_serial);
}

void AddressLookup::lookUp()
{
    m_nominatimDelay.stop();
    m_provider = Geocoder::None;
    // Bumping the serial first makes any answer still in flight stale, even when this call sends
    // nothing.
    ++m_serial;
    m_lat = m_pickup.lat();
    m_lon = m_pickup.lon();
    if (!m_pickup.isValid())
        return;
    // A cached answer within CacheRadius applies even during a drag, and it leaves the look-up not
    // running.
    for (const Cached &cached : std::as_const(m_cache)) {
        if (GeoDistance(m_lat, m_lon, cached.lat, cached.lon) < CacheRadius) {
            apply(cached.answer, cached.provider);
            return;
        }
    }
    if (m_dragging)
        return;
    // Dispatch comes first only for a single-dispatch client whose dispatch has an HTTP channel.
    m_provider = m_singleDispatch && m_dispatch.hasHttpChannel() ? Geocoder::Dispatch : FirstPublicGeocoder;
    send(m_provider);
}

void AddressLookup::setDragging(bool dragging)
{
    m_dragging = dragging;
    // Clearing the flag sends nothing by itself; a new lookUp() is needed after the drag.
    if (dragging && running()) {
        m_nominatimDelay.stop();
        m_provider = Geocoder::None;
        ++m_serial;
    }
}

void AddressLookup::send(Geocoder provider)
{
    // Failing to queue counts as a failed request: the chain moves on.
    while (m_provider != Geocoder::None) {
        if (m_dragging) {
            m_provider = Geocoder::None;
            return;
        }
        QString url;
        if (provider == Geocoder::Dispatch) {
            url = DispatchAddressUrl(m_dispatch, m_lat, m_lon, TimeStampId());
        } else {
            url = GeocodeUrl(provider, m_services, m_lat, m_lon);
            if (provider == Geocoder::Nominatim && m_lastNominatim > 0) {
                // For example, with the last request at 10,000 ms, an interval of 1000 and now at
                // 10,400, the wait is 600 ms. The provider stays Nominatim, so running() holds
                // until the timer fires.
                const qint64 wait = m_lastNominatim + m_nominatimInterval - Tick();
                if (wait > 0) {
                    m_nominatimDelay.start(int(wait));
                    return;
                }
            }
        }
        // The stamp is taken before queuing, so a failed attempt also starts the interval.
        if (provider == Geocoder::Nominatim)
            m_lastNominatim = Tick();
        if (!url.isEmpty() && m_send && m_send(kindOf(provider), url, context(provider)))
            return;
        // Dispatch falls through to the first public geocoder, and each public one steps to the
        // next until None ends the loop.
        provider = m_provider = provider == Geocoder::Dispatch ? FirstPublicGeocoder : NextGeocoder(provider);
    }
    m_pickup.setInfoText(QString());
    Q_EMIT addressNotFound();
}

// Called when an answer gave nothing usable; it takes the same step as send().
void AddressLookup::next()
{
    m_provider = m_provider == Geocoder::Dispatch ? FirstPublicGeocoder : NextGeocoder(m_provider);
    if (m_provider == Geocoder::None) {
        m_pickup.setInfoText(QString());
        Q_EMIT addressNotFound();
        return;
    }
    send(m_provider);
}

void AddressLookup::onHttpResult(const HttpResult &result)
{
    const Geocoder provider = providerOf(result.kind);
    if (provider == Geocoder::None)
        return;
    // An answer for another point, another look-up or another step is stale: dropped.
    const QStringList parts = result.context.split(u';');
    // The current pickup point is formatted and parsed the same way as the context, so an answer
    // matches only while the pickup point stays where it was when asked.
    if (parts.size() != 4 || !running() || parts.at(3) != QString::number(m_serial) ||
        parts.at(2) != QString::number(int(m_provider)) || int(provider) != int(m_provider) ||
        FloatOrDefault(parts.at(0), NoCoordinate) != FloatOrDefault(FormatUpTo(m_pickup.lat(), 8), NoCoordinate) ||
        FloatOrDefault(parts.at(1), NoCoordinate) != FloatOrDefault(FormatUpTo(m_pickup.lon(), 8), NoCoordinate))
        return;
    if (m_dragging)
        return;
    const QString body = result.body.trimmed();
    if (body.isEmpty()) {
        next();
        return;
    }
    GeocodeAnswer answer = ParseGeocodeAnswer(provider, body, m_lat, m_lon, m_language);
    if (!answer.hasStreet()) {
        next();
        return;
    }
    // Clearing the provider ends the look-up before apply() runs.
    m_provider = Geocoder::None;
    // Once MaxCached answers are held, the oldest entry is removed first.
    if (m_cache.size() >= MaxCached)
        m_cache.removeFirst();
    m_cache.append({m_lat, m_lon, answer, provider});
    apply(answer, provider);
}

void AddressLookup::apply(const GeocodeAnswer &answer, Geocoder provider)
{
    PickupAddress address = answer.address;
    // The text is composed before the locality is added to the landmark. The shown text therefore
    // omits the locality, while the stored address keeps it.
    const QString text = ComposeAddressText(address, provider, m_language);
    address.landmark = LandmarkWithLocality(address, m_cityName, m_language);
    // The record holds the point at 8 fixed decimals and the text, in fields 1 to 3; a failed
    // write is ignored.
    if (!m_lastAddressFile.isEmpty())
        (void)SalvareFisier(m_lastAddressFile,
                            u"[1]" + FormatFixed(m_lat, 8) + u"[2]" + FormatFixed(m_lon, 8) + u"[3]" + text + u"[4]");
    m_pickup.setAddress(address, text);
    m_pickup.setInfoText(text);
    Q_EMIT addressFound(answer.lat, answer.lon);
}

} // namespace taxi::location
