#include "ui/map/MapController.h"

#include "app/ClientServices.h"
#include "core/AppConstants.h"
#include "core/FixedFormats.h"
#include "core/LocationTexts.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"
#include "core/Ticks.h"
#include "fleet/FleetModel.h"
#include "fleet/FleetRules.h"
#include "fleet/MapProviders.h"
#include "ui/frame/Accessibility.h"
#include "ui/frame/Dialogs.h"
#include "ui/map/AddressMarkers.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapSetup.h"
#include "ui/map/MapWidget.h"
#include "ui/screens/map/CarCallout.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace taxi {

namespace {

QTimer *oneShot(QObject *parent, int interval)
{
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    return timer;
}

} // namespace

MapController::MapController(ClientServices &services, MapScreen &screen, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
{
    DispatchSession &session = services.session();
    map::MapWidget *mapWidget = screen.mapWidget();
    mapWidget->Tiles().SetCacheRoot(services.paths().mapsDir);
    // The tile servers get the same agent as the other public services, with the deployment's contact.
    mapWidget->Tiles().SetUserAgent(services.config().serviceUserAgent().toUtf8());
    mapWidget->Tiles().SetCacheOnly(true); // until the probe finds the internet
    mapWidget->SetZoomRange(app::MinZoom, app::MaxZoom);
    // The stored zoom, then the start zoom, centred where the map opens.
    const location::StartView &start = services.startView();
    mapWidget->SetZoom(start.zoom);
    mapWidget->SetZoom(app::StartZoom);
    mapWidget->SetCenter(start.lat, start.lon);

    m_displayButtonsTimer = oneShot(this, 100);
    connect(m_displayButtonsTimer, &QTimer::timeout, this, &MapController::TMDispalyButtons);

    // Dragging the map moves the pickup point under the crosshair.
    m_tintaTimer = oneShot(this, 2000);
    connect(m_tintaTimer, &QTimer::timeout, this, &MapController::TMTinta);
    connect(mapWidget, &map::MapWidget::MapMouseDown, this, [this, mapWidget] {
        const map::GeoPoint centre = mapWidget->Center();
        m_dragStartWorld = mapWidget->LatLonToWorld(centre.lat, centre.lon);
    });
    connect(mapWidget, &map::MapWidget::MapDrag, this, [this, mapWidget] {
        if (m_dragging) {
            m_tintaTimer->start();
            return;
        }
        const map::GeoPoint centre = mapWidget->Center();
        if (fleet::CalculDraging(m_dragStartWorld, mapWidget->LatLonToWorld(centre.lat, centre.lon)))
            StartDrag();
    });
    connect(mapWidget, &map::MapWidget::MapDragEnd, this, [this] {
        if (m_dragging)
            StopDrag();
    });
    connect(mapWidget, &map::MapWidget::MapMouseUp, this, [this] {
        if (m_dragging)
            StopDrag();
    });
    connect(mapWidget, &map::MapWidget::MapKeyDown, this, &MapController::onKey);
    // Zooming while browsing keeps the pickup point in the centre.
    connect(mapWidget, &map::MapWidget::ZoomChanged, this, [this, mapWidget] {
        if (!online() || !browsing())
            return;
        m_screen.setCrosshairImage(QStringLiteral("Client"));
        const location::PickupPoint &pickup = m_services.pickup();
        if (pickup.isValid())
            mapWidget->SetCenter(pickup.lat(), pickup.lon());
    });
    // Zoom buttons: the agreement first; then, while the internet is there, one level around
    // the centre.
    connect(&m_screen, &MapScreen::zoomRequested, this, [this, mapWidget](int delta) {
        if (!m_services.agreement()) {
            Q_EMIT agreementNeeded();
            return;
        }
        if (!online())
            return;
        Q_EMIT menuCloseRequested();
        mapWidget->SetZoom(mapWidget->Zoom() + delta);
    });
    // A tap on a point of the address look-up makes it the pickup point.
    connect(mapWidget, &map::MapWidget::PointClick, this, [this, mapWidget] {
        mapWidget->ClearLines();
        if (mapWidget->Points().empty())
            return;
        const map::GeoPoint point = mapWidget->Points().front().position;
        mapWidget->SetCenter(point.lat, point.lon);
        m_services.pickup().moveTo(point.lat, point.lon);
        m_fleet->ShowClient(point.lat, point.lon); // the pickup marker
        if (mapWidget->Zoom() < app::StartZoom)
            mapWidget->SetZoom(app::StartZoom);
        mapWidget->ClearPoints();
    });
    connect(mapWidget, &map::MapWidget::MapLongClick, this, &MapController::filterRequested);
    connect(mapWidget, &map::MapWidget::MapRightClick, this, &MapController::filterRequested);
    connect(mapWidget, &map::MapWidget::MapKeyUp, this, [this](int key) {
        if (key == Qt::Key_Space)
            Q_EMIT filterRequested();
        // Enter on the map presses the multi-function button ("I fixed my location", order, …).
        QPushButton *order = m_screen.orderButton();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && order->isVisible() && order->isEnabled())
            order->click();
    });
    // The map's description is the pickup address a screen reader reads with it.
    connect(&services.pickup(), &location::PickupPoint::addressChanged, this,
            [this] { access::SetLiveText(m_screen.mapWidget(), m_services.pickup().addressText()); });
    // A tap on the map closes the menu and the callouts.
    connect(mapWidget, &map::MapWidget::MapClick, this, [this, mapWidget] {
        if (m_services.orders().appMode() != 3)
            mapWidget->ClearLines();
        mapWidget->ClearPoints();
        Q_EMIT menuCloseRequested();
        m_callout->close();
    });

    // The cars of every dispatch on the map, with the pickup and assigned-car markers.
    fleet::FleetModel &model = services.fleet();
    m_fleet = new fleet::FleetLayer(mapWidget, &model, this);
    connect(&model, &fleet::FleetModel::countsChanged, this,
            [this, &model] { Q_EMIT carCountChanged(model.visibleCount()); });
    connect(&session, &DispatchSession::connectionsSuspended, this, [this] {
        m_fleet->SetMarkerVisible(false, false);
        Q_EMIT carCountChanged(0);
    });
    // The layer shows the pickup point's text when its marker is tapped.
    connect(&services.pickup(), &location::PickupPoint::infoTextChanged, m_fleet,
            [this](const QString &text) { m_fleet->context().InfoText = text; });
    if (services.pickup().isValid())
        model.setPickupPoint(services.pickup().lat(), services.pickup().lon());

    // Taps on markers: a car opens its callout, the pickup marker shows the free cars nearby.
    m_callout = new CarCalloutPanel(&m_screen);
    connect(mapWidget, &map::MapWidget::MarkerClick, this, [this](int id) {
        const fleet::FleetLayer::MarkerTap tap = m_fleet->mapShapeClick(
            id, {m_services.session().ExistaComandaActiva(), m_services.orders().status().carId});
        if (tap.kind == fleet::FleetLayer::MarkerTap::OpenCallout) {
            m_callout->fill(tap.callout);
            ArataCarInfo();
        } else if (tap.kind == fleet::FleetLayer::MarkerTap::Info) {
            ArataInfo(tap.info);
        } else if (tap.kind == fleet::FleetLayer::MarkerTap::Address && browsing()) {
            // A saved address tapped on the map becomes the pickup address.
            if (const int address = m_addressMarkers->idOfMarker(id); address > 0)
                m_services.location().showSavedAddress(address);
        }
    });
    // The location circle: the device position with its accuracy, while browsing.
    mapWidget->SetAfterPaint([this, mapWidget](QPainter &painter) {
        const location::DeviceLocation &device = m_services.device();
        fleet::DrawLocationCircle(painter, *mapWidget, device.lat(), device.lon(), device.accuracy(),
                                  m_services.orders().appMode());
        if (m_overlayPainter)
            m_overlayPainter(painter);
    });

    // The internet verdict: tiles from the network or the cache only, and a word for the passenger.
    connect(&session, &DispatchSession::internetVerdict, this, [this, mapWidget](bool isOnline) {
        mapWidget->Tiles().SetCacheOnly(!isOnline);
        if (!isOnline)
            ArataInfo(GetTranslate(m_services.language(), texts::NoInternet));
    });
    connect(&session, &DispatchSession::internetRestored, this, [this] { ArataInfo(QString()); });

    // The provider follows the dispatch's map control and the passenger's choice.
    connect(&services.mapProvider(), &fleet::MapProviderState::providerChanged, this, &MapController::SchimbaMap);
    connect(&services, &ClientServices::settingsChanged, this, &MapController::applySettings);
    connectLocation();
}

