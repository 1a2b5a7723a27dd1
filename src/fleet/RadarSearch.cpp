/*
 * Runs a timed radar search that widens the map zoom one level at a time until enough free cars
 * fall inside the radar circle. Each sweep turns the zoom and picture width into a ground radius
 * and writes it to the fleet model. The model scans and shows the cars inside that radius. When
 * poll() sees SweepMs pass, endSweep() zooms out, sweeps again or ends, following the flags
 * count() left behind.
 */
#include "fleet/RadarSearch.h"

#include "core/Ticks.h"
#include "fleet/FleetModel.h"
#include "fleet/FleetRules.h"

#include <algorithm>
#include <cmath>

namespace taxi::fleet {

namespace {

constexpr double DegreesPerMetre = 1.27271801659624e-5; // of longitude

} // namespace

RadarSearch::RadarSearch(FleetModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
}

// Raising the maximum to at least the minimum keeps std::clamp in setZoom valid, since its lower
// bound must not exceed its upper bound.
void RadarSearch::setZoomRange(int minZoom, int maxZoom)
{
    m_minZoom = minZoom;
    m_maxZoom = std::max(minZoom, maxZoom);
}

double RadarSearch::StepRadius(int zoom, int radarWidth)
{
    // Longitude is linear in the map's pixels: a 256-pixel world at zoom 0.
    const double degreesPerPixel = 360.0 / (256.0 * std::ldexp(1.0, zoom));
    // Half the picture width is the circle's radius in pixels. For example, zoom 18 and width 380
    // give 190 × 360/(256 × 2^18) ≈ 0.00102 degrees, about 80 m; zoom 14 gives sixteen times that,
    // about 1281 m.
    return (radarWidth / 2.0) * degreesPerPixel / DegreesPerMetre;
}

QString RadarSearch::RadiusText(double metres)
{
    if (metres >= 1000.0) {
        // For example, 1281 m is 2.56 half-kilometres, which rounds to 3 and gives "1.5". 2000 m
        // gives "2.0", which is chopped to "2 km".
        const double km = std::nearbyint(metres / 500.0) * 500.0 / 1000.0;
        QString text = QString::number(km, 'f', 1);
        if (text.endsWith(QLatin1String(".0")))
            text.chop(2);
        return text + QStringLiteral(" km");
    }
    // For example, 80 m rounds to "100 m", and 960 m gives "1000 m" because the km branch only
    // starts at 1000.
    return QString::number(qint64(std::nearbyint(metres / 100.0) * 100.0)) + QStringLiteral(" m");
}

qint64 RadarSearch::sweepElapsed() const
{
    // The clamp keeps the angle in range when poll() runs late or the clock steps back.
    return m_running ? std::clamp(Tick() - m_sweepStart, qint64(0), SweepMs) : 0;
}

void RadarSearch::setZoom(int zoom)
{
    // The signal is emitted even when the clamped zoom is unchanged.
    m_zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    Q_EMIT zoomRequested(m_zoom);
}

bool RadarSearch::start(int mapZoom)
{
    if (m_running || m_model.hasSelection() || m_model.appMode() >= 3)
        return false;
    // Without a result the search starts close in; the first sweep runs at that zoom.
    setZoom(m_model.radarRadius() < 0 ? FirstZoom : mapZoom);
    m_model.setRadarRadius(0);
    if (m_model.appMode() == 2 && m_model.pickupLat() != NoCoordinate && m_model.pickupLon() != NoCoordinate)
        Q_EMIT panRequested(m_model.pickupLat(), m_model.pickupLon());
    m_stepRadius = 0;
    m_model.showCars(false, false);
    m_sweeps = 0;
    m_zoomOuts = 1;
    m_zoomOutPending = true;
    m_running = true;
    Q_EMIT runningChanged(true);
    // This first count only shows the cars inside the first circle; no decision is taken until
    // that sweep ends.
    beginSweep();
    (void)count(m_stepRadius, false);
    return true;
}

void RadarSearch::beginSweep()
{
    m_sweepStart = Tick();
    m_stepRadius = StepRadius(m_zoom, m_radarWidth);
    m_model.setRadarRadius(m_stepRadius);
    Q_EMIT sweepStarted(RadiusText(m_stepRadius));
}

int RadarSearch::count(double radius, bool decide)
{
    const int shown = m_model.radarScan(radius);
    if (!decide)
        return shown;
    if (shown == 0) {
        m_zoomOutPending = true;
    } else if (m_zoom < ClusterZoomLimit || shown > EnoughCars) {
        m_zoomOutPending = false;
        m_sweeps = 100; // ends at the next sweep end
    } else {
        m_zoomOutPending = true;
    }
    return shown;
}

void RadarSearch::poll()
{
    if (m_running && Tick() - m_sweepStart >= SweepMs)
        endSweep();
}

void RadarSearch::endSweep()
{
    if (!m_model.settingRadar()) {
        endSearch();
        return;
    }
    // The count grows across sweeps that have no zoom-out. The value 100 set by count() passes
    // SweepLimit at once.
    if (++m_sweeps >= SweepLimit) {
        endSearch();
        return;
    }
    // A zoom-out resets the sweep count. Since m_zoomOuts starts at 1, the eighth zoom-out still
    // requests its zoom but ends the search before sweeping there.
    if (m_zoomOutPending) {
        m_zoomOutPending = false;
        setZoom(m_zoom - 1);
        ++m_zoomOuts;
        m_sweeps = 0;
        if (m_zoomOuts >= ZoomOutLimit) {
            endSearch();
            return;
        }
    }
    beginSweep();
    (void)count(m_stepRadius - CountMargin, true);
}

void RadarSearch::endSearch()
{
    // Neither endSearch() nor stop() clears the step radius or the model's radar radius, so the
    // last circle stays as the result.
    m_sweeps = 0;
    m_zoomOuts = 1;
    m_zoomOutPending = false;
    m_running = false;
    Q_EMIT runningChanged(false);
    Q_EMIT finished(m_model.visibleCount());
}

void RadarSearch::stop()
{
    if (!m_running)
        return;
    m_sweeps = 8;
    m_zoomOuts = 1;
    m_zoomOutPending = false;
    m_running = false;
    Q_EMIT runningChanged(false);
    Q_EMIT stopped();
}

void RadarSearch::tap()
{
    // stop() resets this count's decision flags right after; what lasts is the model's scan at the
    // full radius.
    if (m_stepRadius > 0)
        (void)count(m_stepRadius, true);
    stop();
}

void RadarSearch::leaveResult()
{
    stop();
    m_stepRadius = 0;
    // -1 marks that there is no result, so the next start() begins at FirstZoom.
    m_model.setRadarRadius(-1);
}

} // namespace taxi::fleet
