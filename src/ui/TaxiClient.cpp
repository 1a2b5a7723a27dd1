/*
 * Builds and runs the main window. The constructor makes the frame (tool bar, tabs area, sliding
 * tabs, side menu), then the sound player, notifier, background notice, screen set, start sequence
 * and navigator. Each later part takes references to earlier ones, so this order matters. The
 * first show lays the window out, puts the map in place without a slide and starts the start
 * sequence; its firstPass signal shows the tool bar and translates. Resizes of the central widget
 * reach FormResize and Redimensionare through the event filter. Closing goes through a yes/no
 * question and a 100 ms close timer; closeEvent lets through only a confirmed close or one the
 * program asks for itself.
 */
#include "ui/TaxiClient.h"

#include "app/ClientServices.h"
#include "core/AppConstants.h"
#include "core/Texts.h"
#include "ui/ScreenSet.h"
#include "ui/StartSequence.h"
#include "ui/WindowNavigator.h"
#include "ui/frame/Accessibility.h"
#include "ui/frame/Dialogs.h"
#include "ui/frame/FontFollow.h"
#include "ui/frame/LayoutMath.h"
#include "ui/frame/SideMenu.h"
#include "ui/frame/SlidingTabs.h"
#include "ui/frame/ToolBar.h"
#include "ui/frame/WindowUtil.h"
#include "ui/map/MapController.h"
#include "ui/map/MapWidget.h"
#include "ui/platform/BackgroundNotice.h"
#include "ui/platform/DesktopNotifier.h"
#include "ui/platform/Sounds.h"
#include "ui/screens/call/CallController.h"
#include "ui/screens/call/CallScreen.h"
#include "ui/screens/map/CarCallout.h"
#include "ui/text/Captions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace taxi {

TTaxiClient::TTaxiClient(ClientServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("TaxiClient"));
    setWindowTitle(app::AppTitle);

    // The services' state: records, dispatch table, keys, the first probe, where the map opens.
    m_services.Initialise();

    // Must come before the screen set and navigator: they are handed *m_tabs, *m_toolbar and
    // *m_menu, which are null until here.
    buildFrame();
    m_sounds = new SoundPlayer(m_services.paths().audioDir, this);
    // Leaving the window while an order runs: a notification brings the passenger back.
    m_notifier = new DesktopNotifier(this);
    // The activation's text is ignored; any activation brings the window to the front.
    connect(m_notifier, &DesktopNotifier::activated, this, [this](const QString &) { BringToFrontNow(this); });
    m_backgroundNotice = new BackgroundNotice(m_services, *m_notifier, this);

    // `this` is both the parent of the screens' questions and the QObject parent that owns the
    // set.
    m_screens = new ScreenSet(m_services, *m_tabs, this, m_sounds, m_notifier, this);
    connect(m_screens, &ScreenSet::tabRequested, this, &TTaxiClient::showTab);
    connect(m_screens, &ScreenSet::menuCloseRequested, this, &TTaxiClient::InchideMeniuPrincipal);
    connect(m_screens, &ScreenSet::infoRequested, this, &TTaxiClient::ArataInfo);
    connect(m_screens, &ScreenSet::carCountChanged, m_toolbar, &ToolBar::showCarCount);
    m_start = new StartSequence(m_services, *m_screens, this, this);
    connect(m_start, &StartSequence::firstPass, this, &TTaxiClient::firstPass);
    // The navigator needs the screen set, start sequence, tool bar and menu, so it comes last.
    m_navigator = new WindowNavigator(m_services, *this, *m_screens, *m_start, *m_toolbar, *m_menu);
    // The result is not used here; each pass of the start sequence reloads and checks the
    // agreement again.
    m_services.reloadAgreement();

    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(100);
    connect(m_closeTimer, &QTimer::timeout, this, &TTaxiClient::TMCloseTimer);
    m_resizeTimer = new QTimer(this);
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(100);
    // FormResize restarts this timer on each resize, so one more layout follows 100 ms after the
    // last resize, e.g. at the end of a drag.
    connect(m_resizeTimer, &QTimer::timeout, this, &TTaxiClient::Redimensionare);

    // Must follow the navigator's creation: the shortcuts are connected to m_navigator, which is
    // null before that.
    installKeys();
    setProperty(DialogLanguageProperty, language()); // questions answer in the window's language
    access::InstallFocusRing(this);

    // A phone-shaped portrait window by default; any size lays itself out.
    resize(420, 760);
    setMinimumSize(240, 320);
}

