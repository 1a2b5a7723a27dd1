#include "app/ClientServices.h"

#include "fleet/CarLists.h"
#include "net/Device.h"

namespace taxi {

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
{
    m_fleet.setDispatches(m_config);
    // The session sends what the other services own.
    connect(&m_orders, &orders::OrderMachine::statusChanged, this,
            [this] { m_session.setOrderStatus(m_orders.status()); });
    connect(&m_mapProvider, &fleet::MapProviderState::identityChanged, this,
            [this] { m_session.setMapIdentity(m_mapProvider.keysDigest(), m_mapProvider.code()); });
    connect(&m_session, &DispatchSession::devicePositionRequested, this,
            [this](int client) { m_session.SendDevicePosition(client, m_device.lat(), m_device.lon()); });

    // The fleet: car lists from the session; what it must know of the order, the pickup point
    // and the settings from their owners; its selection back to the session.
    connect(&m_session, &DispatchSession::carListReceived, &m_fleet, &fleet::FleetModel::applyCarList);
    connect(&m_orders, &orders::OrderMachine::statusChanged, this, [this] { m_fleet.setAppMode(m_orders.appMode()); });
    connect(&m_pickup, &location::PickupPoint::moved, &m_fleet, &fleet::FleetModel::setPickupPoint);
    connect(&m_fleet, &fleet::FleetModel::selectionChanged, this,
            [this] { m_session.setCarsSelected(m_fleet.hasSelection()); });

    // The order: inbound order messages go to the order machine, messages to the messenger.
    m_orders.setHistory(&m_history);
    m_orders.setBlockedCheck([this](const QString &key) { return isBlockedCar(key); });
    connect(&m_session, &DispatchSession::carAnnounced, &m_orders, &orders::OrderMachine::onCarAnnounced);
    connect(&m_session, &DispatchSession::carStateReceived, &m_orders, &orders::OrderMachine::onCarState);
    connect(&m_session, &DispatchSession::orderStateReceived, &m_orders, &orders::OrderMachine::onOrderState);
    connect(&m_session, &DispatchSession::carPositionReceived, &m_orders, &orders::OrderMachine::onCarPosition);
    connect(&m_session, &DispatchSession::orderRecovery, &m_orders, &orders::OrderMachine::onRecovery);
    connect(&m_session, &DispatchSession::driverMessage, &m_messenger, &orders::Messenger::onDriverMessage);
    connect(&m_session, &DispatchSession::dispatchMessage, &m_messenger, &orders::Messenger::onDispatchMessage);
    connect(&m_orders, &orders::OrderMachine::carMoved, this,
            [this](double lat, double lon, bool) { m_fleet.setAssignedCar(lat, lon); });

    // Map control from the dispatches goes to the map-provider choice.
    connect(&m_session, &DispatchSession::mapKeysReceived, &m_mapProvider, &fleet::MapProviderState::onServerKeys);
    connect(&m_session, &DispatchSession::defaultMapReceived, &m_mapProvider,
            &fleet::MapProviderState::onServerDefaultMap);
}

ClientServices::~ClientServices()
{
    m_session.CloseApp();
}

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
    m_settings = settings;
    m_session.setLanguage(settings.language);
    m_orders.setLanguage(settings.language);
    m_fleet.setSettings(settings.radar, settings.clusters);
    Q_EMIT settingsChanged();
}

const AppSettings &ClientServices::reloadSettings()
{
    applySettings(SettingsStore(m_paths.cityDataDir).read(SystemLanguageCode()));
    return m_settings;
}

bool ClientServices::saveSettings(const AppSettings &settings)
{
    if (!SettingsStore(m_paths.cityDataDir).write(settings))
        return false;
    applySettings(settings);
    return true;
}

bool ClientServices::reloadPersonal()
{
    m_personal = PersonalStore(m_paths.cityDataDir).read();
    m_session.SetPersonalData(m_personal.name, m_personal.phone, m_personal.mail);
    m_messenger.setPersonal(m_personal);
    return m_session.state().NetworkEnabled;
}

bool ClientServices::savePersonal(const PersonalData &data)
{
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
    if (!SettingsStore(m_paths.cityDataDir).writeAgreement(accepted))
        return false;
    m_agreement = accepted;
    return true;
}

bool ClientServices::isFavoriteCar(const QString &key) const
{
    return fleet::CarListContains(m_paths.cityFile(QLatin1String(fleet::FavoriteCarsFile)), key);
}

bool ClientServices::isBlockedCar(const QString &key) const
{
    return fleet::CarListContains(m_paths.cityFile(QLatin1String(fleet::BlockedCarsFile)), key);
}

bool ClientServices::setFavoriteCar(const QString &key, bool on)
{
    return fleet::CarListSet(m_paths.cityFile(QLatin1String(fleet::FavoriteCarsFile)),
                             m_paths.cityFile(QLatin1String(fleet::BlockedCarsFile)), key, on);
}

bool ClientServices::setBlockedCar(const QString &key, bool on)
{
    return fleet::CarListSet(m_paths.cityFile(QLatin1String(fleet::BlockedCarsFile)),
                             m_paths.cityFile(QLatin1String(fleet::FavoriteCarsFile)), key, on);
}

} // namespace taxi
