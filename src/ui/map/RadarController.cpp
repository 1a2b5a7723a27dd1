/*
 * Connects fleet::RadarSearch, the nearest-car estimate and the pickup point to the map screen.
 * The constructor routes the search's zoom and pan requests to the map, its start text to the info
 * line and its running, finished and stopped signals to onRunning and onEnded. A 40 ms timer polls
 * the search and repaints the overlay while it runs. centreButton starts or stops a search,
 * refreshEta decides whether an arrival time may be requested and showEta whether it may appear in
 * the tips. The radius label's font, box and colours come from static helpers that depend only on
 * their arguments.
 */
#include "ui/map/RadarController.h"

#include "app/ClientServices.h"
#include "core/FilterTexts.h"
#include "core/Texts.h"
#include "fleet/FleetRules.h"
#include "mapview/FontScale.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapController.h"
#include "ui/map/MapWidget.h"
#include "ui/map/RadarOverlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace taxi {

RadarController::RadarController(ClientServices &services, MapScreen &screen, MapController &map, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_map(map)
{
    fleet::RadarSearch &radar = services.radar();
    map::MapWidget *mapWidget = screen.mapWidget();
    // The search is given the map's zoom limits as they stand when the controller is built.
    radar.setZoomRange(mapWidget->MinZoom(), mapWidget->MaxZoom());

    // The overlay is a child of the screen and stays hidden until a search runs; layOut sizes and
    // centres it.
    m_overlay = new RadarOverlay(&screen);
    // The lambda holds the radar by reference, so the services object must outlive the overlay.
    m_overlay->setSweepSource([&radar] { return radar.sweepElapsed(); });
    connect(m_overlay, &RadarOverlay::tapped, &radar, &fleet::RadarSearch::tap);

    // The sweep's end is looked for often; the picture turns with it.
    m_timer = new QTimer(this);
    // 40 ms gives about 25 polls and overlay repaints per second while the timer runs.
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this, &radar] {
        radar.poll();
        if (m_overlay->isVisible())
            m_overlay->update();
    });

    connect(&radar, &fleet::RadarSearch::zoomRequested, mapWidget, &map::MapWidget::SetZoom);
    connect(&radar, &fleet::RadarSearch::panRequested, mapWidget, &map::MapWidget::SetCenter);
    // The radius text from the search is appended directly after the translated search caption.
    connect(&radar, &fleet::RadarSearch::sweepStarted, this,
            [this](const QString &radius) { m_map.ArataInfo(GetTranslate(language(), texts::RadarSearch) + radius); });
    connect(&radar, &fleet::RadarSearch::runningChanged, this, &RadarController::onRunning);
    connect(&radar, &fleet::RadarSearch::finished, this, [this] { onEnded(false); });
    connect(&radar, &fleet::RadarSearch::stopped, this, [this] { onEnded(true); });

    // The arrival time: when the map rests (the pickup point follows it) and when lists come.
    fleet::NearestCarEta &eta = services.nearestCar();
    connect(&eta, &fleet::NearestCarEta::changed, this, &RadarController::showEta);
    connect(&services.pickup(), &location::PickupPoint::moved, this, [this] { refreshEta(); });
    // A new car list only triggers a refresh while there is no valid estimate, so a valid estimate
    // is not requested again on every list.
    connect(&services.fleet(), &fleet::FleetModel::listApplied, this, [this] {
        if (!m_services.nearestCar().result().valid)
            refreshEta();
    });
    // Pressing the map clears the estimate, so a stale time is not shown while the map is dragged.
    connect(mapWidget, &map::MapWidget::MapMouseDown, &eta, &fleet::NearestCarEta::clear);
}

int RadarController::language() const
{
    return m_services.language();
}

bool RadarController::radarShown() const
{
    const fleet::RadarSearch &radar = m_services.radar();
    // While browsing, a radius of 0 already counts as a shown result, even though paintRadius
    // draws a label only for radii above 0.
    return radar.isRunning() || (m_services.orders().appMode() == 1 && m_services.fleet().radarRadius() >= 0);
}

void RadarController::layOut()
{
    const int w = m_screen.width();
    const int h = m_screen.height();
    // Portrait uses the width less 40, and landscape the height less 120, never below 40: 400×800
    // gives 360, 800×400 gives 280, and 60×30 gives 40.
    const int side = std::max(40, h > w ? w - 40 : h - 120);
    m_services.radar().setRadarWidth(side);
    m_overlay->place(side);
}

void RadarController::centreButton()
{
    // Until the agreement is accepted, the button does nothing but ask for it.
    if (!m_services.agreement()) {
        Q_EMIT agreementNeeded();
        return;
    }
    fleet::RadarSearch &radar = m_services.radar();
    if (radar.isRunning()) {
        radar.stop();
        return;
    }
    Q_EMIT menuCloseRequested();
    // The car search is sent before the radar setting is checked, so it goes out whether or not a
    // sweep follows.
    m_services.session().CautaMasini();
    const fleet::FleetModel &model = m_services.fleet();
    if (!model.settingRadar()) {
        m_screen.mapWidget()->ClearLines();
        m_map.ArataTips(fleet::ReadyCarsText(model.readyCount(), language()), TipsStyle::Green);
        return;
    }
    // The width is laid out before start so the search uses the current overlay size, and the old
    // estimate, lines and points are removed beforehand.
    layOut();
    m_services.nearestCar().clear();
    m_screen.mapWidget()->ClearLines();
    m_screen.mapWidget()->ClearPoints();
    (void)radar.start(m_screen.mapWidget()->Zoom());
}