void MapController::pushMapView()
{
    const map::MapWidget *mapWidget = m_screen.mapWidget();
    const map::GeoPoint centre = mapWidget->Center();
    m_services.location().setMapView(centre.lat, centre.lon, mapWidget->Zoom());
}

bool MapController::eventFilter(QObject *watched, QEvent *event)
{
    // A drag ends when the pointer leaves the map.
    // Only the map widget itself is asked here: while the window closes, the screen around it
    // may already be half destroyed when the widget's last Leave arrives.
    if (event->type() == QEvent::Leave && watched == m_filteredMap && m_dragging)
        StopDrag();
    return QObject::eventFilter(watched, event);
}

void MapController::connectLocation()
{
    map::MapWidget *mapWidget = m_screen.mapWidget();
    location::LocationService &location = m_services.location();
    mapWidget->installEventFilter(this);
    m_filteredMap = mapWidget;
    // The filter goes before the screen does (its destruction starts with this signal).
    connect(&m_screen, &MapScreen::closing, this, [this] {
        if (m_filteredMap)
            m_filteredMap->removeEventFilter(this);
        m_filteredMap = nullptr;
    });
    pushMapView();
    connect(mapWidget, &map::MapWidget::BoundsChanged, this, [this] {
        m_lastMapMoveTick = Tick();
        pushMapView();
    });
    // The locate-me button: the agreement first; during an order its other role is the order's.
    connect(&m_screen, &MapScreen::locateRequested, this, [this] {
        if (!m_services.agreement()) {
            Q_EMIT agreementNeeded();
            return;
        }
        Q_EMIT menuCloseRequested();
        if (m_services.orders().appMode() == 3) {
            showOrderOnMap();
            return;
        }
        m_services.location().locateMe();
    });
    connect(&location, &location::LocationService::centreRequested, this,
            [this, mapWidget](double lat, double lon, int zoom) {
                if (zoom >= 0)
                    mapWidget->SetZoom(zoom);
                mapWidget->SetCenter(lat, lon);
                pushMapView();
            });
    connect(&location, &location::LocationService::crosshairRequested, &m_screen, &MapScreen::setCrosshairImage);
    connect(&location, &location::LocationService::infoRequested, this, &MapController::ArataInfo);
    // Location refused: the passenger is asked whether to turn it on in the desktop's settings;
    // where no settings program can be opened, the warning stays in the information box.
    connect(&location, &location::LocationService::accessWarning, this, [this] {
        const QString text = GetTranslate(m_services.language(), texts::LocationDisabled);
        AskYesNo(m_screen.window(), text, [this, text] {
            if (!m_openLocationSettings || !m_openLocationSettings())
                ArataInfo(text);
        });
    });
    connect(&location, &location::LocationService::lookupMarksCleared, this, [mapWidget] {
        mapWidget->ClearPoints();
        mapWidget->ClearLines();
    });
    // One hidden marker per saved address; the one taken as the pickup address shows.
    m_addressMarkers = new AddressMarkers(m_services.savedAddresses(), *mapWidget, this);
    connect(&location, &location::LocationService::savedAddressMarkerShown, m_addressMarkers, &AddressMarkers::show);
    connect(&location, &location::LocationService::savedAddressMarkersHidden, m_addressMarkers,
            &AddressMarkers::hideAll);

    // The address found: the information bar, and with the location setting the matched point
    // and a line to it.
    location::AddressLookup &lookup = m_services.addressLookup();
    connect(
        &lookup, &location::AddressLookup::addressFound, this, [this, mapWidget](double matchedLat, double matchedLon) {
            // During an order the box is the order's: a late address answer does not cover it.
            if (m_services.orders().appMode() <= 2)
                ArataInfo(m_services.pickup().infoText());
            const location::PickupPoint &pickup = m_services.pickup();
            if (!m_services.settings().location || !IsValidPosition(matchedLat, matchedLon)) {
                mapWidget->ClearPoints();
                mapWidget->ClearLines();
                return;
            }
            mapWidget->ClearPoints();
            mapWidget->AddPoint(matchedLat, matchedLon, QColor(0, 0, 255, 51));
            mapWidget->ClearLines();
            mapWidget->AddLine({{pickup.lat(), pickup.lon()}, {matchedLat, matchedLon}}, QColor(255, 0, 0), 2, 0.75);
        });
    // The chain ended without an address (no answer, garbage, the services down): said so, and
    // the passenger types the address on the order screen.
    connect(&lookup, &location::AddressLookup::addressNotFound, this, [this] {
        if (m_services.orders().appMode() <= 2)
            ArataInfo(GetTranslate(m_services.language(), texts::AddressNotFound));
    });

    // The route line and its summary.
    location::RouteService &routes = m_services.routes();
    connect(&routes, &location::RouteService::routeChanged, this, [this, mapWidget] {
        mapWidget->ClearLines();
        QVector<map::GeoPoint> line;
        for (const location::LatLon &p : m_services.routes().points())
            line.append({p.lat, p.lon});
        if (line.size() >= 2)
            mapWidget->AddLine(line, QColor(0, 0, 255), 4, 0.6);
    });
    // The callout's route button: from the car to the pickup point (during an order the route
    // follows the assigned car instead).
    connect(m_callout, &CarCalloutPanel::routeRequested, this, [this](const QString &data) {
        if (data.isEmpty())
            return;
        if (m_services.orders().appMode() > 2) {
            // The assigned car's position is asked for; its answer brings the route.
            m_services.orders().askCarPosition();
            m_callout->close();
            return;
        }
        const location::LatLon car{FloatOrDefault(TagField(2, data), NoCoordinate),
                                   FloatOrDefault(TagField(3, data), NoCoordinate)};
        const location::PickupPoint &pickup = m_services.pickup();
        m_services.routes().showRoute(car, {pickup.lat(), pickup.lon()});
        m_callout->close();
    });
    connect(&routes, &location::RouteService::routeFound, this, [this](qint64, qint64, const QString &summary) {
        if (m_services.orders().appMode() <= 2)
            ArataTips(summary, TipsStyle::Black);
    });
}

