#pragma once

#include "app/RouteEtaSource.h"
#include "app/SettingsStore.h"
#include "core/DataPaths.h"
#include "core/DeploymentConfig.h"
#include "fleet/CarFilter.h"
#include "fleet/CarLists.h"
#include "fleet/FleetModel.h"
#include "fleet/MapProviderState.h"
#include "fleet/NearestCarEta.h"
#include "fleet/RadarSearch.h"
#include "location/AddressLookup.h"
#include "location/LocationService.h"
#include "location/PickupPoint.h"
#include "location/PositionSource.h"
#include "location/RouteService.h"
#include "location/SavedAddresses.h"
#include "location/StartPosition.h"
#include "orders/Messenger.h"
#include "orders/OrderMachine.h"
#include "orders/RecordLists.h"
#include "orders/Scheduler.h"
#include "session/DispatchSession.h"

#include <QObject>

namespace taxi {

// The composition root: owns every service of the application, wires them to each other and
// keeps the passenger's settings, personal data and agreement. The window and its screen
// controllers observe the services and call their intents; none of them writes a service's
// state.
class ClientServices : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientServices)

public:
    ClientServices(DeploymentConfig config, DataPaths paths, QObject *parent = nullptr);
    ~ClientServices() override;

    [[nodiscard]] const DeploymentConfig &config() const { return m_config; }
    [[nodiscard]] const DataPaths &paths() const { return m_paths; }
    [[nodiscard]] DispatchSession &session() { return m_session; }
    [[nodiscard]] const DispatchSession &session() const { return m_session; }
    [[nodiscard]] orders::OrderMachine &orders() { return m_orders; }
    [[nodiscard]] const orders::OrderMachine &orders() const { return m_orders; }
    [[nodiscard]] orders::Messenger &messenger() { return m_messenger; }
    [[nodiscard]] const orders::HistoryStore &history() const { return m_history; }
    [[nodiscard]] const orders::Scheduler &scheduler() const { return m_scheduler; }
    // The passenger's favourite and blocked cars (car keys "NUVO,17").
    [[nodiscard]] bool isFavoriteCar(const QString &key) const;
    [[nodiscard]] bool isBlockedCar(const QString &key) const;
    bool setFavoriteCar(const QString &key, bool on);
    bool setBlockedCar(const QString &key, bool on);
    [[nodiscard]] fleet::FleetModel &fleet() { return m_fleet; }
    [[nodiscard]] const fleet::FleetModel &fleet() const { return m_fleet; }
    [[nodiscard]] fleet::MapProviderState &mapProvider() { return m_mapProvider; }
    // The favourite and blocked cars, the map's car filter, the radar search and the nearest
    // free car's arrival time (its routes from etaRoutes(), straight line until they answer).
    [[nodiscard]] fleet::CarLists &carLists() { return m_carLists; }
    [[nodiscard]] const fleet::CarLists &carLists() const { return m_carLists; }
    [[nodiscard]] fleet::FleetFilter &carFilter() { return m_carFilter; }
    [[nodiscard]] fleet::RadarSearch &radar() { return m_radar; }
    [[nodiscard]] fleet::NearestCarEta &nearestCar() { return m_nearestCar; }
    [[nodiscard]] location::PickupPoint &pickup() { return m_pickup; }
    [[nodiscard]] location::DeviceLocation &device() { return m_device; }
    [[nodiscard]] const location::DeviceLocation &device() const { return m_device; }
    [[nodiscard]] location::SavedAddresses &savedAddresses() { return m_saved; }
    [[nodiscard]] location::AddressLookup &addressLookup() { return m_lookup; }
    [[nodiscard]] location::LocationService &location() { return m_location; }
    // The route between a car and the pickup point (showRoute, clearRoute, followCar).
    [[nodiscard]] location::RouteService &routes() { return m_routes; }
    [[nodiscard]] RouteEtaSource &etaRoutes() { return m_etaRoutes; }
    // The location step of the start: a device fix, the IP position, a saved address nearby.
    void startLocation();
    // Replaces the source of device positions (tests); nullptr for none.
    void setPositionSource(location::PositionSource *source);

    // Initialises the session, reads the map settings and where the map opens.
    void Initialise();
    [[nodiscard]] const location::StartView &startView() const { return m_startView; }

    // --- The passenger's settings ("Settings.ini"), personal data ("Personal.ini") and agreement
    [[nodiscard]] const AppSettings &settings() const { return m_settings; }
    [[nodiscard]] int language() const { return m_settings.language; }
    // Reads the settings again (the screen shows what is stored). A damaged file is rewritten
    // with what could be read of it, the rest at the defaults, and `wasDamaged` says so.
    const AppSettings &reloadSettings(bool *wasDamaged = nullptr);
    // Stores the settings; false when the file could not be written (nothing changes then).
    [[nodiscard]] bool saveSettings(const AppSettings &settings);
    [[nodiscard]] const PersonalData &personal() const { return m_personal; }
    // Reads the personal data and tells the session whether they allow connecting; returns that.
    bool reloadPersonal();
    // Stores the personal data; false when the file could not be written (nothing changes then).
    [[nodiscard]] bool savePersonal(const PersonalData &data);
    [[nodiscard]] bool agreement() const { return m_agreement; }
    bool reloadAgreement();
    // Stores the passenger's answer; false when it could not be written.
    bool setAgreement(bool accepted);

Q_SIGNALS:
    void settingsChanged();

private:
    void applySettings(const AppSettings &settings);
    bool httpSend(HttpKind kind, const QString &url, const QString &context);

    DeploymentConfig m_config;
    DataPaths m_paths;
    DispatchSession m_session;
    orders::OrderMachine m_orders;
    orders::HistoryStore m_history;
    orders::Scheduler m_scheduler;
    orders::Messenger m_messenger;
    fleet::FleetModel m_fleet;
    fleet::MapProviderState m_mapProvider;
    fleet::CarLists m_carLists;
    fleet::FleetFilter m_carFilter;
    fleet::RadarSearch m_radar;
    fleet::NearestCarEta m_nearestCar;
    location::PickupPoint m_pickup;
    location::DeviceLocation m_device;
    location::SavedAddresses m_saved;
    location::AddressLookup m_lookup;
    location::RouteService m_routes;
    RouteEtaSource m_etaRoutes; // the nearest car's routes
    location::LocationService m_location;
    location::QtPositionSource m_positionSource;
    location::StartView m_startView;
    AppSettings m_settings;
    PersonalData m_personal;
    bool m_agreement = false;
};

} // namespace taxi
