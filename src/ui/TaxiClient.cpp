#include "ui/TaxiClient.h"

#include "app/ClientServices.h"
#include "core/AppConstants.h"
#include "core/FilterTexts.h"
#include "core/HelpTexts.h"
#include "core/Texts.h"
#include "core/Ticks.h"
#include "ui/frame/Accessibility.h"
#include "ui/frame/Dialogs.h"
#include "ui/frame/FontFollow.h"
#include "ui/frame/LayoutMath.h"
#include "ui/frame/SideMenu.h"
#include "ui/frame/SlidingTabs.h"
#include "ui/frame/ToolBar.h"
#include "ui/frame/WindowUtil.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapController.h"
#include "ui/map/RadarController.h"
#include "ui/map/RadarOverlay.h"
#include "ui/platform/BackgroundNotice.h"
#include "ui/platform/DesktopNotifier.h"
#include "ui/platform/Sounds.h"
#include "ui/screens/addresses/AddressEditController.h"
#include "ui/screens/addresses/AddressEditScreen.h"
#include "ui/screens/addresses/AddressListController.h"
#include "ui/screens/addresses/AddressListScreen.h"
#include "ui/screens/call/CallController.h"
#include "ui/screens/call/CallScreen.h"
#include "ui/screens/filter/FilterCallout.h"
#include "ui/screens/filter/FilterController.h"
#include "ui/screens/history/HistoryController.h"
#include "ui/screens/history/HistoryScreen.h"
#include "ui/screens/map/CarCallout.h"
#include "ui/screens/map/CarCalloutController.h"
#include "ui/screens/messages/MessagesController.h"
#include "ui/screens/messages/MessagesScreen.h"
#include "ui/screens/order/OrderController.h"
#include "ui/screens/order/OrderScreen.h"
#include "ui/screens/personal/PersonalController.h"
#include "ui/screens/personal/PersonalScreen.h"
#include "ui/screens/schedule/ScheduleController.h"
#include "ui/screens/schedule/ScheduleScreen.h"
#include "ui/screens/settings/SettingsController.h"
#include "ui/screens/settings/SettingsScreen.h"
#include "ui/text/Captions.h"
#include "ui/text/IconSet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QTransform>

namespace taxi {

using nav::RightAction;

namespace {

QTimer *oneShot(QObject *parent, int interval)
{
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    return timer;
}

} // namespace

TTaxiClient::TTaxiClient(ClientServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("TaxiClient"));

    // The services' state: records, dispatch table, keys, the first probe, where the map opens.
    m_services.Initialise();
    DispatchSession &session = m_services.session();

    m_layoutMain = new QWidget(this);
    m_layoutMain->setObjectName(QStringLiteral("LayoutMain"));
    m_layoutMain->setAttribute(Qt::WA_StyledBackground);
    m_layoutMain->setStyleSheet(QStringLiteral("#LayoutMain{background:#E0E0E0;}"));
    m_layoutMain->installEventFilter(this);
    setCentralWidget(m_layoutMain);
    buildToolbar();
    buildScreens();
    m_toolbar->hide(); // shown by the first pass of the start timer