MapController::~MapController() = default;

void MapController::setAnimationTimes(const AnimationTimes &times)
{
    m_screen.setAnimationTimes(times);
    m_callout->setAnimationTimes(times);
}

void MapController::showOrderOnMap()
{
    // During an order the locate-me button shows the order: the assigned car's callout while a
    // car comes, else the car (after the pickup) or the pickup point in the middle of the map.
    const orders::OrderMachine &order = m_services.orders();
    if (order.carComing()) {
        const fleet::FleetLayer::MarkerTap tap =
            m_fleet->mapShapeClick(m_fleet->CarMarker(), {m_services.session().ExistaComandaActiva(), order.carId()});
        if (tap.kind == fleet::FleetLayer::MarkerTap::OpenCallout) {
            m_callout->fill(tap.callout);
            if (!m_callout->isOpen())
                ArataCarInfo();
            return;
        }
    }
    map::MapWidget *mapWidget = m_screen.mapWidget();
    if (IsValidPosition(order.taxiLat(), order.taxiLon()) && !order.carId().isEmpty())
        mapWidget->SetCenter(order.taxiLat(), order.taxiLon());
    else if (IsValidPosition(order.orderLat(), order.orderLon()))
        mapWidget->SetCenter(order.orderLat(), order.orderLon());
}