TTaxiClient::~TTaxiClient()
{
    m_services.session().CloseApp();
}

void TTaxiClient::buildFrame()
{
    m_layoutMain = new QWidget(this);
    m_layoutMain->setObjectName(QStringLiteral("LayoutMain"));
    m_layoutMain->setAttribute(Qt::WA_StyledBackground);
    m_layoutMain->setStyleSheet(QStringLiteral("#LayoutMain{background:#E0E0E0;}"));
    // Layout follows the central widget's size, not the window's, so that clientSize and the
    // layout agree.
    m_layoutMain->installEventFilter(this);
    setCentralWidget(m_layoutMain);

    m_toolbar = new ToolBar(m_layoutMain);
    m_toolbar->setButtonImage(0, QStringLiteral("Meniu"));
    m_toolbar->setButtonImage(2, QStringLiteral("Adrese"));
    connect(m_toolbar, &ToolBar::pressed, this, &TTaxiClient::InchideMeniuPrincipal);
    // While hidden, Redimensionare gives the tabs area the full height (top 0).
    m_toolbar->hide(); // shown by the first pass of the start sequence

    m_tabsArea = new QWidget(m_layoutMain);
    m_tabsArea->setObjectName(QStringLiteral("LayoutTabs"));
    m_tabs = new SlidingTabs(m_tabsArea);
    // A child of the tabs area, so its geometry is relative to it and it slides in below the tool
    // bar.
    m_menu = new SideMenu(m_tabsArea);
    m_menu->hide();
}

void TTaxiClient::installKeys()
{
    // The back key: Escape anywhere in the window.
    auto *back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, m_navigator, &WindowNavigator::BackKey);
    // The menu from the keyboard: F10 and the Menu key.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto *menuKey = new QShortcut(keys, this);
        menuKey->setContext(Qt::WindowShortcut);
        connect(menuKey, &QShortcut::activated, m_navigator, &WindowNavigator::MenuKey);
    }
}

// --- What the screens' parts are --------------------------------------------------------------

MapScreen *TTaxiClient::mapScreen() const
{
    return &m_screens->mapScreen();
}

CarCalloutPanel &TTaxiClient::carCallout()
{
    return m_screens->carCallout();
}

fleet::FleetLayer &TTaxiClient::fleet()
{
    return m_screens->map().fleet();
}

MapController &TTaxiClient::mapController()
{
    return m_screens->map();
}

FilterController &TTaxiClient::filterController()
{
    return m_screens->filter();
}

RadarController &TTaxiClient::radarController()
{
    return m_screens->radar();
}

OrderController &TTaxiClient::orderController()
{
    return m_screens->orderController();
}

ScheduleController &TTaxiClient::scheduleController()
{
    return m_screens->scheduleController();
}

HistoryController &TTaxiClient::historyController()
{
    return m_screens->historyController();
}

MessagesController &TTaxiClient::messagesController()
{
    return m_screens->messagesController();
}

bool TTaxiClient::agreementAccepted() const
{
    return m_services.agreement();
}

bool TTaxiClient::isConnecting() const
{
    return m_start->isConnecting();
}

int TTaxiClient::language() const
{
    return m_services.language();
}

int TTaxiClient::currentTab() const
{
    return m_tabs->currentIndex();
}

QSize TTaxiClient::clientSize() const
{
    return m_layoutMain->size();
}