    // The busy indicator belongs to the map: it spins there while start-up waits, under the
    // side menu and under every other screen.
    m_busy = new QProgressBar(m_mapScreen);
    m_busy->setObjectName(QStringLiteral("AniIndicator1"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(120, 14);
    m_busy->hide();

    m_sounds = new SoundPlayer(m_services.paths().audioDir, this);

    m_startTimer = oneShot(this, 100);
    connect(m_startTimer, &QTimer::timeout, this, &TTaxiClient::TMStartTimer);
    m_connectTimer = oneShot(this, 3000);
    connect(m_connectTimer, &QTimer::timeout, this, &TTaxiClient::TMConnectTimer);
    m_closeTimer = oneShot(this, 100);
    connect(m_closeTimer, &QTimer::timeout, this, &TTaxiClient::TMCloseTimer);
    m_resizeTimer = oneShot(this, 100);
    connect(m_resizeTimer, &QTimer::timeout, this, &TTaxiClient::Redimensionare);

    // Leaving the window while an order runs: a notification brings the passenger back.
    m_notifier = new DesktopNotifier(this);
    connect(m_notifier, &DesktopNotifier::activated, this, [this](const QString &) { BringToFrontNow(this); });
    m_backgroundNotice = new BackgroundNotice(m_services, *m_notifier, this);
    setWindowTitle(app::AppTitle);

    // The map screen's rules and the other screens' controllers.
    m_map = new MapController(m_services, *m_mapScreen, this);
    m_map->setAnimationTimes(m_times);
    connect(m_map, &MapController::agreementNeeded, this, &TTaxiClient::PoliticaSecuritate);
    connect(m_map, &MapController::menuCloseRequested, this, &TTaxiClient::InchideMeniuPrincipal);
    connect(m_map, &MapController::filterRequested, this, &TTaxiClient::filterRequested);
    connect(m_map, &MapController::carCountChanged, m_toolbar, &ToolBar::showCarCount);
    // Filters, the car callout's buttons, the radar and the nearest car's arrival time.
    m_filter = new FilterController(m_services, *m_mapScreen, m_map->callout(), this);
    connect(this, &TTaxiClient::filterRequested, m_filter, &FilterController::toggle);
    m_carCalloutController = new CarCalloutController(m_services, *m_mapScreen, m_map->callout(), this);
    connect(m_carCalloutController, &CarCalloutController::messagesRequested, this, [this] {
        InchideMeniuPrincipal();
        showTab(nav::TabMessages);
    });
    m_radarController = new RadarController(m_services, *m_mapScreen, *m_map, this);
    m_map->setOverlayPainter([this](QPainter &painter) { m_radarController->paintRadius(painter); });
    connect(m_radarController, &RadarController::agreementNeeded, this, &TTaxiClient::PoliticaSecuritate);
    connect(m_radarController, &RadarController::menuCloseRequested, this, &TTaxiClient::InchideMeniuPrincipal);
    connect(m_radarController, &RadarController::radarStateChanged, this, [this] {
        m_radarShown = m_radarController->radarShown();
        // The turning picture had the focus while searching; the map takes it back.
        if (const QWidget *focused = QApplication::focusWidget();
            !m_services.radar().isRunning() && (!focused || !focused->isVisible()) && currentTab() == nav::TabMap)
            m_mapScreen->mapWidget()->setFocus(Qt::OtherFocusReason);
        if (currentTab() == nav::TabMap)
            applyToolbar(nav::TabMap);
    });
    connect(m_toolbar, &ToolBar::centreClicked, this, &TTaxiClient::RTButon2Click);
    m_settingsController = new SettingsController(m_services, *m_settings, this);
    connect(m_map, &MapController::providerApplied, m_settingsController, &SettingsController::showProvider);
    m_personalController = new PersonalController(m_services, *m_personal, this);
    m_callController = new CallController(m_services, *m_call, this);
    buildOrderFlow();
    buildAddressScreens();

    m_settingsController->CitesteSetari();
    m_map->SchimbaMap();
    m_services.reloadAgreement();
    (void)session;

    // The back key: Escape anywhere in the window.
    auto *back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, &TTaxiClient::BackKey);
    // The menu from the keyboard: F10 and the Menu key.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto *menuKey = new QShortcut(keys, this);
        menuKey->setContext(Qt::WindowShortcut);
        connect(menuKey, &QShortcut::activated, this, &TTaxiClient::MenuKey);
    }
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

CarCalloutPanel &TTaxiClient::carCallout()
{
    return m_map->callout();
}

fleet::FleetLayer &TTaxiClient::fleet()
{
    return m_map->fleet();
}

bool TTaxiClient::agreementAccepted() const
{
    return m_services.agreement();
}

int TTaxiClient::language() const
{
    return m_services.language();
}

void TTaxiClient::buildToolbar()
{
    m_toolbar = new ToolBar(m_layoutMain);
    m_toolbar->setButtonImage(0, QStringLiteral("Meniu"));
    m_toolbar->setButtonImage(2, m_scheduledOrder ? QStringLiteral("Ceas") : QStringLiteral("Adrese"));
    connect(m_toolbar, &ToolBar::leftClicked, this, &TTaxiClient::RTButon1Click);
    connect(m_toolbar, &ToolBar::rightClicked, this, &TTaxiClient::RTButon3Click);
    connect(m_toolbar, &ToolBar::pressed, this, &TTaxiClient::InchideMeniuPrincipal);
}

void TTaxiClient::buildScreens()
{
    m_tabsArea = new QWidget(m_layoutMain);
    m_tabsArea->setObjectName(QStringLiteral("LayoutTabs"));
    m_tabs = new SlidingTabs(m_tabsArea);

    m_mapScreen = new MapScreen(m_tabs);
    m_settings = new SettingsScreen(m_tabs);
    m_personal = new PersonalScreen(m_tabs);
    m_call = new CallScreen(m_tabs);
    m_orderScreen = new OrderScreen(m_tabs);
    m_scheduleScreen = new ScheduleScreen(m_tabs);
    m_historyScreen = new HistoryScreen(m_tabs);
    m_messagesScreen = new MessagesScreen(m_tabs);
    m_addressList = new AddressListScreen(m_tabs);
    m_addressEdit = new AddressEditScreen(m_tabs);
    for (int tab = 0; tab < nav::TabCount; ++tab) {
        QWidget *page = nullptr;
        switch (tab) {
        case nav::TabMap:
            page = m_mapScreen;
            break;
        case nav::TabSettings:
            page = m_settings;
            break;
        case nav::TabPersonal:
            page = m_personal;
            break;
        case nav::TabCall:
            page = m_call;
            break;
        case nav::TabOrder:
            page = m_orderScreen;
            break;
        case nav::TabSchedule:
            page = m_scheduleScreen;
            break;
        case nav::TabHistory:
            page = m_historyScreen;
            break;
        case nav::TabMessages:
            page = m_messagesScreen;
            break;
        case nav::TabAddressList:
            page = m_addressList;
            break;
        case nav::TabAddressEdit:
            page = m_addressEdit;
            break;
        default:
            page = new QWidget(m_tabs);
            break;
        }
        page->setProperty("tab", tab);
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("TabItem") + QString::number(tab + 1));
        m_tabs->addWidget(page);
    }
    m_tabs->setCurrentIndex(nav::TabMap);

