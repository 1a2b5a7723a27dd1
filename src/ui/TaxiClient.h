#pragma once

#include "ui/screens/map/MapScreen.h"

#include <QMainWindow>
#include <QUrl>

#include <functional>

class QTimer;

namespace taxi {

class BackgroundNotice;
class CarCalloutPanel;
class ClientServices;
class DesktopNotifier;
class FilterController;
class HistoryController;
class MapController;
class MessagesController;
class OrderController;
class RadarController;
class ScheduleController;
class ScreenSet;
class SideMenu;
class SlidingTabs;
class SoundPlayer;
class StartSequence;
class ToolBar;
class WindowNavigator;
namespace fleet {
class FleetLayer;
}

// The application's one window, a frame: the top tool bar (cells LTButon1..3 with RTButon1..3),
// the ten screens of TabControl1 sliding in and out, the side menu MeniuPrincipal, layout,
// translation and closing. The screens with their controllers are the screen set; what the
// controls do is the navigator's; the start-up sequence runs on its own.
class TTaxiClient : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTaxiClient)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    explicit TTaxiClient(ClientServices &services, QWidget *parent = nullptr);
    ~TTaxiClient() override;

    [[nodiscard]] ClientServices &services() { return m_services; }
    [[nodiscard]] ScreenSet &screens() { return *m_screens; }
    [[nodiscard]] WindowNavigator &navigator() { return *m_navigator; }
    [[nodiscard]] StartSequence &startSequence() { return *m_start; }
    [[nodiscard]] DesktopNotifier &notifier() { return *m_notifier; }
    [[nodiscard]] SoundPlayer *sounds() const { return m_sounds; }

    // The screens' parts most often reached from outside.
    [[nodiscard]] MapScreen *mapScreen() const;
    [[nodiscard]] CarCalloutPanel &carCallout();
    [[nodiscard]] fleet::FleetLayer &fleet();
    [[nodiscard]] MapController &mapController();
    [[nodiscard]] FilterController &filterController();
    [[nodiscard]] RadarController &radarController();
    [[nodiscard]] OrderController &orderController();
    [[nodiscard]] ScheduleController &scheduleController();
    [[nodiscard]] HistoryController &historyController();
    [[nodiscard]] MessagesController &messagesController();

    // Test and embedding seams: animation durations, the start timer's first and repeated
    // intervals (100 ms and 1000 ms), what opens "tel:" and "mailto:" URLs (the desktop's
    // handler by default), and the delay of the notice after leaving with an order under way.
    void setAnimationTimes(const AnimationTimes &times);
    void setStartIntervals(int firstMs, int repeatMs);
    void setUrlOpener(UrlOpener opener);
    void setBackgroundNoticeDelay(int ms);

    [[nodiscard]] int currentTab() const;
    [[nodiscard]] QSize clientSize() const;
    [[nodiscard]] double uiScale() const { return m_uiScale; }
    [[nodiscard]] bool isConnecting() const;
    [[nodiscard]] bool agreementAccepted() const;
    [[nodiscard]] bool closeConfirmed() const { return m_closeConfirmed; }
    [[nodiscard]] int language() const;

    // --- The frame's operations
    // Slides screen `tab` in, with its tool bar, names and focus.
    void showTab(int tab);
    void InchideMeniuPrincipal();
    void toggleMenu();
    void placeMenu();
    void Redimensionare();
    // Every caption and accessible name in the current language.
    void retranslate();
    // "Close the application?"; Yes closes.
    void askToClose();

    // --- Overlays of the map screen
    void ArataInfo(const QString &sxText);
    void ArataTips(const QString &sxText, TipsStyle sxTip);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFrame();
    void installKeys();
    void firstPass();
    void FormResize();
    void TMCloseTimer();

    ClientServices &m_services;
    QWidget *m_layoutMain = nullptr;
    ToolBar *m_toolbar = nullptr;
    QWidget *m_tabsArea = nullptr;
    SlidingTabs *m_tabs = nullptr;
    SideMenu *m_menu = nullptr;
    SoundPlayer *m_sounds = nullptr;
    DesktopNotifier *m_notifier = nullptr;
    BackgroundNotice *m_backgroundNotice = nullptr; // "TAXIAPP" after leaving with an order under way
    ScreenSet *m_screens = nullptr;
    StartSequence *m_start = nullptr;
    WindowNavigator *m_navigator = nullptr;

    QTimer *m_closeTimer = nullptr;
    QTimer *m_resizeTimer = nullptr;
    AnimationTimes m_times;
    double m_uiScale = 1.0;
    bool m_shown = false;
    bool m_closeConfirmed = false;
};

} // namespace taxi