bool MapController::browsing() const
{
    return m_services.session().ExistaComandaActiva() == 0 && m_services.orders().appMode() < 2;
}

bool MapController::online() const
{
    return m_services.session().state().InternetOk;
}

void MapController::onKey(int key, const QString &text)
{
    // Keys move the map by 100 pixels or zoom; the pickup point follows the centre.
    if (!online())
        return;
    const fleet::MapKeyAction action = fleet::KeyAction(key, text);
    if (action.IsNone())
        return;
    map::MapWidget *mapWidget = m_screen.mapWidget();
    if (action.zoomDelta != 0) {
        mapWidget->SetZoom(mapWidget->Zoom() + action.zoomDelta);
        return;
    }
    mapWidget->SetTopLeftWorld(mapWidget->TopLeftWorld() + action.move);
    pushMapView();
    if (browsing())
        m_services.location().keyboardMoved();
}

void MapController::applySettings()
{
    const AppSettings &settings = m_services.settings();
    m_screen.mapWidget()->SetClustering(settings.clusters);
    m_fleet->SetLanguage(settings.language);
    m_fleet->UpdateClustering();
}

void MapController::SchimbaMap()
{
    const fleet::MapChoice choice =
        fleet::SchimbaMap(*m_screen.mapWidget(), m_services.mapProvider(), m_services.config().services, online(),
                          m_services.settings().clusters);
    Q_EMIT providerApplied(choice.info.choiceIndex, choice.rowVisible);
}

