// Filters, radar and nearest car on large fleets: one filter change over 10,000 cars, a whole
// radar search over 5,000 cars on a driven clock (each sweep's count), and the nearest-car
// lookup among 10,000 cars. Prints milliseconds; not run by the tests.

#include "core/FixedFormats.h"
#include "core/Ticks.h"
#include "fleet/CarFilter.h"
#include "fleet/FleetModel.h"
#include "fleet/NearestCarEta.h"
#include "fleet/RadarSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <cstdio>

using namespace taxi;
using namespace taxi::fleet;

namespace {

constexpr double Lat = 45.64265;
constexpr double Lon = 25.58868;

// Builds two car lists of cars/2 entries each, one for dispatch slot 1 and one for slot 2, so the
// same ids 0..cars/2-1 appear in both slots and the model ends up holding `cars` cars.
void Fill(FleetModel &model, int cars)
{
    // A fixed seed gives the same fleet on every run, so the timings can be compared.
    QRandomGenerator rng(7);
    for (int slot = 1; slot <= 2; ++slot) {
        QString list;
        for (int i = 0; i < cars / 2; ++i) {
            // Spreads cars up to ±0.1 degrees of latitude and ±0.15 of longitude around the
            // centre.
            const double lat = Lat + (rng.generateDouble() - 0.5) * 0.2;
            const double lon = Lon + (rng.generateDouble() - 0.5) * 0.3;
            // Every third car (i % 3 == 0) gets state 3 and the rest get state 1; entries take the
            // form "id,lat,lon,state|".
            list += QString::number(i) + u',' + FormatFixed(lat, 8) + u',' + FormatFixed(lon, 8) + u',' +
                    QString::number(i % 3 == 0 ? 3 : 1) + u'|';
        }
        // The spy is made before the call, so a signal emitted during applyCarList is caught too
        // and the wait loop is skipped.
        QSignalSpy applied(&model, &FleetModel::listApplied);
        model.applyCarList(slot, list);
        // Each wait gives up after 10 s but the loop repeats, so there is no overall timeout.
        while (applied.isEmpty())
            applied.wait(10000);
    }
}

double Ms(const QElapsedTimer &t)
{
    // Converts nanoseconds to milliseconds, e.g. 2,500,000 ns gives 2.5 ms.
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    {
        FleetModel model;
        model.setDispatches({QStringLiteral("NUVO"), QStringLiteral("TIRA")}, 2);
        model.setMapCentre(Lat, Lon);
        model.setPickupPoint(Lat, Lon);
        Fill(model, 10000);
        FleetFilter filter(model);
        QStringList keys;
        // Fifty keys: "NUVO,0", "NUVO,7", up to "NUVO,343".
        for (int i = 0; i < 50; ++i)
            keys << QStringLiteral("NUVO,%1").arg(i * 7);
        double worst = 0;
        // Even rounds set the 50 cars and odd rounds clear them, so every one of the 20 rounds
        // changes the filter; only the slowest round is kept.
        for (int round = 0; round < 20; ++round) {
            QElapsedTimer t;
            t.start();
            if (round % 2 == 0)
                filter.setCars(keys);
            else
                filter.clear();
            worst = std::max(worst, Ms(t));
        }
        std::printf("filter change, %d cars: worst of 20 %.2f ms\n", model.carCount(), worst);

        NearestCarEta eta(model);
        QElapsedTimer t;
        t.start();
        // Moves the point by 1e-4 degrees of latitude per lookup, from 0 to 0.0099 over the 100
        // calls.
        for (int i = 0; i < 100; ++i)
            (void)model.nearestFreeCars(Lat + i * 1e-4, Lon, NearestCarEta::Candidates);
        std::printf("nearest free cars, %d cars: %.3f ms per lookup\n", model.carCount(), Ms(t) / 100);
    }
    {
        ManualTicks clock;
        FleetModel model;
        model.setDispatches({QStringLiteral("NUVO"), QStringLiteral("TIRA")}, 2);
        model.setMapCentre(Lat, Lon);
        model.setPickupPoint(Lat, Lon);
        Fill(model, 5000);
        RadarSearch radar(model);
        radar.setRadarWidth(380);
        radar.setZoomRange(10, 18);
        double worst = 0;
        int sweeps = 0;
        QElapsedTimer total;
        total.start();
        QElapsedTimer t;
        t.start();
        (void)radar.start(16);
        worst = Ms(t);
        // Each poll follows an advance of one RadarSearch::SweepMs; sweeps counts the polls until
        // the search stops running.
        while (radar.isRunning()) {
            clock.advance(RadarSearch::SweepMs);
            t.restart();
            radar.poll();
            worst = std::max(worst, Ms(t));
            ++sweeps;
        }
        std::printf("radar search, %d cars: %d sweep ends, worst sweep count %.2f ms, whole search %.2f ms, "
                    "%d cars found at zoom %d\n",
                    model.carCount(), sweeps, worst, Ms(total), model.visibleCount(), radar.zoom());
    }
    return 0;
}