    connect(m_mapScreen->orderButton(), &QPushButton::clicked, this, &TTaxiClient::orderButtonClicked);
    connect(m_mapScreen, &MapScreen::infoClicked, this, &TTaxiClient::RInfoClick);

    m_menu = new SideMenu(m_tabsArea);
    m_menu->hide();
    connect(m_menu, &SideMenu::itemClicked, this, &TTaxiClient::MenuItemClick);
}

void TTaxiClient::setAnimationTimes(const AnimationTimes &times)
{
    m_times = times;
    m_map->setAnimationTimes(times);
    m_filter->callout().setAnimationTimes(times);
    m_addressListController->setCalloutDuration(times.overlay);
}

void TTaxiClient::setStartIntervals(int firstMs, int repeatMs)
{
    m_startTimer->setInterval(firstMs);
    m_repeatInterval = repeatMs;
}

int TTaxiClient::currentTab() const
{
    return m_tabs->currentIndex();
}

nav::NavContext TTaxiClient::navContext() const
{
    const DispatchSession &session = m_services.session();
    nav::NavContext c;
    c.appMode = m_services.orders().appMode();
    c.orderUnderWay = session.ExistaComandaActiva() != 0;
    c.radarShown = m_radarShown;
    c.carsSelected = session.state().CarsSelected;
    c.scheduledOrderExists = m_scheduledOrder;
    return c;
}

// --- Start-up -------------------------------------------------------------------------------

void TTaxiClient::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    Redimensionare();
    m_tabs->slideTo(nav::TabMap, 0);
    m_startTimer->start();
}

