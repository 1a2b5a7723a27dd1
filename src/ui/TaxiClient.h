#pragma once

#include "ui/frame/Navigation.h"
#include "ui/screens/map/MapScreen.h"

#include <QMainWindow>
#include <QUrl>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

namespace taxi {

class AddressEditController;
class AddressEditScreen;
class AddressListController;
class AddressListScreen;
class BackgroundNotice;
class CallController;
class CallScreen;
class CarCalloutPanel;
class ClientServices;
class CarCalloutController;
class DesktopNotifier;
class FilterController;
class HistoryController;
class HistoryScreen;
class MessagesController;
class MessagesScreen;
class OrderController;
class OrderScreen;
class ScheduleController;
class ScheduleScreen;
class MapController;
class PersonalController;
class PersonalScreen;
class RadarController;
class SettingsController;
class SettingsScreen;
class SideMenu;
class SlidingTabs;
class SoundPlayer;
class ToolBar;
namespace fleet {
class FleetLayer;
}

// The application's one window, a frame: the top tool bar (cells LTButon1..3 with RTButon1..3),
// the ten screens of TabControl1, the side menu MeniuPrincipal and the busy indicator. It runs
// the start-up sequence, the navigation between screens and closing. Each screen is a widget
// with its controller; the services behind them belong to the composition root.
class TTaxiClient : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTaxiClient)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit TTaxiClient(ClientServices &services, QWidget *parent = nullptr);
    ~TTaxiClient() override;

    [[nodiscard]] ClientServices &services() { return m_services; }
    [[nodiscard]] DesktopNotifier &notifier() { return *m_notifier; }
    [[nodiscard]] CarCalloutPanel &carCallout();
    [[nodiscard]] fleet::FleetLayer &fleet();
    [[nodiscard]] MapController &mapController() { return *m_map; }
    [[nodiscard]] FilterController &filterController() { return *m_filter; }
    [[nodiscard]] RadarController &radarController() { return *m_radarController; }
    // The tool bar's centre button (the radar).
    void RTButon2Click();
    // Milliseconds between leaving the window with an order under way and the notification.
    void setBackgroundNoticeDelay(int ms);
    [[nodiscard]] SoundPlayer *sounds() const { return m_sounds; }
    [[nodiscard]] MapScreen *mapScreen() const { return m_mapScreen; }
    [[nodiscard]] OrderController &orderController() { return *m_orderController; }
    [[nodiscard]] ScheduleController &scheduleController() { return *m_scheduleController; }
    [[nodiscard]] HistoryController &historyController() { return *m_historyController; }
    [[nodiscard]] MessagesController &messagesController() { return *m_messagesController; }

    // Test and embedding seams: animation durations, the start timer's first and repeated
    // intervals (100 ms and 1000 ms), and what opens "tel:" and "mailto:" URLs (the desktop's
    // handler by default).
    void setAnimationTimes(const AnimationTimes &times);
    void setStartIntervals(int firstMs, int repeatMs);
    void setUrlOpener(UrlOpener opener);

    [[nodiscard]] int currentTab() const;
    [[nodiscard]] double uiScale() const { return m_uiScale; }
    [[nodiscard]] bool isConnecting() const { return m_connecting; }
    [[nodiscard]] bool agreementAccepted() const;
    [[nodiscard]] bool closeConfirmed() const { return m_closeConfirmed; }
    [[nodiscard]] int language() const;
    [[nodiscard]] nav::NavContext navContext() const;

    // --- Start-up
    void TMStartTimer();
    void TMConnectTimer();
    // The hint that invites the passenger to move the map to the pickup point.
    void MesajMiscareHarta();

    // --- Settings, personal data, privacy
    void ShowScreenSettings(bool sxShow);
    void ShowScreenPersonal(bool sxShow);
    void PoliticaSecuritate();

    // --- Navigation
    void ArataEcranPrincipal();
    void MenuItemClick(int ixItem);
    void InchideMeniuPrincipal();
    void Redimensionare();
    void RTButon1Click();
    void RTButon3Click();
    // The back key (Escape on the desktop).
    void BackKey();
    // The menu key (F10 or the Menu key): opens the side menu where the tool bar offers it, or
    // shuts it, with the focus on its first entry.
    void MenuKey();
    [[nodiscard]] bool HideKeyboard();
    void ShowScreenCallTel(bool sxShow);
    void TrimiteReclamatie();

    // --- Overlays of the map screen
    void ArataInfo(const QString &sxText);
    void ArataTips(const QString &sxText, const QString &sxTip);

Q_SIGNALS:
    // Confirmed requests that the order, history and message subsystems carry out.
    void deleteHistoryConfirmed();
    void deleteMessagesConfirmed();
    void cancelScheduleConfirmed();
    void scheduleRequested();
    void filterRequested();
    void orderButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void buildScreens();
    void showTab(int tab);
    void applyToolbar(int tab);
    void toggleMenu();
    void placeMenu();
    void FormResize();
    void askToClose();
    void TMCloseTimer();
    void RInfoClick();
    void retranslate();
    void buildOrderFlow();
    void buildAddressScreens();
    void openAddressList();

    ClientServices &m_services;
    SoundPlayer *m_sounds = nullptr;
    MapController *m_map = nullptr;
    SettingsController *m_settingsController = nullptr;
    PersonalController *m_personalController = nullptr;
    CallController *m_callController = nullptr;
    FilterController *m_filter = nullptr;
    CarCalloutController *m_carCalloutController = nullptr;
    RadarController *m_radarController = nullptr;

    QWidget *m_layoutMain = nullptr;
    ToolBar *m_toolbar = nullptr;
    QWidget *m_tabsArea = nullptr;
    SlidingTabs *m_tabs = nullptr;
    SideMenu *m_menu = nullptr;
    QProgressBar *m_busy = nullptr;
    MapScreen *m_mapScreen = nullptr;
    SettingsScreen *m_settings = nullptr;
    PersonalScreen *m_personal = nullptr;
    CallScreen *m_call = nullptr;
    OrderScreen *m_orderScreen = nullptr;
    ScheduleScreen *m_scheduleScreen = nullptr;
    HistoryScreen *m_historyScreen = nullptr;
    MessagesScreen *m_messagesScreen = nullptr;
    OrderController *m_orderController = nullptr;
    ScheduleController *m_scheduleController = nullptr;
    HistoryController *m_historyController = nullptr;
    MessagesController *m_messagesController = nullptr;
    AddressListScreen *m_addressList = nullptr;
    AddressEditScreen *m_addressEdit = nullptr;
    AddressListController *m_addressListController = nullptr;
    AddressEditController *m_addressEditController = nullptr;

    QTimer *m_startTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_closeTimer = nullptr;
    QTimer *m_resizeTimer = nullptr;
    BackgroundNotice *m_backgroundNotice = nullptr; // "TAXIAPP" after leaving with an order under way
    DesktopNotifier *m_notifier = nullptr;

    AnimationTimes m_times;
    nav::RightAction m_rightAction = nav::RightAction::None;
    double m_uiScale = 1.0;
    int m_repeatInterval = 1000;
    int m_noInternetCount = 0;
    bool m_startedOnce = false; // the once-per-process part of the start timer ran
    bool m_connecting = false;  // the first-connection step ran
    bool m_shown = false;
    bool m_closeConfirmed = false;
    bool m_radarShown = false;
    bool m_scheduledOrder = false;
};

} // namespace taxi