void TTaxiClient::setAnimationTimes(const AnimationTimes &times)
{
    m_times = times;
    m_screens->setAnimationTimes(times);
}

void TTaxiClient::setStartIntervals(int firstMs, int repeatMs)
{
    m_start->setIntervals(firstMs, repeatMs);
}

void TTaxiClient::setUrlOpener(UrlOpener opener)
{
    m_screens->callController().setUrlOpener(std::move(opener));
}

void TTaxiClient::setBackgroundNoticeDelay(int ms)
{
    m_backgroundNotice->setDelay(ms);
}

// --- Start-up -------------------------------------------------------------------------------

void TTaxiClient::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A show event comes again after, e.g., a minimise and restore; only the first one starts the
    // sequence.
    if (m_shown)
        return;
    m_shown = true;
    Redimensionare();
    // Duration 0: the map is there at once, with no slide.
    m_tabs->slideTo(nav::TabMap, 0);
    m_start->start();
}

void TTaxiClient::firstPass()
{
    InchideMeniuPrincipal();
    m_toolbar->show();
    // Again now that the tool bar is shown: its height comes off the tabs area.
    Redimensionare();
    m_navigator->applyToolbar(currentTab());
    m_toolbar->startRadar();
    // The keyboard starts on the map: arrows move it, Enter fixes the location.
    mapScreen()->mapWidget()->setFocus(Qt::OtherFocusReason);
    retranslate();
}

// --- Screens and the side menu --------------------------------------------------------------

void TTaxiClient::showTab(int tab)
{
    // The call screen's rows are fitted to the current client size before it slides in.
    if (tab == nav::TabCall)
        m_screens->call().layOutRows(clientSize());
    m_tabs->slideTo(tab, m_times.slide);
    m_navigator->applyToolbar(tab);
    // Controls filled for this screen get their names; the keyboard lands on the screen.
    access::NameControls(this, language());
    access::FocusFirstIn(m_tabs->widget(tab));
    // The internet verdict is acted on while the map shows.
    m_services.session().setConnectivityWatched(tab == nav::TabMap);
}

void TTaxiClient::placeMenu()
{
    const int width = layout::MenuWidth(m_tabsArea->size());
    // A closed menu sits one width left of the tabs area, out of view; e.g. a width of 300 gives x
    // = −300.
    m_menu->setGeometry(m_menu->isOpen() ? 0 : -width, 0, width, m_tabsArea->height());
}

void TTaxiClient::InchideMeniuPrincipal()
{
    // Through the animation helper, so that an opening slide still running stops here.
    AnimateProperty(m_menu, "pos", QPoint(-m_menu->width(), 0), 0);
    // Read before hide(), which takes the focus out of the menu; afterwards the check could not
    // see that the menu had it.
    const bool menuHadFocus = m_menu->isAncestorOf(QApplication::focusWidget());
    m_menu->hide();
    if (menuHadFocus)
        m_toolbar->button(0)->setFocus(Qt::OtherFocusReason);
    // The tool bar's pressed signal is connected before the screen set exists, so this method can
    // run while m_screens is still null.
    if (m_screens)
        m_screens->carCallout().close();
}

void TTaxiClient::toggleMenu()
{
    if (m_menu->isOpen()) {
        InchideMeniuPrincipal();
        return;
    }
    // Starts out of view and slides to x = 0 over m_times.menu.
    m_menu->move(-m_menu->width(), 0);
    m_menu->show();
    m_menu->raise();
    AnimateProperty(m_menu, "pos", QPoint(0, 0), m_times.menu);
    // After show(), so the menu's controls are visible when they are named and focused.
    access::NameControls(m_menu, language());
    access::FocusFirstIn(m_menu);
}

// --- Layout and language --------------------------------------------------------------------

