// taxi-city: map tiles, address look-ups, routes and the IP position of a generated demo city,
// answered in the formats of the public services the passenger app uses. See --help.
#include "CityModel.h"
#include "CityServer.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace taxi::city;
using namespace Qt::StringLiterals;

namespace {

// Exit code 2 marks bad usage; a failed listen exits with 1 instead.
int fail(const QString &message)
{
    std::fprintf(stderr, "taxi-city: %s\nTry --help.\n", message.toLocal8Bit().constData());
    return 2;
}

// Room for many connections at once: the soft limit of open files up to the hard one.
void raiseOpenFileLimit()
{
    rlimit limit{};
    // Only the soft limit is raised and only up to the hard one, so no extra privilege is needed;
    // a failure leaves the limit as it was.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Writing to a socket the peer has closed would otherwise raise SIGPIPE and end the process;
    // ignored, the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
    // Tiles are drawn offscreen; the server never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication is needed for painting the tiles; the platform variable above must be set
    // before it is built, since the platform is chosen during construction.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"taxi-city"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TAXI_APP_VERSION));
    raiseOpenFileLimit();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Services of a generated demo city for the passenger app, each under its own path:\n"
        "  /tiles/{z}/{x}/{y}.png              map tiles, zoom 10 to 18\n"
        "  /photon/reverse?lon=..&lat=..       address, feature collection JSON\n"
        "  /nominatim/reverse?format=xml&lat=..&lon=..   address, XML\n"
        "  /osrm/nearest/v1/drive/LON,LAT?number=10       nearest streets\n"
        "  /osrm/route/v1/driving/LON,LAT;LON,LAT?...     route, GeoJSON line\n"
        "  /arcgis/arcgis/rest/services/World/GeocodeServer/reverseGeocode?location=LON,LAT&f=pjson\n"
        "  /yours/api/dev/route.php?flat=..&flon=..&tlat=..&tlon=..   route, KML\n"
        "  /json                               position of the caller's IP address (the centre)\n"
        "Standard output gets one line \"http=N\" with the port once it listens."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(u"port"_s, u"Port to listen on (default 8090; 0: any free port)."_s, u"N"_s,
                                  u"8090"_s);
    const QCommandLineOption bind(u"bind"_s, u"Address to listen on (default 127.0.0.1)."_s, u"ADDR"_s, u"127.0.0.1"_s);
    const QCommandLineOption center(u"center"_s, u"Centre of the city (default 45.64265,25.58868)."_s, u"LAT,LON"_s);
    const QCommandLineOption seed(u"seed"_s, u"Seed of the city: the same seed gives the same city (default 1)."_s,
                                  u"N"_s, u"1"_s);
    const QCommandLineOption failOpt(
        u"fail"_s,
        u"Make a service fail on purpose; may be repeated. SERVICE: tiles, photon, nominatim, osrm-nearest, "
        "osrm-route, osrm (both), arcgis, yours, ip, all. MODE: refuse (the connection is closed without an "
        "answer), silent (no answer; closed after the idle time-out), 500, garbage (200 with a body that is "
        "no valid answer), slow (the right answer after --slow-ms), none."_s,
        u"SERVICE=MODE"_s);
    const QCommandLineOption slow(u"slow-ms"_s, u"Delay of the slow answers in milliseconds (default 5000)."_s, u"MS"_s,
                                  u"5000"_s);
    const QCommandLineOption maxConnections(u"max-connections"_s,
                                            u"Open connections at most; more are closed at once (default 4096)."_s,
                                            u"N"_s, u"4096"_s);
    parser.addOptions({port, bind, center, seed, failOpt, slow, maxConnections});
    // process handles --help and --version itself and exits there.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(u"unexpected argument "_s + parser.positionalArguments().first());

    bool ok = false;
    // Port 0 asks the system for any free port; the one actually bound is printed later through
    // server.port().
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535)
        return fail(u"--port must be a number 0..65535"_s);
    QHostAddress address;
    if (!address.setAddress(parser.value(bind)))
        return fail(u"--bind: not an IP address: "_s + parser.value(bind));
    LatLon centre{CityModel::DefaultLatitude, CityModel::DefaultLongitude};
    if (parser.isSet(center)) {
        const QStringList parts = parser.value(center).split(u',');
        bool latOk = false, lonOk = false;
        if (parts.size() == 2) {
            centre.lat = parts.at(0).trimmed().toDouble(&latOk);
            centre.lon = parts.at(1).trimmed().toDouble(&lonOk);
        }
        // When the text has no single comma both flags stay false, so a malformed value always
        // fails here.
        if (!latOk || !lonOk || std::abs(centre.lat) > 80 || std::abs(centre.lon) > 180)
            return fail(u"--center must be LAT,LON in decimal degrees (latitude within 80)"_s);
    }
    // toUInt accepts the whole unsigned range, so only text that is no number or too large fails.
    const uint seedValue = parser.value(seed).toUInt(&ok);
    if (!ok)
        return fail(u"--seed must be a whole number 0..4294967295"_s);
    const int slowMs = parser.value(slow).toInt(&ok);
    if (!ok || slowMs < 0 || slowMs > 600000)
        return fail(u"--slow-ms must be a number of milliseconds 0..600000"_s);
    const int maxConn = parser.value(maxConnections).toInt(&ok);
    if (!ok || maxConn < 1 || maxConn > 1000000)
        return fail(u"--max-connections must be a number 1..1000000"_s);

    QElapsedTimer built;
    built.start();
    // The city is built from centre and seed alone; the timer measures this build for the summary
    // line.
    const CityModel model(centre, seedValue);
    CityServer server(model);
    // Each --fail is applied in order, so later ones override earlier ones: "all=500" then
    // "photon=none" leaves every service but photon failing.
    for (const QString &item : parser.values(failOpt)) {
        const QStringList parts = item.split(u'=');
        // The text must split into exactly two parts on '='; "osrm" expands to both OSRM services.
        const QList<Service> services = parts.size() == 2 ? ServicesNamed(parts.at(0).trimmed()) : QList<Service>();
        const auto failure = parts.size() == 2 ? FailureNamed(parts.at(1).trimmed()) : std::nullopt;
        if (services.isEmpty() || !failure)
            return fail(u"--fail expects SERVICE=MODE, for example photon=500: "_s + item);
        for (Service s : services)
            server.setFailure(s, *failure);
    }
    server.setSlowDelay(slowMs);
    GuardedHttpServer::Limits limits;
    limits.maxConnections = maxConn;
    // The idle time-out is at least 15 s and 5 s longer than the slow delay, so a slow answer is
    // written before the idle timer closes the connection: slowMs 20000 gives 25000.
    limits.idleTimeoutMs = std::max(15000, slowMs + 5000);
    // The limits must be set before listen, which copies them.
    server.setLimits(limits);
    QString error;
    if (!server.listen(address, quint16(portValue), &error)) {
        std::fprintf(stderr, "taxi-city: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // The summary goes to standard error so standard output holds only the port line.
    std::fprintf(stderr, "taxi-city: %s, seed %u: %zu streets, %zu crossings, %zu buildings, %zu landmarks (%lld ms)\n",
                 model.name().toUtf8().constData(), seedValue, model.streets().size(), model.nodes().size(),
                 model.buildings().size(), model.landmarks().size(), qint64(built.elapsed()));
    std::printf("http=%u\n", unsigned(server.port()));
    // Flushed at once because standard output may be a pipe, where the line would otherwise wait
    // in the buffer while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
