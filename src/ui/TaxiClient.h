#pragma once

#include "session/ClientCore.h"
#include "core/DataPaths.h"
#include "core/DeploymentConfig.h"
#include "core/MapMath.h"
#include "ui/screens/MapScreen.h"
#include "ui/screens/Navigation.h"

#include <QMainWindow>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

namespace taxi {

class CallScreen;
class PersonalScreen;
class SettingsScreen;
class SideMenu;
class SlidingTabs;
class SoundPlayer;
class CarCalloutPanel;
class DesktopNotifier;
namespace fleet {
class FleetLayer;
class FleetModel;
}

// The application's one window: the top tool bar (cells LTButon1..3 with RTButon1..3), the
// ten screens of TabControl1, the side menu MeniuPrincipal and the busy indicator. It runs the
// start-up sequence over the connection core, the navigation between screens and closing.
// Each screen is its own class; the decisions of the frame live in ui/screens/Navigation.h.
class TTaxiClient : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTaxiClient)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    TTaxiClient(DeploymentConfig config, DataPaths paths, QWidget *parent = nullptr);
    ~TTaxiClient() override;

    [[nodiscard]] const DeploymentConfig &config() const { return m_config; }
    [[nodiscard]] const DataPaths &paths() const { return m_paths; }
    [[nodiscard]] ClientCore &core() { return m_core; }
    [[nodiscard]] DesktopNotifier &notifier() { return *m_notifier; }
    [[nodiscard]] CarCalloutPanel &carCallout() { return *m_carCallout; }
    [[nodiscard]] fleet::FleetLayer &fleet() { return *m_fleet; }
    [[nodiscard]] fleet::FleetModel &fleetModel() { return *m_fleetModel; }
    // Milliseconds between leaving the window with an order under way and the notification.
    void setBackgroundNoticeDelay(int ms);
    [[nodiscard]] SoundPlayer *sounds() const { return m_sounds; }
    [[nodiscard]] MapScreen *mapScreen() const { return m_mapScreen; }

    // Test and embedding seams: animation durations, the start timer's first and repeated
    // intervals (100 ms and 1000 ms), and what opens "tel:" and "mailto:" URLs (the desktop's
    // handler by default).
    void setAnimationTimes(const AnimationTimes &times);
    void setStartIntervals(int firstMs, int repeatMs);
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    [[nodiscard]] int currentTab() const;
    [[nodiscard]] double uiScale() const { return m_uiScale; }
    [[nodiscard]] bool isConnecting() const { return m_connecting; }
    [[nodiscard]] bool agreementAccepted() const { return m_agreement; }
    [[nodiscard]] int language() const { return m_core.state().Language; }
    [[nodiscard]] nav::NavContext navContext() const;

    // --- Start-up
    void TMStartTimer();
    void TMConnectTimer();
    // The hint that invites the passenger to move the map to the pickup point.
    void MesajMiscareHarta();

    // --- Settings, personal data, privacy
    void CitesteSetari();
    void SalveazaSetari();
    // Reads "Personal.ini" into the screen and the core; returns whether the data are valid.
    bool CitestePersonal();
    void SalveazaPersonal();
    void ShowScreenSettings(bool sxShow);
    void ShowScreenPersonal(bool sxShow);
    void PoliticaSecuritate();

    // --- Navigation
    void ArataEcranPrincipal();
    void MenuItemClick(int ixItem);
    void InchideMeniuPrincipal();
    // Shows or hides the car callout.
    void ArataCarInfo();
    void Redimensionare();
    void RTButon1Click();
    void RTButon3Click();
    // The back key (Escape on the desktop).
    void BackKey();
    [[nodiscard]] bool HideKeyboard();
    void ShowScreenCallTel(bool sxShow);
    void TrimiteReclamatie();

    // --- Overlays of the map screen
    void ArataInfo(const QString &sxText);
    void ArataTips(const QString &sxText, const QString &sxTip);
    void ShowButtonsLayer(bool sxVal);
    void ShowProgressBar();
    void HideProgressBar();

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
    class Hooks;

    void buildToolbar();
    void buildScreens();
    void showTab(int tab);
    void applyToolbar(int tab);
    void setButtonImage(int cell, const QString &name);
    void toggleMenu();
    void placeMenu();
    void FormResize();
    void askToClose();
    void TMCloseTimer();
    void TMDispalyButtons();
    // Fixing the pickup point by dragging the map under the crosshair.
    void StartDrag();
    void StopDrag();
    void TMTinta();
    // The pickup point being chosen (AddressLat/AddressLon and the fleet's OrderLat/OrderLon).
    void setPickupPoint(map::GeoPoint point);
    void RInfoClick();
    void retranslate();
    // Applies the map provider chosen by DefaultMap and the keys.
    void SchimbaMap();
    // A tap on the settings map row cycles the provider offered (saved with the settings).
    void ChangeMapClick();
    void showMapChoice(int choiceIndex);
    [[nodiscard]] QStringList callList() const;
    void openUrl(const QUrl &url);

    DeploymentConfig m_config;
    DataPaths m_paths;
    ClientCore m_core;
    std::unique_ptr<Hooks> m_hooks;
    SoundPlayer *m_sounds = nullptr;
    fleet::FleetModel *m_fleetModel = nullptr;
    fleet::FleetLayer *m_fleet = nullptr;
    CarCalloutPanel *m_carCallout = nullptr;
    bool m_settingClusters = false;

    QWidget *m_layoutMain = nullptr;
    QWidget *m_toolbar = nullptr;
    QWidget *m_cells[3] = {};
    QToolButton *m_buttons[3] = {};
    QLabel *m_carCount = nullptr;
    QLabel *m_radar = nullptr;
    QWidget *m_tabsArea = nullptr;
    SlidingTabs *m_tabs = nullptr;
    SideMenu *m_menu = nullptr;
    QProgressBar *m_busy = nullptr;
    MapScreen *m_mapScreen = nullptr;
    SettingsScreen *m_settings = nullptr;
    PersonalScreen *m_personal = nullptr;
    CallScreen *m_call = nullptr;

    QTimer *m_startTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_closeTimer = nullptr;
    QTimer *m_resizeTimer = nullptr;
    QTimer *m_displayButtonsTimer = nullptr;
    QTimer *m_radarTimer = nullptr;
    QTimer *m_backgroundNotice = nullptr;
    QTimer *m_tintaTimer = nullptr; // 2 s after the map last moved
    bool m_mapDragging = false;
    QPointF m_dragStartWorld; // "TAXIAPP" 5 s after leaving with an order under way
    DesktopNotifier *m_notifier = nullptr;

    AnimationTimes m_times;
    UrlOpener m_openUrl;
    nav::RightAction m_rightAction = nav::RightAction::None;
    double m_uiScale = 1.0;
    int m_radarAngle = 0;
    int m_repeatInterval = 1000;
    int m_noInternetCount = 0;
    bool m_startedOnce = false; // the once-per-process part of the start timer ran
    bool m_connecting = false;  // the first-connection step ran
    bool m_shown = false;
    bool m_agreement = false;
    bool m_radarShown = false;
    bool m_scheduledOrder = false;
};

} // namespace taxi