void TTaxiClient::TMStartTimer()
{
    m_startTimer->stop();
    if (!m_startedOnce) {
        m_startedOnce = true;
        m_startTimer->setInterval(m_repeatInterval);
        m_busy->show();
        m_busy->raise();
        InchideMeniuPrincipal();
        m_toolbar->show();
        Redimensionare();
        applyToolbar(currentTab());
        m_toolbar->startRadar();
        // The keyboard starts on the map: arrows move it, Enter fixes the location.
        m_mapScreen->mapWidget()->setFocus(Qt::OtherFocusReason);
        m_settingsController->CitesteSetari();
        Traducere(this, language());
        retranslate();
        VerificaFisiereAudio(m_services.paths().audioDir);
    }

    if (!m_personalController->CitestePersonal()) {
        m_busy->hide();
        ShowScreenPersonal(true);
        if (!m_services.reloadAgreement())
            PoliticaSecuritate();
        return; // saving the personal data starts the sequence again
    }
    if (!m_services.reloadAgreement()) {
        m_busy->hide();
        PoliticaSecuritate(); // accepting starts the sequence again
        return;
    }
    if (m_services.session().RefreshInternetVerdict()) {
        m_busy->hide();
        m_noInternetCount = 0;
        ArataInfo(QString());
        if (!m_connecting) {
            m_connecting = true;
            m_connectTimer->start();
            MesajMiscareHarta();
        }
        return;
    }
    if (++m_noInternetCount >= 4) {
        m_noInternetCount = 0;
        ArataInfo(GetTranslate(language(), texts::NoInternet));
    }
    m_startTimer->start(m_repeatInterval);
}

void TTaxiClient::MesajMiscareHarta()
{
    ArataInfo(GetTranslate(language(), texts::MoveMapHint));
}

void TTaxiClient::TMConnectTimer()
{
    m_connectTimer->stop();
    m_services.session().Connect(0);
    m_services.session().StartThread();
    m_services.startLocation();
}

// --- The order flow ---------------------------------------------------------------------------

void TTaxiClient::buildOrderFlow()
{
    m_orderController = new OrderController(m_services, *m_orderScreen, *m_mapScreen, *m_map, m_sounds, this, this);
    connect(this, &TTaxiClient::orderButtonClicked, m_orderController, &OrderController::RButon1Click);
    connect(m_orderController, &OrderController::agreementNeeded, this, &TTaxiClient::PoliticaSecuritate);
    connect(m_orderController, &OrderController::orderScreenRequested, this, [this] {
        InchideMeniuPrincipal();
        showTab(nav::TabOrder);
    });
    connect(m_orderController, &OrderController::mapRequested, this, [this] { showTab(nav::TabMap); });
    connect(m_orderController, &OrderController::toolbarChanged, this, [this] { applyToolbar(currentTab()); });

    m_historyController = new HistoryController(m_services, *m_historyScreen, *m_mapScreen, this);
    connect(m_historyController, &HistoryController::mapRequested, this, &TTaxiClient::ArataEcranPrincipal);
    connect(this, &TTaxiClient::deleteHistoryConfirmed, m_historyController, &HistoryController::StergeTotIstoricul);

    m_messagesController = new MessagesController(m_services, *m_messagesScreen, this, this);
    connect(this, &TTaxiClient::deleteMessagesConfirmed, m_messagesController,
            &MessagesController::StergeToateMesajele);

    m_scheduleController = new ScheduleController(m_services, *m_scheduleScreen, *m_orderScreen, *m_orderController,
                                                  *m_mapScreen, m_notifier, m_sounds, this, this);
    connect(this, &TTaxiClient::scheduleRequested, m_scheduleController, &ScheduleController::ProgramareComanda);
    connect(this, &TTaxiClient::cancelScheduleConfirmed, m_scheduleController,
            &ScheduleController::AnulareProgramareComanda);
    connect(m_scheduleController, &ScheduleController::orderScreenRequested, this, [this] { showTab(nav::TabOrder); });
    connect(m_scheduleController, &ScheduleController::mapRequested, this, &TTaxiClient::ArataEcranPrincipal);
    connect(m_scheduleController, &ScheduleController::toolbarChanged, this, [this] { applyToolbar(currentTab()); });
}

// --- Saved addresses ----------------------------------------------------------------------------

