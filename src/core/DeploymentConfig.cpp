/*
 * Holds the built-in deployment: two filled dispatch slots, the home position, a reachability
 * probe, the contact URL and the public service endpoints. Also provides the slot lookup and the
 * User-Agent built from the contact. compiledIn returns a whole value that a caller may then
 * override field by field. dispatch and dispatchCount only read the slot table.
 */
#include "core/DeploymentConfig.h"

#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/TextHelpers.h"

namespace taxi {

namespace {

const QString DefaultContactUrl = QStringLiteral("https://ravocab.example/contact");

// The result is the product token, "/", the version, then " (+CONTACT)". For example, contact "X"
// ends the agent with " (+X)".
QString userAgentWithContact(const QString &contact)
{
    return QStringLiteral("RavocabTaxi/") + app::AppVersion + QStringLiteral(" (+") + contact + u')';
}

} // namespace

const DispatchConfig &DeploymentConfig::dispatch(int slot) const
{
    // The out-of-range answer is one shared empty slot, so the returned reference stays valid. Its
    // host is empty, so both channel checks on it are false. Slot 3 reads dispatches[2]; slot 0 or
    // 11 reads this empty slot.
    static const DispatchConfig none;
    if (slot < 1 || slot > app::MaxDispatches)
        return none;
    return dispatches[std::size_t(slot - 1)];
}

int DeploymentConfig::dispatchCount() const
{
    // For the compiled-in table this gives 2, since only the first two slots have a host and a TCP
    // port.
    int count = 0;
    for (const DispatchConfig &d : dispatches)
        count += d.hasMessageChannel() ? 1 : 0;
    return count;
}

DeploymentConfig DeploymentConfig::compiledIn()
{
    DeploymentConfig config;
    // One complaint string serves both slots, with its addresses joined by ";" in the form
    // DispatchConfig::email holds.
    const QString complaints = QStringLiteral("reclamatii@ravocab.example;suport@ravocab.example");

    DispatchConfig &nuvo = config.dispatches[0];
    nuvo.fullName = QStringLiteral("NUVO TAXI");
    nuvo.shortName = QStringLiteral("NUVO");
    nuvo.host = QStringLiteral("dispatch.nuvo-taxi.example");
    nuvo.tcpPort = 8811;
    nuvo.httpPort = 8080;
    // The slot keeps the digest of the pass phrase, the form DispatchConfig::credential holds, not
    // the phrase itself.
    nuvo.credential = Md5Hex(QStringLiteral("QORBAND9061mkwtz517260pqvxnr81bzc903WE"));
    nuvo.phone = QStringLiteral("0268945945");
    nuvo.email = complaints;

    DispatchConfig &tira = config.dispatches[1];
    tira.fullName = QStringLiteral("TIRA TAXI");
    tira.shortName = QStringLiteral("TIRA");
    tira.host = QStringLiteral("dispatch.tira-taxi.example");
    tira.tcpPort = 8811;
    tira.httpPort = 8080;
    tira.credential = Md5Hex(QStringLiteral("MirelCabOvio5380wpqlk619024zrmtnc37vbq158HN"));
    tira.phone = QStringLiteral("0268947947");
    tira.email = complaints;

    // Slots 3 to 10 get only a credential. Their host stays empty, so they are not counted as
    // configured dispatches.
    for (std::size_t i = 2; i < config.dispatches.size(); ++i)
        config.dispatches[i].credential = Md5Hex(QString());

    // The old town square of the home city.
    config.homeLatitude = 45.64265;
    config.homeLongitude = 25.58868;
    // The probe only needs a TCP connection to succeed, so any web host on port 80 will do.
    config.probeHost = QStringLiteral("www.example.com");
    config.probePort = 80;
    config.contactUrl = DefaultContactUrl;

    ServiceConfig &s = config.services;
    // Each base URL ends with "/" so that request paths can be appended directly.
    s.photon = QStringLiteral("https://photon.komoot.io/");
    s.nominatim = QStringLiteral("https://nominatim.openstreetmap.org/");
    s.osrmNearest = QStringLiteral("https://router.project-osrm.org/");
    s.arcGis = QStringLiteral("https://geocode.arcgis.com/");
    s.osrmRoute = QStringLiteral("https://router.project-osrm.org/");
    // The passenger's position goes to these services: never over plain http.
    s.yours = QStringLiteral("https://www.yournavigation.org/");
    // The IP look-up sends no position, only the request itself; the service's free endpoint is
    // plain http (its https endpoint answers 403 without a paid key).
    s.ipApi = QStringLiteral("http://ip-api.com/json");
    // The OSM template holds only {z}, {x} and {y}. The next one also needs {s}, {id} and {code},
    // and the last one uses {s}, a quadkey {q} and {key} instead of x and y.
    s.tilesOsm = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    s.tilesHere = QStringLiteral("https://{s}.base.maps.api.here.com/maptile/2.1/maptile/newest/normal.day/"
                                 "{z}/{x}/{y}/256/png8?app_id={id}&app_code={code}");
    s.tilesBing = QStringLiteral("https://ecn.t{s}.tiles.virtualearth.net/tiles/r{q}.png?g=1&key={key}");
    return config;
}

QString DeploymentConfig::serviceUserAgent() const
{
    // Uses this value's contactUrl, so an override of the contact shows up in every public-service
    // request.
    return userAgentWithContact(contactUrl);
}

QString DeploymentConfig::defaultServiceUserAgent()
{
    // Built from the same compiled-in contact that compiledIn stores, so until an override arrives
    // it matches serviceUserAgent.
    return userAgentWithContact(DefaultContactUrl);
}

} // namespace taxi