void TTaxiClient::Redimensionare()
{
    const QSize client = clientSize();
    // The scale is kept in m_uiScale for uiScale() and handed to the tool bar and map layout.
    const double s = layout::UiScale(client);
    m_uiScale = s;
    const int w = client.width();
    const int barHeight = m_toolbar->layOut(w, s);
    m_toolbar->move(0, 0);
    const int top = m_toolbar->isHidden() ? 0 : barHeight;
    m_tabsArea->setGeometry(0, top, w, client.height() - top);
    m_tabs->setGeometry(m_tabsArea->rect());
    MapScreen *map = mapScreen();
    // The map is sized first: layOutOverlays and the busy indicator's layOut both read the map's
    // size.
    map->resize(m_tabs->size());
    map->layOut(s);
    m_screens->layOutOverlays();
    placeMenu();
    m_start->layOut();

    // Until connecting has begun the information box stays hidden.
    if (!m_start->isConnecting())
        ArataInfo(QString());
}

void TTaxiClient::FormResize()
{
    // The same fitting as in showTab, so rows follow the new size when the call screen shows.
    if (currentTab() == nav::TabCall)
        m_screens->call().layOutRows(clientSize());
    Redimensionare();
    // Restarted on each resize, giving one late layout after resizing stops.
    m_resizeTimer->start();
}

void TTaxiClient::retranslate()
{
    // The caption table first, then captions and names outside it.
    Traducere(this, language());
    // Captions outside the caption table.
    setWindowTitle(app::AppTitle);
    setProperty(DialogLanguageProperty, language());
    m_screens->retranslate(language());
    // Every control's accessible name in the new language (picture buttons by their picture).
    m_toolbar->setLanguage(language());
    access::NameControls(this, language());
}

// --- Overlays -------------------------------------------------------------------------------

void TTaxiClient::ArataInfo(const QString &sxText)
{
    m_screens->map().ArataInfo(sxText);
}

void TTaxiClient::ArataTips(const QString &sxText, TipsStyle sxTip)
{
    m_screens->map().ArataTips(sxText, sxTip);
}

// --- Life cycle and closing ------------------------------------------------------------------

void TTaxiClient::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layout::PassFontOn(this); // the passenger's font reaches every text
    // Only activation changes reach the session and the background notice.
    if (event->type() != QEvent::ActivationChange)
        return;
    const bool active = isActiveWindow();
    m_services.session().setAppActive(active);
    m_backgroundNotice->windowActivated(active);
}

void TTaxiClient::askToClose()
{
    // Only Yes has a handler; No leaves the window open. The close runs 100 ms later from the
    // timer, not inside the question's handler.
    AskYesNo(this, GetTranslate(language(), texts::CloseQuestion), [this] { m_closeTimer->start(); });
}

void TTaxiClient::TMCloseTimer()
{
    m_closeTimer->stop();
    // Set before close() so that closeEvent grants it rather than asking again.
    m_closeConfirmed = true;
    // Map tiles come only from the cache from here on.
    mapScreen()->mapWidget()->Tiles().SetCacheOnly(true);
    m_services.session().CloseApp();
    close();
}

void TTaxiClient::closeEvent(QCloseEvent *event)
{
    // The passenger's own request (from the window system) is confirmed first; a close the
    // program asks for itself (after confirmation, at session end, in tests) is granted.
    if (event->spontaneous() && !m_closeConfirmed) {
        // Ignoring keeps the window open while the question is asked.
        event->ignore();
        askToClose();
        return;
    }
    // Set here too, so that closes the program asks for itself also read as confirmed through
    // closeConfirmed().
    m_closeConfirmed = true;
    m_services.session().CloseApp();
    QMainWindow::closeEvent(event);
}

bool TTaxiClient::eventFilter(QObject *watched, QEvent *event)
{
    // Resize events can arrive while the constructor is still running; until the navigator exists,
    // the screens that FormResize uses may not be there either. Returning false still lets the
    // widget handle its resize.
    if (watched == m_layoutMain && event->type() == QEvent::Resize && m_navigator) {
        FormResize();
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace taxi