void TTaxiClient::buildAddressScreens()
{
    m_addressListController = new AddressListController(m_services, *m_addressList, this, this);
    connect(m_addressListController, &AddressListController::mapRequested, this, [this] {
        InchideMeniuPrincipal();
        showTab(nav::TabMap);
    });
    connect(m_addressListController, &AddressListController::editRequested, this, [this](int id) {
        m_addressEditController->openForSaved(id);
        showTab(nav::TabAddressEdit);
    });
    m_addressEditController = new AddressEditController(m_services, *m_addressEdit, this, this);
    connect(m_addressEditController, &AddressEditController::infoRequested, this, &TTaxiClient::ArataInfo);
    connect(m_addressEditController, &AddressEditController::finished, this, [this] {
        (void)HideKeyboard();
        showTab(nav::TabMap);
    });
}

void TTaxiClient::openAddressList()
{
    m_addressListController->CitesteAdrese();
    showTab(nav::TabAddressList);
    m_addressList->setFocus();
}

// --- Settings, personal data, privacy ---------------------------------------------------------

void TTaxiClient::ShowScreenSettings(bool sxShow)
{
    if (!sxShow || m_services.session().ExistaComandaActiva() != 0)
        return;
    m_settingsController->CitesteSetari();
    showTab(nav::TabSettings);
}

void TTaxiClient::ShowScreenPersonal(bool sxShow)
{
    if (!sxShow || m_services.session().ExistaComandaActiva() != 0)
        return;
    showTab(nav::TabPersonal);
    if (m_services.agreement())
        m_personal->focusFirstBlank();
}

void TTaxiClient::PoliticaSecuritate()
{
    AskYesNo(
        this, PoliticaSecuritateText(language()),
        [this] {
            if (!m_services.setAgreement(true)) {
                ShowMessage(this, GetTranslate(language(), texts::SettingsNotSaved));
                return;
            }
            if (currentTab() == nav::TabPersonal)
                m_personal->focusFirstBlank();
            else if (!m_connecting)
                m_startTimer->start(100);
        },
        [this] {
            if (!m_services.setAgreement(false))
                ShowMessage(this, GetTranslate(language(), texts::SettingsNotSaved));
        });
}

// --- Navigation ---------------------------------------------------------------------------------

void TTaxiClient::applyToolbar(int tab)
{
    m_scheduledOrder = m_services.scheduler().exists();
    const nav::ToolbarState state = nav::DecideToolbar(tab, navContext());
    if (!state.left.isEmpty())
        m_toolbar->setButtonImage(0, state.left);
    m_toolbar->setCellVisible(1, state.centreVisible);
    m_toolbar->setCellVisible(2, state.rightVisible);
    m_toolbar->setButtonImage(2, state.right);
    m_rightAction = state.rightAction;
}

void TTaxiClient::showTab(int tab)
{
    if (tab == nav::TabCall)
        m_call->layOutRows(m_layoutMain->size());
    m_tabs->slideTo(tab, m_times.slide);
    applyToolbar(tab);
    // Controls filled for this screen get their names; the keyboard lands on the screen.
    access::NameControls(this, language());
    access::FocusFirstIn(m_tabs->widget(tab));
    // The internet verdict is acted on while the map shows.
    m_services.session().setConnectivityWatched(tab == nav::TabMap);
}

void TTaxiClient::ArataEcranPrincipal()
{
    m_services.orders().returnToBrowsing();
    InchideMeniuPrincipal();
    showTab(nav::TabMap);
    m_scheduleController->VerificaProgramare();
}

void TTaxiClient::placeMenu()
{
    const int width = layout::MenuWidth(m_tabsArea->size());
    m_menu->setGeometry(m_menu->isOpen() ? 0 : -width, 0, width, m_tabsArea->height());
}

void TTaxiClient::InchideMeniuPrincipal()
{
    // Through the animation helper, so that an opening slide still running stops here.
    AnimateProperty(m_menu, "pos", QPoint(-m_menu->width(), 0), 0);
    const bool menuHadFocus = m_menu->isAncestorOf(QApplication::focusWidget());
    m_menu->hide();
    if (menuHadFocus)
        m_toolbar->button(0)->setFocus(Qt::OtherFocusReason);
    if (m_map)
        m_map->callout().close();
}