void MapController::ArataInfo(const QString &sxText)
{
    m_screen.ArataInfo(sxText, m_services.orders().appMode() <= 2);
}

void MapController::ArataTips(const QString &sxText, TipsStyle sxTip)
{
    m_screen.ArataTips(sxText, sxTip);
}

void MapController::ShowButtonsLayer(bool sxVal)
{
    m_screen.ShowButtonsLayer(sxVal);
    if (!sxVal)
        m_callout->close(); // hiding the block hides the car callout too
}

void MapController::ArataCarInfo()
{
    m_callout->toggle();
}

void MapController::TMDispalyButtons()
{
    m_displayButtonsTimer->stop();
    location::PickupPoint &pickup = m_services.pickup();
    if (m_services.orders().appMode() == 1)
        pickup.setInfoText(QString());
    ShowButtonsLayer(true);
    const fleet::FleetModel &model = m_services.fleet();
    if (model.reportedCars() > 0) {
        const QString ready = fleet::ReadyCarsText(model.readyCount(), m_services.language());
        ArataInfo(pickup.infoText().isEmpty() ? ready : pickup.infoText() + QStringLiteral("\r\n") + ready);
    }
}

void MapController::StartDrag()
{
    m_dragging = true;
    m_displayButtonsTimer->stop();
    m_tintaTimer->start();
    ShowButtonsLayer(false);
    m_services.location().dragStarted();
    if (m_services.orders().appMode() == 2)
        return;
    Q_EMIT menuCloseRequested();
    m_screen.setCrosshairImage(QStringLiteral("Clepsidra"));
}

void MapController::StopDrag()
{
    map::MapWidget *mapWidget = m_screen.mapWidget();
    const map::GeoPoint centre = mapWidget->Center();
    m_dragStartWorld = mapWidget->LatLonToWorld(centre.lat, centre.lon);
    m_tintaTimer->stop();
    m_dragging = false;
    m_displayButtonsTimer->start();
    pushMapView();
    if (browsing()) {
        // The pickup point follows the crosshair; its address is looked up once the map rests.
        m_services.location().mapRested();
    } else {
        m_services.addressLookup().setDragging(false);
    }
}

void MapController::setPickupPoint(const map::GeoPoint &point)
{
    m_services.pickup().moveTo(point.lat, point.lon);
}

void MapController::TMTinta()
{
    m_tintaTimer->stop();
    if (m_dragging)
        m_displayButtonsTimer->start();
    if (!m_services.pickup().infoText().isEmpty())
        ArataInfo(m_services.pickup().infoText());
    if (m_services.orders().appMode() != 2)
        m_screen.setCrosshairImage(QStringLiteral("Client"));
}

} // namespace taxi
