/*
 * Builds every service of the client from one deployment configuration and one set of data paths,
 * then wires them together with signal connections in the constructor. DispatchSession sits at the
 * centre. It feeds car lists to the fleet, order events to the order machine, messages to the
 * messenger and HTTP answers to the address lookup, routes, ETA routes and location service, and
 * all of their HTTP requests go back out through it via httpSend. The order machine's status
 * drives the fleet's, location's and session's view of the app mode. Settings, personal data and
 * the agreement are read from and written to the city data folder and then pushed to the services
 * that use them.
 */
#include "app/ClientServices.h"

#include "fleet/CarLists.h"
#include "net/Device.h"

namespace taxi {

// Members are built in the header's declaration order, not this list's. Every service handed to
// another (session, fleet, pickup, device, saved addresses, lookup) is declared before the service
// that takes it. m_positionSource, declared after m_location, is only handed over in the body. The
// HTTP lambdas capture this and are only safe to call once the object is complete.
ClientServices::ClientServices(DeploymentConfig config, DataPaths paths, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_paths(std::move(paths))
    , m_session(m_config, m_paths)
    , m_orders(m_session)
    , m_history(m_paths.cityFile(QStringLiteral("Istoric.dba")))
    , m_scheduler(m_paths.cityFile(QStringLiteral("Programare.dba")))
    , m_messenger(m_session, m_orders, m_paths.cityFile(QStringLiteral("Mesaje.dba")))
    , m_mapProvider(m_paths.cityDataDir)
    , m_carLists(m_paths.cityDataDir)
    , m_carFilter(m_fleet)
    , m_radar(m_fleet)
    , m_nearestCar(m_fleet)
    , m_saved(m_paths.cityDataDir)
    , m_lookup(m_pickup, [this](HttpKind k, const QString &u, const QString &c) { return httpSend(k, u, c); })
    , m_routes([this](HttpKind k, const QString &u, const QString &c) { return httpSend(k, u, c); })
    , m_etaRoutes([this](HttpKind k, const QString &u, const QString &c) { return httpSend(k, u, c); })
    , m_location(
          {m_paths.cityDataDir, m_config.homeLatitude, m_config.homeLongitude, m_config.services.ipApi, app::CityName},
          m_pickup, m_device, m_saved, m_lookup,
          [this](HttpKind k, const QString &u, const QString &c) { return httpSend(k, u, c); })
    , m_positionSource(m_config.positionSource)
{
    m_fleet.setDispatches(m_config);
    // The fleet asks the car lists for a car's membership by key, such as "NUVO,17".
    m_fleet.setMembershipHook([this](const QString &key) { return m_carLists.membership(key); });
    // The session sends what the other services own.
    connect(&m_orders, &orders::OrderMachine::statusChanged, this,
            [this] { m_session.setOrderStatus(m_orders.status()); });
    // Each change of map identity sends the keys digest and provider code to the session.
    connect(&m_mapProvider, &fleet::MapProviderState::identityChanged, this,
            [this] { m_session.setMapIdentity(m_mapProvider.keysDigest(), m_mapProvider.code()); });
    // The session names the client it wants the position for; the answer is the device's current
    // fix.
    connect(&m_session, &DispatchSession::devicePositionRequested, this,
            [this](int client) { m_session.SendDevicePosition(client, m_device.lat(), m_device.lon()); });

    // The fleet: car lists from the session; what it must know of the order, the pickup point
    // and the settings from their owners; its selection back to the session.
    connect(&m_session, &DispatchSession::carListReceived, &m_fleet, &fleet::FleetModel::applyCarList);
    // statusChanged has several receivers: the session, the fleet, the free-car check and the
    // location service each reread the order's state or mode from m_orders.
    connect(&m_orders, &orders::OrderMachine::statusChanged, this, [this] { m_fleet.setAppMode(m_orders.appMode()); });
    connect(&m_pickup, &location::PickupPoint::moved, &m_fleet, &fleet::FleetModel::setPickupPoint);
    connect(&m_fleet, &fleet::FleetModel::selectionChanged, this,
            [this] { m_session.setCarsSelected(m_fleet.hasSelection()); });

    // The order: inbound order messages go to the order machine, messages to the messenger.
    m_orders.setHistory(&m_history);
    // The order machine checks blocked cars through this object, and so through the car lists.
    m_orders.setBlockedCheck([this](const QString &key) { return isBlockedCar(key); });
    connect(&m_session, &DispatchSession::carAnnounced, &m_orders, &orders::OrderMachine::onCarAnnounced);
    connect(&m_session, &DispatchSession::carStateReceived, &m_orders, &orders::OrderMachine::onCarState);
    connect(&m_session, &DispatchSession::orderStateReceived, &m_orders, &orders::OrderMachine::onOrderState);
    connect(&m_session, &DispatchSession::carPositionReceived, &m_orders, &orders::OrderMachine::onCarPosition);
    connect(&m_session, &DispatchSession::orderRecovery, &m_orders, &orders::OrderMachine::onRecovery);
    connect(&m_session, &DispatchSession::driverMessage, &m_messenger, &orders::Messenger::onDriverMessage);
    connect(&m_session, &DispatchSession::dispatchMessage, &m_messenger, &orders::Messenger::onDispatchMessage);
    // The assigned car on the map, and its route to the pickup point while it is on its way.
    connect(&m_orders, &orders::OrderMachine::carMoved, this, [this](double lat, double lon, bool) {
        m_fleet.setAssignedCar(lat, lon);
        // The route from the car to the order's pickup point is refreshed on each move, and the
        // order state is passed so the route service can decide whether to follow the car.
        m_routes.followCar({lat, lon}, {m_orders.orderLat(), m_orders.orderLon()}, m_orders.status().state);
    });
    connect(&m_orders, &orders::OrderMachine::carHidden, &m_routes, &location::RouteService::clearRoute);
    // A pickup point fixed for an order, or an address found: fresh free-car lists soon.
    connect(&m_orders, &orders::OrderMachine::statusChanged, this, [this, previous = 1]() mutable {
        const int mode = m_orders.appMode();
        if (previous == 1 && mode == 2 && !m_fleet.hasSelection())
            m_session.VerificaTaxi();
        previous = mode;
    });
    connect(&m_lookup, &location::AddressLookup::addressFound, &m_session, &DispatchSession::VerificaTaxi);
    connect(&m_orders, &orders::OrderMachine::orderEnded, &m_routes, &location::RouteService::clearRoute);
    // The car's driving time along its route is the arrival countdown while it is on its way.
    connect(&m_routes, &location::RouteService::routeFound, &m_orders,
            [this](qint64, qint64 seconds, const QString &) { m_orders.followRouteTime(seconds); });
    // Browsing again after an order: the free cars and the address under the crosshair at once,
    // not at the next keep-alive or map move.
    connect(&m_orders, &orders::OrderMachine::orderEnded, this, [this] {
        // On each order's end the free cars are requested and the location service resumes
        // browsing at once.
        m_session.CautaMasini();
        m_location.browsingResumed();
    });

    // Map control from the dispatches goes to the map-provider choice.
    connect(&m_session, &DispatchSession::mapKeysReceived, &m_mapProvider, &fleet::MapProviderState::onServerKeys);
    connect(&m_session, &DispatchSession::defaultMapReceived, &m_mapProvider,
            &fleet::MapProviderState::onServerDefaultMap);

    // Location, addresses and routes: their answers come back through the session's HTTP
    // channel; they follow the order's mode, the internet verdict and the language.
    m_lookup.setServices(m_config.services);
    // The lookup gets dispatch 1 and whether it is the only dispatch configured.
    m_lookup.setDispatch(m_config.dispatch(1), m_config.dispatchCount() == 1);
    m_lookup.setCityName(app::CityName);
    m_lookup.setLastAddressFile(m_paths.cityDataDir + QStringLiteral("/UltimaAdresa.dba"));
    m_routes.setServices(m_config.services);
    m_routes.setFallbackPoint({m_config.homeLatitude, m_config.homeLongitude});
    m_etaRoutes.setServices(m_config.services);
    // The nearest-car estimate uses its own RouteEtaSource, so its routes don't replace the
    // order's route in m_routes.
    m_nearestCar.setEstimator(&m_etaRoutes);
    // Every HTTP result from the session goes to all four receivers connected here, whichever of
    // them sent the request.
    connect(&m_session, &DispatchSession::httpResult, &m_etaRoutes, &RouteEtaSource::onHttpResult);
    m_location.setPositionSource(&m_positionSource);
    connect(&m_session, &DispatchSession::httpResult, &m_lookup, &location::AddressLookup::onHttpResult);
    connect(&m_session, &DispatchSession::httpResult, &m_routes, &location::RouteService::onHttpResult);
    connect(&m_session, &DispatchSession::httpResult, &m_location, &location::LocationService::onHttpResult);
    connect(&m_orders, &orders::OrderMachine::statusChanged, this,
            [this] { m_location.setAppMode(m_orders.appMode()); });
    // The check reads the session's state at each call, not once here.
    m_location.setInternetCheck([this] { return m_session.state().InternetOk; });
    connect(&m_session, &DispatchSession::internetRestored, &m_location, &location::LocationService::internetRestored);
}

bool ClientServices::httpSend(HttpKind kind, const QString &url, const QString &context)
{
    // Each request goes out through whichever dispatch is active at the moment of the call.
    return m_session.Request(m_session.state().ActiveDispatch, kind, url, context);
}

void ClientServices::startLocation()
{
    m_location.startUp();
}

void ClientServices::setPositionSource(location::PositionSource *source)
{
    m_location.setPositionSource(source);
}

ClientServices::~ClientServices()
{
    // The session is closed here, before any member is destroyed.
    m_session.CloseApp();
}

// Order: the session first, then the map settings, then the start view, which needs the device's
// position as it stands now. The pickup point is moved only when the start view is at home.
void ClientServices::Initialise()
{
    m_session.Initialise();
    m_mapProvider.Load();
    m_startView = location::ReadStartPosition(m_paths.cityDataDir, m_config.homeLatitude, m_config.homeLongitude,
                                              m_device.lat(), m_device.lon());
    if (m_startView.atHome)
        m_pickup.moveTo(m_startView.lat, m_startView.lon);
}

void ClientServices::applySettings(const AppSettings &settings)
{
    // The settings are stored before they are pushed out, and settingsChanged comes last, so
    // observers read the new values through settings(). The fleet gets the radar and cluster
    // settings, four services get the language.
    m_settings = settings;
    m_session.setLanguage(settings.language);
    m_orders.setLanguage(settings.language);
    m_fleet.setSettings(settings.radar, settings.clusters);
    m_lookup.setLanguage(settings.language);
    m_location.setLanguage(settings.language);
    Q_EMIT settingsChanged();
}

const AppSettings &ClientServices::reloadSettings(bool *wasDamaged)
{
    const SettingsStore store(m_paths.cityDataDir);
    // repair runs before read, so a damaged file is rewritten first. wasDamaged may be null.
    const bool damaged = store.repair();
    if (wasDamaged)
        *wasDamaged = damaged;
    applySettings(store.read(SystemLanguageCode()));
    return m_settings;
}

bool ClientServices::saveSettings(const AppSettings &settings)
{
    // The file is written first; on failure nothing in memory or in the services changes.
    if (!SettingsStore(m_paths.cityDataDir).write(settings))
        return false;
    applySettings(settings);
    return true;
}

bool ClientServices::reloadPersonal()
{
    m_personal = PersonalStore(m_paths.cityDataDir).read();
    // The session gets name, phone and mail. The return value is the session's NetworkEnabled
    // after it has taken them.
    m_session.SetPersonalData(m_personal.name, m_personal.phone, m_personal.mail);
    m_messenger.setPersonal(m_personal);
    return m_session.state().NetworkEnabled;
}

bool ClientServices::savePersonal(const PersonalData &data)
{
    // Unlike reloadPersonal, this does not pass the data to the session, only to the messenger.
    if (!PersonalStore(m_paths.cityDataDir).write(data))
        return false;
    m_personal = data;
    m_messenger.setPersonal(m_personal);
    return true;
}

bool ClientServices::reloadAgreement()
{
    m_agreement = SettingsStore(m_paths.cityDataDir).readAgreement();
    return m_agreement;
}

bool ClientServices::setAgreement(bool accepted)
{
    // The stored answer changes only after a successful write.
    if (!SettingsStore(m_paths.cityDataDir).writeAgreement(accepted))
        return false;
    m_agreement = accepted;
    return true;
}

bool ClientServices::isFavoriteCar(const QString &key) const
{
    return m_carLists.isFavorite(key);
}

bool ClientServices::isBlockedCar(const QString &key) const
{
    return m_carLists.isBlocked(key);
}

bool ClientServices::setFavoriteCar(const QString &key, bool on)
{
    // Returns whatever the car lists report for the change.
    return m_carLists.AdaugaLaFavorite(key, on);
}

bool ClientServices::setBlockedCar(const QString &key, bool on)
{
    return m_carLists.AdaugaLaBlocate(key, on);
}

} // namespace taxi