void TTaxiClient::toggleMenu()
{
    if (m_menu->isOpen()) {
        InchideMeniuPrincipal();
        return;
    }
    m_menu->move(-m_menu->width(), 0);
    m_menu->show();
    m_menu->raise();
    AnimateProperty(m_menu, "pos", QPoint(0, 0), m_times.menu);
    access::NameControls(m_menu, language());
    access::FocusFirstIn(m_menu);
}

void TTaxiClient::MenuItemClick(int ixItem)
{
    InchideMeniuPrincipal();
    const bool orderUnderWay = m_services.session().ExistaComandaActiva() != 0;
    const int language = this->language();
    switch (ixItem) {
    case 1:
        ShowScreenSettings(true);
        break;
    case 2:
        ShowScreenPersonal(true);
        break;
    case 3:
        openAddressList();
        break;
    case 4:
        Q_EMIT filterRequested();
        break;
    case 5:
        ShowScreenCallTel(true);
        break;
    case 6:
        m_messagesController->ShowScreenSendMessage();
        showTab(nav::TabMessages);
        break;
    case 7:
        TrimiteReclamatie();
        break;
    case 8:
        if (orderUnderWay)
            break;
        if (m_scheduledOrder && m_scheduleController->ShowScreenProgram(false))
            showTab(nav::TabSchedule);
        else
            ShowMessage(this, GetTranslate(language, texts::NoScheduledOrder));
        break;
    case 9:
        showTab(nav::TabHistory);
        m_historyController->CitesteComenzi();
        break;
    case 10:
        PoliticaSecuritate();
        break;
    case 11:
        ShowMessage(this, AjutorText(language));
        break;
    case 12:
        ShowMessage(this, DespreText(language));
        break;
    default:
        break;
    }
}

bool TTaxiClient::HideKeyboard()
{
    QInputMethod *input = QGuiApplication::inputMethod();
    if (!input || !input->isVisible())
        return false;
    input->hide();
    return true;
}

void TTaxiClient::RTButon1Click()
{
    if (!m_services.agreement()) {
        PoliticaSecuritate();
        return;
    }
    const int tab = currentTab();
    const int appMode = m_services.orders().appMode();
    // A search running stops; a result shown while browsing is left (the menu stays shut).
    const bool leftRadar = tab == nav::TabMap && appMode == 1 && m_radarController->leaveRadar();
    m_services.radar().stop();
    m_radarShown = false;
    if (tab == nav::TabSettings)
        m_settingsController->CitesteSetari();
    (void)HideKeyboard();
    if (tab == nav::TabPersonal) {
        m_personalController->CitestePersonal();
        if (const auto message = m_personalController->validate()) {
            ShowMessage(this, GetTranslate(language(), *message));
            return;
        }
    }
    m_menu->updateVisibility(nav::MenuContext{appMode, true, m_services.config().dispatch(1).email, m_scheduledOrder});
    placeMenu();

    switch (tab) {
    case nav::TabMap:
        if (appMode == 3) {
            Q_EMIT orderButtonClicked();
        } else if (appMode == 2) {
            // Back to browsing: the pickup point is free again, the radar result forgotten.
            m_services.orders().returnToBrowsing();
            m_radarController->forgetResult();
            InchideMeniuPrincipal();
            m_mapScreen->findChild<QLabel *>(QStringLiteral("CButon1"))
                ->setText(GetTranslate(language(), texts::FixedMyLocation));
            m_mapScreen->orderButton()->setAccessibleName(GetTranslate(language(), texts::FixedMyLocation));
            ArataTips(QString(), QString());
            applyToolbar(nav::TabMap);
        } else if (leftRadar) {
            ArataTips(QString(), QString());
            applyToolbar(nav::TabMap);
        } else {
            toggleMenu();
        }
        break;
    case nav::TabOrder:
    case nav::TabAddressEdit:
        InchideMeniuPrincipal();
        showTab(nav::TabMap);
        break;
    case nav::TabSchedule:
        if (m_scheduleController->returnToOrderScreen())
            showTab(nav::TabOrder);
        else
            ArataEcranPrincipal();
        break;
    default:
        ArataEcranPrincipal();
        break;
    }
}

