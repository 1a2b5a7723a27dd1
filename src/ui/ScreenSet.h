#pragma once

#include "ui/screens/map/MapScreen.h"

#include <QObject>
#include <QString>

class QWidget;

namespace taxi {

class AddressEditController;
class AddressEditScreen;
class AddressListController;
class AddressListScreen;
class CallController;
class CallScreen;
class CarCalloutController;
class CarCalloutPanel;
class ClientServices;
class DesktopNotifier;
class FilterController;
class HistoryController;
class HistoryScreen;
class MapController;
class MessagesController;
class MessagesScreen;
class OrderController;
class OrderScreen;
class PersonalController;
class PersonalScreen;
class RadarController;
class ScheduleController;
class ScheduleScreen;
class SettingsController;
class SettingsScreen;
class SlidingTabs;
class SoundPlayer;

// The window's ten screens and their controllers: made once, wired to each other, and placed in
// the sliding tabs by tab index. What a screen asks of the frame (another screen, the main
// screen, the menu shut, the privacy question, the tool bar brought up to date) comes out as a
// signal; the frame decides how.
class ScreenSet : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenSet)

public:
    // `window` is the parent of the screens' questions and messages.
    ScreenSet(ClientServices &services, SlidingTabs &tabs, QWidget *window, SoundPlayer *sounds,
              DesktopNotifier *notifier, QObject *parent = nullptr);
    ~ScreenSet() override;

    [[nodiscard]] QWidget *page(int tab) const;
    [[nodiscard]] int currentTab() const;

    [[nodiscard]] MapScreen &mapScreen() const { return *m_mapScreen; }
    [[nodiscard]] SettingsScreen &settings() const { return *m_settings; }
    [[nodiscard]] PersonalScreen &personal() const { return *m_personal; }
    [[nodiscard]] CallScreen &call() const { return *m_call; }
    [[nodiscard]] MessagesScreen &messagesScreen() const { return *m_messagesScreen; }
    [[nodiscard]] AddressListScreen &addressList() const { return *m_addressList; }

    [[nodiscard]] MapController &map() const { return *m_map; }
    [[nodiscard]] FilterController &filter() const { return *m_filter; }
    [[nodiscard]] CarCalloutPanel &carCallout() const;
    [[nodiscard]] RadarController &radar() const { return *m_radar; }
    [[nodiscard]] SettingsController &settingsController() const { return *m_settingsController; }
    [[nodiscard]] PersonalController &personalController() const { return *m_personalController; }
    [[nodiscard]] CallController &callController() const { return *m_callController; }
    [[nodiscard]] OrderController &orderController() const { return *m_orderController; }
    [[nodiscard]] ScheduleController &scheduleController() const { return *m_scheduleController; }
    [[nodiscard]] HistoryController &historyController() const { return *m_historyController; }
    [[nodiscard]] MessagesController &messagesController() const { return *m_messagesController; }
    [[nodiscard]] AddressListController &addressListController() const { return *m_addressListController; }
    [[nodiscard]] AddressEditController &addressEditController() const { return *m_addressEditController; }

    void setAnimationTimes(const AnimationTimes &times);
    // Places the map's overlays (radar, filters) after the map screen was laid out.
    void layOutOverlays();
    // Captions that do not come from the caption table, in `language`.
    void retranslate(int language);
    // The saved addresses, read again, on their screen.
    void openAddressList();

Q_SIGNALS:
    void tabRequested(int tab);
    void mainScreenRequested();
    void menuCloseRequested();
    void agreementNeeded();
    void toolbarChanged();
    void infoRequested(const QString &text);
    void carCountChanged(int count);
    // The radar started, stopped or its result went.
    void radarStateChanged();
    // The map screen's information box was clicked.
    void infoClicked();

private:
    void buildScreens(SlidingTabs &tabs);
    void buildMap();
    void buildOrderFlow(SoundPlayer *sounds, DesktopNotifier *notifier);
    void buildAddressScreens();

    ClientServices &m_services;
    QWidget *m_window;
    SlidingTabs &m_tabs;

    MapScreen *m_mapScreen = nullptr;
    SettingsScreen *m_settings = nullptr;
    PersonalScreen *m_personal = nullptr;
    CallScreen *m_call = nullptr;
    OrderScreen *m_orderScreen = nullptr;
    ScheduleScreen *m_scheduleScreen = nullptr;
    HistoryScreen *m_historyScreen = nullptr;
    MessagesScreen *m_messagesScreen = nullptr;
    AddressListScreen *m_addressList = nullptr;
    AddressEditScreen *m_addressEdit = nullptr;

    MapController *m_map = nullptr;
    FilterController *m_filter = nullptr;
    CarCalloutController *m_carCalloutController = nullptr;
    RadarController *m_radar = nullptr;
    SettingsController *m_settingsController = nullptr;
    PersonalController *m_personalController = nullptr;
    CallController *m_callController = nullptr;
    OrderController *m_orderController = nullptr;
    ScheduleController *m_scheduleController = nullptr;
    HistoryController *m_historyController = nullptr;
    MessagesController *m_messagesController = nullptr;
    AddressListController *m_addressListController = nullptr;
    AddressEditController *m_addressEditController = nullptr;
};

} // namespace taxi