void RadarController::onRunning(bool running)
{
    if (running) {
        m_overlay->show();
        m_overlay->raise();
        // Focus moves to the overlay so Space, Return and Enter reach it and can stop the search.
        m_overlay->setFocus();
        m_timer->start();
        m_map.ShowButtonsLayer(false);
        m_map.ArataTips(QString(), TipsStyle::Unchanged);
    } else {
        m_timer->stop();
        m_overlay->hide();
    }
    // The map receives no mouse events while a search runs; the attribute is cleared again when it
    // stops.
    m_screen.mapWidget()->setAttribute(Qt::WA_TransparentForMouseEvents, running);
    Q_EMIT radarStateChanged();
}

void RadarController::onEnded(bool stoppedByPassenger)
{
    m_map.ShowButtonsLayer(true);
    const QString info = m_services.pickup().infoText();
    // When the passenger stops a search while browsing, the move-map hint is shown instead of the
    // pickup info.
    if (stoppedByPassenger && m_services.orders().appMode() == 1)
        m_map.ArataInfo(GetTranslate(language(), texts::MoveMapHint));
    else
        m_map.ArataInfo(info);
    m_screen.mapWidget()->update();
    refreshEta();
    Q_EMIT radarStateChanged();
}

bool RadarController::leaveRadar()
{
    fleet::RadarSearch &radar = m_services.radar();
    // Whether anything was shown is read before stop(), because stopping changes isRunning.
    const bool shown = radarShown();
    if (radar.isRunning())
        radar.stop();
    if (!shown)
        return false;
    forgetResult();
    m_map.ArataInfo(GetTranslate(language(), texts::MoveMapHint));
    Q_EMIT radarStateChanged();
    return true;
}

void RadarController::forgetResult()
{
    m_services.radar().leaveResult();
    m_services.fleet().showCars(true, false);
    m_screen.mapWidget()->update();
}

void RadarController::refreshEta()
{
    const fleet::FleetModel &model = m_services.fleet();
    fleet::NearestCarEta &eta = m_services.nearestCar();
    const location::PickupPoint &pickup = m_services.pickup();
    // When any of these holds, the old estimate is cleared instead of being left in the tips.
    if (!model.settingRadar() || m_services.radar().isRunning() || model.appMode() >= 3 || model.hasSelection() ||
        !pickup.isValid()) {
        eta.clear();
        return;
    }
    eta.refresh(pickup.lat(), pickup.lon());
    showEta(); // also when the answer is the same as before the tips were hidden
}

void RadarController::showEta()
{
    const fleet::NearestCarEta::Result &result = m_services.nearestCar().result();
    if (!result.valid) {
        return;
    }
    // In appMode 2, radarShown() can only be true because a search is running, since its result
    // branch needs appMode 1.
    if (m_services.orders().appMode() != 1 && !(m_services.orders().appMode() == 2 && radarShown()))
        return;
    m_map.ArataTips(fleet::NearestCarEta::Text(result, language()), TipsStyle::Black);
}

QFont RadarController::RadiusLabelFont(const QFont &base)
{
    QFont font = map::DesignPointFont(base, 14);
    font.setBold(true);
    return font;
}

QRect RadarController::RadiusLabelBox(const QFont &font, const QString &text, QPoint at)
{
    const QFontMetrics metrics(font);
    // 2 px of padding on each side, with the top 2 px below the point: a 60-px text at (100, 200)
    // gives x 68, y 202, width 64.
    const int w = metrics.horizontalAdvance(text) + 4;
    return {at.x() - w / 2, at.y() + 2, w, metrics.height()};
}

map::TextColours RadarController::RadiusLabelColours(const QFont &font)
{
    // White on pure red gives 4.0:1, enough for the label as large text (14 pt bold and up);
    // a passenger font that makes it smaller darkens the red to #EB0000 (4.6:1).
    static const map::TextColours large = map::ReadableColours(Qt::white, QColor(0xFF, 0, 0), map::LargeTextContrast);
    // Both colour pairs are computed once, on the first call, and reused afterwards.
    static const map::TextColours normal = map::ReadableColours(Qt::white, QColor(0xFF, 0, 0), map::NormalTextContrast);
    // The large-text pair is chosen when the font's required contrast is no higher than the
    // large-text threshold.
    return map::RequiredContrast(font) <= map::LargeTextContrast ? large : normal;
}

void RadarController::paintRadius(QPainter &painter)
{
    const fleet::FleetModel &model = m_services.fleet();
    // The label appears only while preparing an order with the radar setting on, no selection, a
    // positive radius, no running search and a known pickup point.
    if (model.appMode() != 2 || !model.settingRadar() || model.hasSelection() || model.radarRadius() <= 0 ||
        m_services.radar().isRunning() || model.pickupLat() == NoCoordinate)
        return;
    QPoint at = m_screen.mapWidget()->LatLonToScreen(model.pickupLat(), model.pickupLon()).toPoint();
    // Below the pickup point's picture: the crosshair stands over the point while it is fixed.
    if (const QRect crosshair = m_screen.crosshairRect(); crosshair.contains(at))
        at.setY(crosshair.bottom() + 1);
    (void)DrawRadiusLabel(painter, m_screen.mapWidget()->font(), fleet::RadarSearch::RadiusText(model.radarRadius()),
                          at);
}

QRect RadarController::DrawRadiusLabel(QPainter &painter, const QFont &base, const QString &text, QPoint at)
{
    const QFont font = RadiusLabelFont(base);
    const QRect box = RadiusLabelBox(font, text, at);
    const map::TextColours colours = RadiusLabelColours(font);
    // Save and restore leave the caller's font, pen and brush as they were for anything drawn
    // after the label.
    painter.save();
    painter.setFont(font);
    painter.setPen(QPen(colours.text, 1));
    painter.setBrush(colours.plate);
    painter.drawRect(box);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
    return box;
}

} // namespace taxi