void TTaxiClient::RTButon2Click()
{
    if (currentTab() == nav::TabMap || m_services.radar().isRunning() || !m_services.agreement())
        m_radarController->centreButton();
}

void TTaxiClient::RTButon3Click()
{
    if (!m_services.agreement()) {
        PoliticaSecuritate();
        return;
    }
    const int language = this->language();
    switch (m_rightAction) {
    case RightAction::OpenMessages:
        InchideMeniuPrincipal();
        m_messagesController->ShowScreenSendMessage();
        showTab(nav::TabMessages);
        break;
    case RightAction::SavedAddresses:
        if (m_services.orders().appMode() == 2) {
            RInfoClick();
            break;
        }
        InchideMeniuPrincipal();
        if (m_scheduledOrder && m_scheduleController->ShowScreenProgram(false))
            showTab(nav::TabSchedule);
        else if (!m_scheduledOrder)
            openAddressList();
        break;
    case RightAction::SavePersonal:
        if (const auto message = m_personalController->validate()) {
            ShowMessage(this, GetTranslate(language, *message));
            break;
        }
        if (!m_personalController->SalveazaPersonal())
            break; // the passenger was told; the stored data stay and start-up waits
        Redimensionare();
        ArataEcranPrincipal();
        if (!m_connecting) {
            m_busy->show();
            m_busy->raise();
            m_startTimer->start(500);
        }
        break;
    case RightAction::SaveSettings:
        if (!m_settingsController->SalveazaSetari())
            break; // the passenger was told; the previous settings stay
        Traducere(this, this->language());
        retranslate();
        Redimensionare();
        ArataEcranPrincipal();
        m_settingsController->CitesteSetari();
        // Route lines and points drawn for the old settings go.
        m_services.routes().clearRoute();
        m_mapScreen->mapWidget()->ClearLines();
        m_mapScreen->mapWidget()->ClearPoints();
        break;
    case RightAction::DeleteHistory:
        AskYesNo(this, GetTranslate(language, texts::DeleteHistoryQuestion),
                 [this] { Q_EMIT deleteHistoryConfirmed(); });
        break;
    case RightAction::DeleteMessages:
        AskYesNo(this, GetTranslate(language, texts::DeleteAllMessagesQuestion),
                 [this] { Q_EMIT deleteMessagesConfirmed(); });
        break;
    case RightAction::OpenSchedule:
        if (m_scheduleController->ShowScreenProgram(currentTab() == nav::TabOrder))
            showTab(nav::TabSchedule);
        break;
    case RightAction::CancelSchedule:
        AskYesNo(this, GetTranslate(language, texts::CancelScheduleQuestion),
                 [this] { Q_EMIT cancelScheduleConfirmed(); });
        break;
    case RightAction::Schedule:
        Q_EMIT scheduleRequested();
        break;
    case RightAction::None:
        break;
    }
}

void TTaxiClient::RInfoClick()
{
    if (!m_connecting)
        return;
    if (m_services.session().ExistaComandaActiva() != 0) {
        InchideMeniuPrincipal();
        return;
    }
    m_addressEditController->openForPickup();
    showTab(nav::TabAddressEdit);
}

void TTaxiClient::BackKey()
{
    if (HideKeyboard())
        return;
    if (carCallout().isOpen()) {
        carCallout().close();
        return;
    }
    if (m_filter->callout().isOpen()) {
        m_filter->closeOrBack();
        return;
    }
    if (m_addressList->calloutOpen()) {
        m_addressList->closeCallout();
        return;
    }
    // A menu still sliding in counts as open: the back key takes it away again.
    if (m_menu->isVisible()) {
        InchideMeniuPrincipal();
        return;
    }
    if (currentTab() == nav::TabMap && m_services.orders().appMode() == 1) {
        askToClose();
        return;
    }
    // On the personal-data screen the left button itself refuses to leave invalid data.
    RTButon1Click();
}

void TTaxiClient::MenuKey()
{
    if (m_menu->isVisible()) {
        InchideMeniuPrincipal();
        return;
    }
    if (m_toolbar->isVisible() && currentTab() == nav::TabMap && m_toolbar->buttonImage(0) == u"Meniu")
        RTButon1Click();
}

