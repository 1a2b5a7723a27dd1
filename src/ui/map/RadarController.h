#pragma once

#include "mapview/Contrast.h"

#include <QFont>
#include <QObject>
#include <QRect>

class QPainter;
class QTimer;

namespace taxi {

class ClientServices;
class MapController;
class MapScreen;
class RadarOverlay;

// The radar on the map screen and the nearest free car's arrival time in the tips box. The
// search itself is fleet::RadarSearch; this drives it on a timer, shows its overlay, applies its
// zoom and pan to the map, and runs the tool bar's centre button and the left button's radar
// branches. The arrival time is refreshed when the map rests while browsing and when a search
// ends (never while the map is dragged), unless the radar setting is off.
class RadarController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadarController)

public:
    RadarController(ClientServices &services, MapScreen &screen, MapController &map, QObject *parent = nullptr);

    [[nodiscard]] RadarOverlay &overlay() { return *m_overlay; }
    // A search runs or, while browsing, its result is shown (the left button reads "back").
    [[nodiscard]] bool radarShown() const;

    // The tool bar's centre button on the map screen.
    void centreButton();
    // The left button while browsing: stops a search and leaves its result; returns whether it
    // did something (else the button opens the menu).
    bool leaveRadar();
    // Returning to browsing (the left button while preparing an order): no result any more.
    void forgetResult();
    // The radius under the pickup marker, drawn after the map.
    void paintRadius(QPainter &painter);
    // The radius label: its font from the map's (the passenger's) font, its box under the
    // pickup point `at`, and its colours.
    [[nodiscard]] static QFont RadiusLabelFont(const QFont &base);
    [[nodiscard]] static QRect RadiusLabelBox(const QFont &font, const QString &text, QPoint at);
    [[nodiscard]] static map::TextColours RadiusLabelColours(const QFont &font);
    // Draws the label `text` under `at` in the font made from `base`; returns its box.
    static QRect DrawRadiusLabel(QPainter &painter, const QFont &base, const QString &text, QPoint at);
    void layOut();

Q_SIGNALS:
    void agreementNeeded();
    void menuCloseRequested();
    // The tool bar shows the radar differently (left button image).
    void radarStateChanged();

private:
    void onRunning(bool running);
    void onEnded(bool stoppedByPassenger);
    void refreshEta();
    void showEta();
    [[nodiscard]] int language() const;

    ClientServices &m_services;
    MapScreen &m_screen;
    MapController &m_map;
    RadarOverlay *m_overlay = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace taxi
