// Parser throughput on the recorded answers of every provider: the mean time of one parse.

#include "location/Geocoders.h"
#include "location/RouteParsers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <functional>

using namespace taxi;
using namespace taxi::location;

namespace {

// Reads a recorded answer from the TAXI_LOCATION_DATA directory and returns an empty string if the
// file cannot be opened, so the parse still runs.
QString load(const char *name)
{
    QFile file(QStringLiteral(TAXI_LOCATION_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs the parse 2000 times and prints the mean; "(no address)" appears when any run returns
// false.
void measure(const char *label, const std::function<bool()> &parse)
{
    constexpr int Rounds = 2000;
    int ok = 0;
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < Rounds; ++k)
        ok += parse() ? 1 : 0;
    // For example, 50,000,000 ns / 2000 / 1000 gives 25 microseconds per answer.
    const double us = double(timer.nsecsElapsed()) / Rounds / 1000.0;
    std::printf("%-22s %8.1f us per answer%s\n", label, us, ok == Rounds ? "" : "  (no address)");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dispatch = load("dispatch_block.txt");
    const QString photon = load("photon_house.json");
    const QString nominatim = load("nominatim_house.xml");
    const QString osrm = load("osrm_nearest.json");
    const QString arcgis = load("arcgis_house.json");
    const QString route = load("osrm_route.json");
    const QString yours = load("yours_route.kml");
    const QString ip = load("ipapi.json");
    // Each lambda captures the loaded text by reference; its result is whether a street was found,
    // or the route's ok flag.
    measure("dispatch GetAddress", [&] { return ParseDispatchAddress(dispatch).hasStreet(); });
    measure("Photon", [&] { return ParsePhoton(photon, 45.6427203, 25.5889131).hasStreet(); });
    measure("Nominatim", [&] { return ParseNominatim(nominatim, 0).hasStreet(); });
    measure("OSRM nearest", [&] { return ParseOsrmNearest(osrm).hasStreet(); });
    measure("ArcGIS", [&] { return ParseArcGis(arcgis).hasStreet(); });
    measure("OSRM route", [&] { return ParseOsrmRoute(route, {45.6427, 25.5887}, {45.6441, 25.5908}).ok; });
    measure("YOURS route", [&] { return ParseYoursRoute(yours).ok; });
    // The position written to lat and lon is discarded; only the returned flag counts.
    measure("ip-api", [&] {
        double lat = 0;
        double lon = 0;
        return ParseIpPosition(ip, &lat, &lon);
    });
    return 0;
}