void TTaxiClient::ShowScreenCallTel(bool sxShow)
{
    if (sxShow) {
        m_callController->fillCalls();
        showTab(nav::TabCall);
    }
    m_call->layOutRows(m_layoutMain->size());
}

void TTaxiClient::TrimiteReclamatie()
{
    if (m_services.session().ExistaComandaActiva() != 0) {
        InchideMeniuPrincipal();
        return;
    }
    m_callController->TrimiteReclamatie();
}

void TTaxiClient::setUrlOpener(UrlOpener opener)
{
    m_callController->setUrlOpener(std::move(opener));
}

// --- Layout ---------------------------------------------------------------------------------

void TTaxiClient::Redimensionare()
{
    const QSize client = m_layoutMain->size();
    const double s = layout::UiScale(client);
    m_uiScale = s;
    const int w = client.width();
    const int barHeight = m_toolbar->layOut(w, s);
    m_toolbar->move(0, 0);
    const int top = m_toolbar->isHidden() ? 0 : barHeight;
    m_tabsArea->setGeometry(0, top, w, client.height() - top);
    m_tabs->setGeometry(m_tabsArea->rect());
    m_mapScreen->resize(m_tabs->size());
    m_mapScreen->layOut(s);
    if (m_radarController) {
        m_radarController->layOut();
        m_filter->layOut();
    }
    placeMenu();
    m_busy->move(m_mapScreen->width() / 2 - m_busy->width() / 2, m_mapScreen->height() / 3 - m_busy->height() / 2);

    // Until connecting has begun the information box stays hidden.
    if (!m_connecting)
        ArataInfo(QString());
}

void TTaxiClient::FormResize()
{
    if (currentTab() == nav::TabCall)
        ShowScreenCallTel(false);
    Redimensionare();
    m_resizeTimer->start();
}

// --- Overlays -------------------------------------------------------------------------------

void TTaxiClient::ArataInfo(const QString &sxText)
{
    m_map->ArataInfo(sxText);
}

void TTaxiClient::ArataTips(const QString &sxText, const QString &sxTip)
{
    m_map->ArataTips(sxText, sxTip);
}

void TTaxiClient::retranslate()
{
    // Captions outside the caption table.
    setWindowTitle(app::AppTitle);
    setProperty(DialogLanguageProperty, language());
    m_filter->layOut();
    m_orderController->retranslate(language());
    m_messagesScreen->retranslate(language());
    m_scheduleScreen->fillLists(language());
    m_addressListController->retranslate(language());
    m_addressEditController->retranslate(language());
    // Every control's accessible name in the new language (picture buttons by their picture).
    m_toolbar->setLanguage(language());
    access::NameControls(this, language());
}

// --- Life cycle and closing ------------------------------------------------------------------

void TTaxiClient::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layout::PassFontOn(this); // the passenger's font reaches every text
    if (event->type() != QEvent::ActivationChange)
        return;
    const bool active = isActiveWindow();
    m_services.session().setAppActive(active);
    m_backgroundNotice->windowActivated(active);
}

void TTaxiClient::setBackgroundNoticeDelay(int ms)
{
    m_backgroundNotice->setDelay(ms);
}

void TTaxiClient::askToClose()
{
    AskYesNo(this, GetTranslate(language(), texts::CloseQuestion), [this] { m_closeTimer->start(); });
}

void TTaxiClient::TMCloseTimer()
{
    m_closeTimer->stop();
    m_closeConfirmed = true;
    m_mapScreen->mapWidget()->Tiles().SetCacheOnly(true);
    m_services.session().CloseApp();
    close();
}

void TTaxiClient::closeEvent(QCloseEvent *event)
{
    // The passenger's own request (from the window system) is confirmed first; a close the
    // program asks for itself (after confirmation, at session end, in tests) is granted.
    if (event->spontaneous() && !m_closeConfirmed) {
        event->ignore();
        askToClose();
        return;
    }
    m_closeConfirmed = true;
    m_services.session().CloseApp();
    QMainWindow::closeEvent(event);
}

bool TTaxiClient::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_layoutMain && event->type() == QEvent::Resize) {
        FormResize();
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace taxi
