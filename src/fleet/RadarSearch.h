#pragma once

#include <QObject>
#include <QString>

namespace taxi::fleet {

class FleetModel;

// The radar search for free cars near the passenger, apart from any widget. A search starts
// close in (zoom 18 without an earlier result) and sweeps every 3 s on the injected tick clock
// (core/Ticks.h); after each sweep it zooms the map out one level until enough free cars lie
// inside the radar's circle, then leaves the fleet showing only the free (and selected) cars
// inside the final radius, which it hands to the fleet model as the radar radius.
//
// The radar asks the map to zoom and pan through signals and keeps the zoom it asked for; the
// owner drives it by calling poll() (a timer in the window, by hand in tests).
class RadarSearch : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadarSearch)

public:
    static constexpr qint64 SweepMs = 3000;
    static constexpr int FirstZoom = 18;
    // The search ends when this many zoom-outs are counted (eight zoom-outs from the start).
    static constexpr int ZoomOutLimit = 9;
    // Sweep counts of this or more end the search at the next sweep end.
    static constexpr int SweepLimit = 5;
    // Found cars that end the search at zoom ClusterZoomLimit or closer.
    static constexpr int EnoughCars = 4;
    // Metres the circle is narrowed by when cars are counted after a zoom-out.
    static constexpr double CountMargin = 30.0;

    // The model must outlive the radar; the radar writes its radar radius.
    explicit RadarSearch(FleetModel &model, QObject *parent = nullptr);

    // ---- inputs ----
    // The side of the radar picture in pixels (its circle's diameter).
    void setRadarWidth(int pixels) { m_radarWidth = pixels; }
    void setZoomRange(int minZoom, int maxZoom);

    // ---- intents ----
    // Starts a search from the map's current zoom (the centre button with the radar setting on).
    // Refused (false) while cars are selected, an order is under way or a search runs.
    bool start(int mapZoom);
    // Stops a running search at once, keeping the radius found so far (centre or left button).
    void stop();
    // A tap on the radar: counts the cars inside the current circle, then stops.
    void tap();
    // Forgets the result: every car is shown again by the caller (the left button).
    void leaveResult();
    // Ends the current sweep when 3 s have passed since it started; call it often.
    void poll();

    // ---- state ----
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] int zoom() const { return m_zoom; }
    [[nodiscard]] double stepRadius() const { return m_stepRadius; }
    [[nodiscard]] int sweepCount() const { return m_sweeps; }
    [[nodiscard]] int zoomOuts() const { return m_zoomOuts; }
    [[nodiscard]] bool zoomOutPending() const { return m_zoomOutPending; }
    // Milliseconds the current sweep has run, 0..SweepMs (the picture's angle); 0 when idle.
    [[nodiscard]] qint64 sweepElapsed() const;

    // Ground radius in metres of a radar `radarWidth` pixels wide on a map at `zoom`
    // (78,572 m per degree of longitude).
    [[nodiscard]] static double StepRadius(int zoom, int radarWidth);
    // The radius as shown: from 1000 m rounded to 500 m in km ("1.5 km"), below rounded to 100 m
    // ("400 m"); halves go to even.
    [[nodiscard]] static QString RadiusText(double metres);

Q_SIGNALS:
    // The map should show this zoom level (the radar already counts with it).
    void zoomRequested(int zoom);
    // The map should centre on the pickup point (a search started while preparing an order).
    void panRequested(double lat, double lon);
    // A sweep started at the current zoom; `radiusText` is the circle's radius as shown.
    void sweepStarted(const QString &radiusText);
    // The search ended: by itself (`found` is the number of cars shown), or stopped.
    void finished(int found);
    void stopped();
    void runningChanged(bool running);

private:
    void endSweep();
    void endSearch();
    // CautaMasiniRadar with the decision: how many cars show inside `radius`.
    int count(double radius, bool decide);
    void beginSweep();
    void setZoom(int zoom);

    FleetModel &m_model;
    int m_radarWidth = 380;
    int m_minZoom = 1;
    int m_maxZoom = 18;
    int m_zoom = FirstZoom;
    double m_stepRadius = 0;
    int m_sweeps = 0;
    int m_zoomOuts = 1;
    bool m_zoomOutPending = false;
    bool m_running = false;
    qint64 m_sweepStart = 0;
};

} // namespace taxi::fleet
