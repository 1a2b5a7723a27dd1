#include "ui/TaxiClient.h"

#include "core/AppConstants.h"
#include "app/SettingsStore.h"
#include "ui/map/FleetLayer.h"
#include "fleet/FleetRules.h"
#include "fleet/MapProviders.h"
#include "ui/WindowUtil.h"
#include "ui/platform/DesktopNotifier.h"
#include "ui/screens/CarCallout.h"
#include "ui/map/MapSetup.h"
#include "ui/map/MapWidget.h"
#include "core/RecordFiles.h"
#include "core/Geo.h"
#include "ui/CallDial.h"
#include "ui/LayoutMath.h"
#include "ui/screens/CallScreen.h"
#include "ui/screens/Dialogs.h"
#include "ui/screens/PersonalScreen.h"
#include "ui/screens/SettingsScreen.h"
#include "ui/screens/SideMenu.h"
#include "ui/screens/SlidingTabs.h"
#include "ui/platform/Sounds.h"
#include "ui/text/Captions.h"
#include "core/HelpTexts.h"
#include "ui/text/IconSet.h"
#include "core/Texts.h"
#include "net/Device.h"
#include "core/Ticks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTransform>

namespace taxi {

using nav::RightAction;

// What the connection core asks of the window.
class TTaxiClient::Hooks : public ClientHooks
{
public:
    explicit Hooks(TTaxiClient *window)
        : m_window(window)
    {
    }
    void ArataInfo(const QString &text) override { m_window->ArataInfo(text); }
    [[nodiscard]] bool IsMapScreenShowing() const override { return m_window->currentTab() == nav::TabMap; }
    void SetMapOnline(bool online) override { m_window->m_mapScreen->mapWidget()->Tiles().SetCacheOnly(!online); }
    void CalculMasiniDisponibile(int client) override
    {
        const ClientState &s = m_window->m_core.state();
        if (!ClientState::isSlot(client))
            return;
        m_window->m_fleetModel->setAppMode(s.AppMode);
        m_window->m_fleetModel->applyCarList(client, s.TcpCon[size_t(client)].sxCarsData);
    }
    void OnConnectionsSuspended() override
    {
        m_window->m_fleet->SetMarkerVisible(false, false);
        m_window->m_carCount->clear();
        m_window->m_carCount->hide();
    }
    void SchimbaMap() override { m_window->SchimbaMap(); }
    void SetMapProviderRowVisible(bool visible) override { m_window->m_settings->setMapRowVisible(visible); }

private:
    TTaxiClient *m_window;
};

namespace {

QTimer *oneShot(QObject *parent, int interval)
{
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    return timer;
}

} // namespace

TTaxiClient::TTaxiClient(DeploymentConfig config, DataPaths paths, QWidget *parent)
    : QMainWindow(parent)
    , m_config(std::move(config))
    , m_paths(std::move(paths))
    , m_core(m_config, m_paths)
    , m_hooks(std::make_unique<Hooks>(this))
{
    setObjectName(QStringLiteral("TaxiClient"));
    m_core.setHooks(m_hooks.get());
    m_openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    // Each group below stands on its own: a failure in one leaves the others to run.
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

    m_sounds = new SoundPlayer(m_paths.audioDir, this);

    m_startTimer = oneShot(this, 100);
    connect(m_startTimer, &QTimer::timeout, this, &TTaxiClient::TMStartTimer);
    m_connectTimer = oneShot(this, 3000);
    connect(m_connectTimer, &QTimer::timeout, this, &TTaxiClient::TMConnectTimer);
    m_closeTimer = oneShot(this, 100);
    connect(m_closeTimer, &QTimer::timeout, this, &TTaxiClient::TMCloseTimer);
    m_resizeTimer = oneShot(this, 100);
    connect(m_resizeTimer, &QTimer::timeout, this, &TTaxiClient::Redimensionare);
    m_displayButtonsTimer = oneShot(this, 100);
    connect(m_displayButtonsTimer, &QTimer::timeout, this, &TTaxiClient::TMDispalyButtons);

    // Leaving the window while an order runs: a notification brings the passenger back.
    m_notifier = new DesktopNotifier(this);
    connect(m_notifier, &DesktopNotifier::activated, this, [this](const QString &) { BringToFrontNow(this); });
    m_backgroundNotice = oneShot(this, 5000);
    connect(m_backgroundNotice, &QTimer::timeout, this, [this] {
        const ClientState &s = m_core.state();
        const int serving = s.ExistaComandaActiva();
        if (isActiveWindow() || serving == 0)
            return;
        m_notifier->Notify(QStringLiteral("TAXIAPP"), s.dispatch(serving).fullName,
                           GetTranslate(s.Language, texts::PressForTaxiOrder));
    });

    // The state of the connection core: records, dispatch table, keys and the first probe.
    m_core.Initialise();
    ClientState &s = m_core.state();
    setWindowTitle(app::AppTitle);

    map::MapWidget *mapWidget = m_mapScreen->mapWidget();
    mapWidget->Tiles().SetCacheRoot(m_paths.mapsDir);
    mapWidget->Tiles().SetCacheOnly(true); // until the probe finds the internet
    mapWidget->SetZoomRange(app::MinZoom, app::MaxZoom);
    // The stored zoom, then the start zoom, centred where the core says the map opens.
    mapWidget->SetZoom(s.MapZoomStart);
    mapWidget->SetZoom(app::StartZoom);
    mapWidget->SetCenter(s.MapCenterLat, s.MapCenterLon);

    // Dragging the map moves the pickup point under the crosshair.
    m_tintaTimer = oneShot(this, 2000);
    connect(m_tintaTimer, &QTimer::timeout, this, &TTaxiClient::TMTinta);
    connect(mapWidget, &map::MapWidget::MapMouseDown, this, [this, mapWidget] {
        const map::GeoPoint centre = mapWidget->Center();
        m_dragStartWorld = mapWidget->LatLonToWorld(centre.lat, centre.lon);
    });
    connect(mapWidget, &map::MapWidget::MapDrag, this, [this, mapWidget] {
        if (m_mapDragging) {
            m_tintaTimer->start();
            return;
        }
        const map::GeoPoint centre = mapWidget->Center();
        if (fleet::CalculDraging(m_dragStartWorld, mapWidget->LatLonToWorld(centre.lat, centre.lon)))
            StartDrag();
    });
    connect(mapWidget, &map::MapWidget::MapDragEnd, this, [this] {
        if (m_mapDragging)
            StopDrag();
    });
    connect(mapWidget, &map::MapWidget::MapMouseUp, this, [this] {
        if (m_mapDragging)
            StopDrag();
    });

    // Keys move the map by 100 pixels or zoom; the pickup point follows the centre.
    connect(mapWidget, &map::MapWidget::MapKeyDown, this, [this, mapWidget](int key, const QString &text) {
        ClientState &state = m_core.state();
        if (!state.InternetOk)
            return;
        const fleet::MapKeyAction action = fleet::KeyAction(key, text);
        if (action.IsNone())
            return;
        if (action.zoomDelta != 0) {
            mapWidget->SetZoom(mapWidget->Zoom() + action.zoomDelta);
            return;
        }
        mapWidget->SetTopLeftWorld(mapWidget->TopLeftWorld() + action.move);
        if (state.ExistaComandaActiva() == 0 && state.AppMode < 2)
            setPickupPoint(mapWidget->Center());
    });
    // Zooming while browsing keeps the pickup point in the centre.
    connect(mapWidget, &map::MapWidget::ZoomChanged, this, [this, mapWidget] {
        const ClientState &state = m_core.state();
        if (!state.InternetOk || state.ExistaComandaActiva() != 0 || state.AppMode >= 2)
            return;
        m_mapScreen->setCrosshairImage(QStringLiteral("Client"));
        if (IsValidPosition(state.AddressLat, state.AddressLon))
            mapWidget->SetCenter(state.AddressLat, state.AddressLon);
    });
    // Zoom buttons: the agreement first; then, while the internet is there, one level around
    // the centre.
    connect(m_mapScreen, &MapScreen::zoomRequested, this, [this, mapWidget](int delta) {
        if (!m_agreement) {
            PoliticaSecuritate();
            return;
        }
        if (!m_core.state().InternetOk)
            return;
        InchideMeniuPrincipal();
        mapWidget->SetZoom(mapWidget->Zoom() + delta);
    });
    // A tap on a point of the address look-up makes it the pickup point.
    connect(mapWidget, &map::MapWidget::PointClick, this, [this, mapWidget] {
        mapWidget->ClearLines();
        if (mapWidget->Points().empty())
            return;
        const map::GeoPoint point = mapWidget->Points().front().position;
        mapWidget->SetCenter(point.lat, point.lon);
        m_fleet->ShowClient(point.lat, point.lon); // OrderLat/OrderLon and marker 0
        if (mapWidget->Zoom() < app::StartZoom)
            mapWidget->SetZoom(app::StartZoom);
        mapWidget->ClearPoints();
    });
    // A long tap, a right click or releasing the space bar asks for the car filter.
    connect(mapWidget, &map::MapWidget::MapLongClick, this, [this] { Q_EMIT filterRequested(); });
    connect(mapWidget, &map::MapWidget::MapRightClick, this, [this] { Q_EMIT filterRequested(); });
    connect(mapWidget, &map::MapWidget::MapKeyUp, this, [this](int key) {
        if (key == Qt::Key_Space)
            Q_EMIT filterRequested();
    });
    // A tap on the map closes the menu and the callouts.
    connect(mapWidget, &map::MapWidget::MapClick, this, [this, mapWidget] {
        if (m_core.state().AppMode != 3)
            mapWidget->ClearLines();
        mapWidget->ClearPoints();
        InchideMeniuPrincipal();
        m_carCallout->close();
    });

    // The cars of every dispatch on the map, with the pickup and assigned-car markers.
    m_fleetModel = new fleet::FleetModel(this);
    m_fleetModel->setDispatches(m_config);
    m_fleet = new fleet::FleetLayer(mapWidget, m_fleetModel, this);
    connect(m_fleetModel, &fleet::FleetModel::countsChanged, this, [this] {
        const int visible = m_fleetModel->visibleCount();
        m_carCount->setText(visible > 0 ? QString::number(visible) : QString());
        m_carCount->setVisible(visible > 0);
    });

    // Taps on markers: a car opens its callout, the pickup marker shows the free cars nearby.
    m_carCallout = new CarCalloutPanel(m_mapScreen);
    m_carCallout->setAnimationTimes(m_times);
    connect(mapWidget, &map::MapWidget::MarkerClick, this, [this](int id) {
        const fleet::FleetLayer::MarkerTap tap =
            m_fleet->mapShapeClick(id, {m_core.state().ExistaComandaActiva(), m_core.state().OrderCarId});
        if (tap.kind == fleet::FleetLayer::MarkerTap::OpenCallout) {
            m_carCallout->fill(tap.callout);
            ArataCarInfo();
        } else if (tap.kind == fleet::FleetLayer::MarkerTap::Info) {
            ArataInfo(tap.info);
        }
    });
    // The location circle: the device position with its accuracy, while browsing.
    mapWidget->SetAfterPaint([this, mapWidget](QPainter &painter) {
        const ClientState &state = m_core.state();
        fleet::DrawLocationCircle(painter, *mapWidget, state.DeviceLat, state.DeviceLon, state.AccuracyRadius,
                                  state.AppMode);
    });

    CitesteSetari();
    SchimbaMap();
    m_agreement = SettingsStore(m_paths.cityDataDir).readAgreement();
    qApp->installEventFilter(this);

    // A phone-shaped portrait window by default; any size lays itself out.
    resize(420, 760);
    setMinimumSize(240, 320);
}

TTaxiClient::~TTaxiClient()
{
    qApp->removeEventFilter(this);
    m_core.CloseApp();
    m_core.setHooks(nullptr);
}

void TTaxiClient::buildToolbar()
{
    m_toolbar = new QWidget(m_layoutMain);
    m_toolbar->setObjectName(QStringLiteral("LayoutToolBar"));
    m_toolbar->setAttribute(Qt::WA_StyledBackground);
    // Flat tool-bar buttons: no frame or fill of their own, a light shade while pressed.
    m_toolbar->setStyleSheet(QStringLiteral("#LayoutToolBar{background:#FFC400;}"
                                            "#LayoutToolBar QToolButton{border:none;background:transparent;}"
                                            "#LayoutToolBar QToolButton:pressed{background:rgba(0,0,0,0.12);"
                                            "border-radius:6px;}"));
    m_toolbar->installEventFilter(this);
    for (int i = 0; i < 3; ++i) {
        m_cells[i] = new QWidget(m_toolbar);
        m_cells[i]->setObjectName(QStringLiteral("LTButon") + QString::number(i + 1));
        m_buttons[i] = new QToolButton(m_cells[i]);
        m_buttons[i]->setObjectName(QStringLiteral("RTButon") + QString::number(i + 1));
        m_buttons[i]->setAutoRaise(true);
        m_buttons[i]->setCursor(Qt::PointingHandCursor);
        m_buttons[i]->setFocusPolicy(Qt::NoFocus);
    }
    m_radar = new QLabel(m_cells[1]);
    m_radar->setObjectName(QStringLiteral("RTRadar"));
    m_radar->setAlignment(Qt::AlignCenter);
    m_radar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_carCount = new QLabel(m_cells[1]);
    m_carCount->setObjectName(QStringLiteral("Numartaxi"));
    m_carCount->setAlignment(Qt::AlignCenter);
    m_carCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_carCount->hide(); // until a car list shows cars
    // The count sits in the radar's centre: a small badge keeps it legible over the picture.
    m_carCount->setStyleSheet(QStringLiteral("QLabel{color:#000000;font-weight:bold;font-size:11px;"
                                              "background:rgba(255,255,255,0.85);border-radius:7px;}"));
    m_buttons[1]->raise();
    setButtonImage(0, QStringLiteral("Meniu"));
    setButtonImage(2, m_scheduledOrder ? QStringLiteral("Ceas") : QStringLiteral("Adrese"));
    connect(m_buttons[0], &QToolButton::clicked, this, &TTaxiClient::RTButon1Click);
    connect(m_buttons[2], &QToolButton::clicked, this, &TTaxiClient::RTButon3Click);

    // The radar picture turns once every 30 s, in steps small enough to look continuous.
    m_radarTimer = new QTimer(this);
    m_radarTimer->setInterval(100);
    connect(m_radarTimer, &QTimer::timeout, this, [this] {
        m_radarAngle = (m_radarAngle + 12) % 3600; // tenths of a degree: 1.2° per 100 ms
        if (!m_radar->isVisible())
            return;
        const int side = m_radar->height();
        const QPixmap base = IconSet::pixmap(QStringLiteral("Radar"), side, devicePixelRatioF());
        QPixmap turned = base.transformed(QTransform().rotate(m_radarAngle / 10.0), Qt::SmoothTransformation);
        const qreal ratio = devicePixelRatioF();
        const QRect middle((turned.width() - base.width()) / 2, (turned.height() - base.height()) / 2, base.width(),
                           base.height());
        QPixmap cut = turned.copy(middle);
        cut.setDevicePixelRatio(ratio);
        m_radar->setPixmap(cut);
    });
}

void TTaxiClient::buildScreens()
{
    m_tabsArea = new QWidget(m_layoutMain);
    m_tabsArea->setObjectName(QStringLiteral("LayoutTabs"));
    m_tabs = new SlidingTabs(m_tabsArea);

    m_mapScreen = new MapScreen(m_tabs);
    m_settings = new SettingsScreen(m_tabs);
    connect(m_settings, &SettingsScreen::mapRowClicked, this, &TTaxiClient::ChangeMapClick);
    m_personal = new PersonalScreen(m_tabs);
    m_call = new CallScreen(m_tabs);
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
    connect(m_call, &CallScreen::callRequested, this, [this](const QString &number) { openUrl(TelUrl(number)); });

    m_menu = new SideMenu(m_tabsArea);
    m_menu->hide();
    connect(m_menu, &SideMenu::itemClicked, this, &TTaxiClient::MenuItemClick);
}

void TTaxiClient::setAnimationTimes(const AnimationTimes &times)
{
    m_times = times;
    m_mapScreen->setAnimationTimes(times);
    if (m_carCallout)
        m_carCallout->setAnimationTimes(times);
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
    const ClientState &s = m_core.state();
    nav::NavContext c;
    c.appMode = s.AppMode;
    c.orderUnderWay = s.ExistaComandaActiva() != 0;
    c.radarShown = m_radarShown;
    c.carsSelected = m_fleetModel->hasSelection();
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
    ClientState &s = m_core.state();
    if (!m_startedOnce) {
        m_startedOnce = true;
        m_startTimer->setInterval(m_repeatInterval);
        m_busy->show();
        m_busy->raise();
        InchideMeniuPrincipal();
        m_toolbar->show();
        Redimensionare();
        applyToolbar(currentTab());
        m_radarTimer->start();
        CitesteSetari();
        Traducere(this, s.Language);
        retranslate();
        VerificaFisiereAudio(m_paths.audioDir);
    }

    if (!CitestePersonal()) {
        m_busy->hide();
        ShowScreenPersonal(true);
        if (!(m_agreement = SettingsStore(m_paths.cityDataDir).readAgreement()))
            PoliticaSecuritate();
        return; // saving the personal data starts the sequence again
    }
    if (!(m_agreement = SettingsStore(m_paths.cityDataDir).readAgreement())) {
        m_busy->hide();
        PoliticaSecuritate(); // accepting starts the sequence again
        return;
    }
    if (s.InternetState.ExistInternet) {
        m_busy->hide();
        m_noInternetCount = 0;
        s.InternetOk = true;
        ArataInfo(QString());
        if (!m_connecting) {
            m_connecting = true;
            m_connectTimer->start();
            MesajMiscareHarta();
        }
        return;
    }
    s.InternetOk = false;
    if (++m_noInternetCount >= 4) {
        m_noInternetCount = 0;
        ArataInfo(GetTranslate(s.Language, texts::NoInternet));
    }
    m_startTimer->start(m_repeatInterval);
}

void TTaxiClient::MesajMiscareHarta()
{
    ArataInfo(GetTranslate(m_core.state().Language, texts::MoveMapHint));
}

void TTaxiClient::TMConnectTimer()
{
    m_connectTimer->stop();
    m_core.Connect(0);
    m_core.StartThread();
}

// --- Settings, personal data, privacy ---------------------------------------------------------

void TTaxiClient::CitesteSetari()
{
    const AppSettings settings = SettingsStore(m_paths.cityDataDir).read(SystemLanguageCode());
    m_settings->load(settings);
    m_core.state().Language = settings.language;
    m_settingClusters = settings.clusters;
    m_mapScreen->mapWidget()->SetClustering(settings.clusters);
    if (m_fleet) {
        m_fleetModel->setSettings(settings.radar, settings.clusters);
        m_fleet->SetLanguage(settings.language);
        m_fleet->UpdateClustering();
    }
    m_core.state().SettingsLoaded = true;
}

void TTaxiClient::SchimbaMap()
{
    const fleet::MapChoice choice = fleet::SchimbaMap(*m_mapScreen->mapWidget(), m_core.state(), m_settingClusters);
    showMapChoice(choice.info.choiceIndex);
    m_settings->setMapRowVisible(choice.rowVisible);
}

void TTaxiClient::showMapChoice(int choiceIndex)
{
    const fleet::ProviderInfo info = fleet::InfoFor(fleet::MapProvider(qBound(0, choiceIndex, 2)));
    m_settings->setMapChoice(info.label, m_core.state().Language == 0 ? info.optionRo : info.optionEn,
                             info.choiceIndex);
}

void TTaxiClient::ChangeMapClick()
{
    const ClientState &s = m_core.state();
    if (!s.InternetOk)
        return;
    showMapChoice(fleet::NextMapChoice(m_settings->mapChoice(), {s.MapKey1, s.MapKey2, s.MapKey3}));
}

void TTaxiClient::SalveazaSetari()
{
    const AppSettings settings = m_settings->settings();
    SettingsStore(m_paths.cityDataDir).write(settings);
    m_core.state().Language = settings.language;
    m_fleet->SetLanguage(settings.language);
    Traducere(this, settings.language);
    retranslate();
}

bool TTaxiClient::CitestePersonal()
{
    const PersonalData data = PersonalStore(m_paths.cityDataDir).read();
    m_personal->load(data);
    m_core.SetPersonalData(data.name, data.phone, data.mail);
    return Runtime().NetworkEnabled;
}

void TTaxiClient::SalveazaPersonal()
{
    PersonalStore(m_paths.cityDataDir).write(m_personal->data());
}

void TTaxiClient::ShowScreenSettings(bool sxShow)
{
    if (!sxShow || m_core.state().ExistaComandaActiva() != 0)
        return;
    CitesteSetari();
    showTab(nav::TabSettings);
}

void TTaxiClient::ShowScreenPersonal(bool sxShow)
{
    if (!sxShow || m_core.state().ExistaComandaActiva() != 0)
        return;
    showTab(nav::TabPersonal);
    if (m_agreement)
        m_personal->focusFirstBlank();
}

void TTaxiClient::PoliticaSecuritate()
{
    const int language = m_core.state().Language;
    AskYesNo(
        this, PoliticaSecuritateText(language),
        [this] {
            SettingsStore(m_paths.cityDataDir).writeAgreement(true);
            m_agreement = true;
            if (currentTab() == nav::TabPersonal)
                m_personal->focusFirstBlank();
            else if (!m_connecting)
                m_startTimer->start(100);
        },
        [this] {
            SettingsStore(m_paths.cityDataDir).writeAgreement(false);
            m_agreement = false;
        });
}

// --- Navigation ---------------------------------------------------------------------------------

void TTaxiClient::setButtonImage(int cell, const QString &name)
{
    QToolButton *button = m_buttons[cell];
    button->setProperty("image", name);
    button->setIcon(name.isEmpty() ? QIcon() : QIcon(IconSet::pixmap(name, 48, 2.0)));
}

void TTaxiClient::applyToolbar(int tab)
{
    const nav::ToolbarState state = nav::DecideToolbar(tab, navContext());
    if (!state.left.isEmpty())
        setButtonImage(0, state.left);
    m_cells[1]->setVisible(state.centreVisible);
    m_cells[2]->setVisible(state.rightVisible);
    setButtonImage(2, state.right);
    m_rightAction = state.rightAction;
}

void TTaxiClient::showTab(int tab)
{
    if (tab == nav::TabCall)
        m_call->layOutRows(m_layoutMain->size());
    m_tabs->slideTo(tab, m_times.slide);
    applyToolbar(tab);
}

void TTaxiClient::ArataEcranPrincipal()
{
    ClientState &s = m_core.state();
    s.AppMode = 1;
    s.SelectedCars.clear();
    m_fleetModel->setAppMode(1);
    m_fleetModel->clearSelection();
    InchideMeniuPrincipal();
    showTab(nav::TabMap);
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
    m_menu->hide();
    if (m_carCallout)
        m_carCallout->close();
}

void TTaxiClient::ArataCarInfo()
{
    m_carCallout->toggle();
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
}

void TTaxiClient::MenuItemClick(int ixItem)
{
    InchideMeniuPrincipal();
    const bool orderUnderWay = m_core.state().ExistaComandaActiva() != 0;
    const int language = m_core.state().Language;
    switch (ixItem) {
    case 1:
        ShowScreenSettings(true);
        break;
    case 2:
        ShowScreenPersonal(true);
        break;
    case 3:
        showTab(nav::TabAddressList);
        break;
    case 4:
        Q_EMIT filterRequested();
        break;
    case 5:
        ShowScreenCallTel(true);
        break;
    case 6:
        showTab(nav::TabMessages);
        break;
    case 7:
        TrimiteReclamatie();
        break;
    case 8:
        if (orderUnderWay)
            break;
        if (m_scheduledOrder)
            showTab(nav::TabSchedule);
        else
            ShowMessage(this, GetTranslate(language, texts::NoScheduledOrder));
        break;
    case 9:
        showTab(nav::TabHistory);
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
    if (!m_agreement) {
        PoliticaSecuritate();
        return;
    }
    ClientState &s = m_core.state();
    const int tab = currentTab();
    m_radarShown = false;
    if (tab == nav::TabSettings)
        CitesteSetari();
    (void)HideKeyboard();
    if (tab == nav::TabPersonal) {
        CitestePersonal();
        if (const auto message = m_personal->normaliseAndValidate()) {
            ShowMessage(this, GetTranslate(s.Language, *message));
            return;
        }
    }
    m_menu->updateVisibility(nav::MenuContext{s.AppMode, true, m_config.dispatch(1).email, m_scheduledOrder});
    placeMenu();

    switch (tab) {
    case nav::TabMap:
        if (s.AppMode == 3) {
            Q_EMIT orderButtonClicked();
        } else if (s.AppMode == 2) {
            // Back to browsing: the pickup point is free again.
            s.AppMode = 1;
            InchideMeniuPrincipal();
            s.SelectedCars.clear();
            m_fleetModel->setAppMode(1);
            m_fleetModel->clearSelection();
            m_mapScreen->findChild<QLabel *>(QStringLiteral("CButon1"))
                ->setText(GetTranslate(s.Language, texts::FixedMyLocation));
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
    default:
        ArataEcranPrincipal();
        break;
    }
}

void TTaxiClient::RTButon3Click()
{
    if (!m_agreement) {
        PoliticaSecuritate();
        return;
    }
    ClientState &s = m_core.state();
    const int language = s.Language;
    switch (m_rightAction) {
    case RightAction::OpenMessages:
        InchideMeniuPrincipal();
        showTab(nav::TabMessages);
        break;
    case RightAction::SavedAddresses:
        if (s.AppMode == 2) {
            RInfoClick();
            break;
        }
        InchideMeniuPrincipal();
        showTab(m_scheduledOrder ? nav::TabSchedule : nav::TabAddressList);
        break;
    case RightAction::SavePersonal:
        if (const auto message = m_personal->normaliseAndValidate()) {
            ShowMessage(this, GetTranslate(language, *message));
            break;
        }
        SalveazaPersonal();
        Redimensionare();
        ArataEcranPrincipal();
        if (!m_connecting) {
            m_busy->show();
            m_busy->raise();
            m_startTimer->start(500);
        }
        break;
    case RightAction::SaveSettings: {
        SalveazaSetari();
        Redimensionare();
        ArataEcranPrincipal();
        CitesteSetari();
        // The provider chosen on the map row, when the passenger may choose it.
        ClientState &state = m_core.state();
        const QString code = fleet::MapCodeAfterSettings(state.DefaultMap, m_settings->mapChoice());
        if (!code.isEmpty()) {
            state.DefaultMap = code;
            SalvareFisier(m_paths.cityFile(QStringLiteral("DefaultMap.dba")),
                          QStringLiteral("[1]") + code + QStringLiteral("[2]"));
        }
        SchimbaMap();
        break;
    }
    case RightAction::DeleteHistory:
        AskYesNo(this, GetTranslate(language, texts::DeleteHistoryQuestion),
                 [this] { Q_EMIT deleteHistoryConfirmed(); });
        break;
    case RightAction::DeleteMessages:
        AskYesNo(this, GetTranslate(language, texts::DeleteAllMessagesQuestion),
                 [this] { Q_EMIT deleteMessagesConfirmed(); });
        break;
    case RightAction::OpenSchedule:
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
    if (m_core.state().ExistaComandaActiva() != 0) {
        InchideMeniuPrincipal();
        return;
    }
    showTab(nav::TabAddressEdit);
}

void TTaxiClient::BackKey()
{
    if (HideKeyboard())
        return;
    if (m_carCallout->isOpen()) {
        m_carCallout->close();
        return;
    }
    if (m_menu->isOpen()) {
        InchideMeniuPrincipal();
        return;
    }
    if (currentTab() == nav::TabMap && m_core.state().AppMode == 1) {
        askToClose();
        return;
    }
    // On the personal-data screen the left button itself refuses to leave invalid data.
    RTButon1Click();
}

void TTaxiClient::ShowScreenCallTel(bool sxShow)
{
    if (sxShow) {
        m_call->setEntries(callList());
        showTab(nav::TabCall);
    }
    m_call->layOutRows(m_layoutMain->size());
}

QStringList TTaxiClient::callList() const
{
    QStringList entries;
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const DispatchConfig &d = m_config.dispatch(i);
        entries << (d.fullName.isEmpty() && d.phone.isEmpty() ? QString() : d.fullName + u'\r' + d.phone);
    }
    return entries;
}

void TTaxiClient::TrimiteReclamatie()
{
    if (m_core.state().ExistaComandaActiva() != 0) {
        InchideMeniuPrincipal();
        return;
    }
    const int language = m_core.state().Language;
    const PersonalData data = m_personal->data();
    const QString body = QStringLiteral("\r\n\r\n") + GetTranslate(language, texts::ComplaintFrom) +
                         QStringLiteral("\r\n") + data.name + QStringLiteral("\r\n") + data.phone;
    openUrl(MailtoUrl(m_config.dispatch(1).email, GetTranslate(language, texts::ComplaintSubject), body));
}

void TTaxiClient::openUrl(const QUrl &url)
{
    if (url.isValid() && m_openUrl)
        (void)m_openUrl(url);
}

// --- Layout ---------------------------------------------------------------------------------

void TTaxiClient::Redimensionare()
{
    const QSize client = m_layoutMain->size();
    const double s = layout::UiScale(client);
    m_uiScale = s;
    const int w = client.width();
    const int barHeight = int(50 * s);
    const int cell = int(48 * s);
    m_toolbar->setGeometry(0, 0, w, barHeight);
    m_cells[0]->setGeometry(2, 2, cell, cell);
    m_cells[1]->setGeometry(int(w / 2.0 - 24 * s), 2, cell, cell);
    m_cells[2]->setGeometry(w - cell, 2, cell, cell);
    for (int i = 0; i < 3; ++i) {
        m_buttons[i]->setGeometry(0, 0, cell, cell);
        m_buttons[i]->setIconSize(QSize(cell - 8, cell - 8));
    }
    m_radar->setGeometry(4, 4, cell - 8, cell - 8);
    m_carCount->setGeometry(cell / 2 - 18, cell - 15, 36, 15);

    const int top = m_toolbar->isHidden() ? 0 : barHeight;
    m_tabsArea->setGeometry(0, top, w, client.height() - top);
    m_tabs->setGeometry(m_tabsArea->rect());
    m_mapScreen->resize(m_tabs->size());
    m_mapScreen->layOut(s);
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
    m_mapScreen->ArataInfo(sxText, m_core.state().AppMode <= 2);
}

void TTaxiClient::ArataTips(const QString &sxText, const QString &sxTip)
{
    m_mapScreen->ArataTips(sxText, sxTip);
}

void TTaxiClient::ShowButtonsLayer(bool sxVal)
{
    m_mapScreen->ShowButtonsLayer(sxVal);
    if (!sxVal && m_carCallout)
        m_carCallout->close(); // hiding the block hides the car callout too
}

void TTaxiClient::ShowProgressBar()
{
    m_mapScreen->ShowProgressBar();
}

void TTaxiClient::HideProgressBar()
{
    m_mapScreen->HideProgressBar();
}

void TTaxiClient::TMDispalyButtons()
{
    m_displayButtonsTimer->stop();
    fleet::FleetLayer::Context &ctx = m_fleet->context();
    if (m_core.state().AppMode == 1)
        ctx.InfoText.clear();
    ShowButtonsLayer(true);
    if (m_fleetModel->reportedCars() > 0) {
        const QString ready = fleet::ReadyCarsText(m_fleetModel->readyCount(), m_core.state().Language);
        ArataInfo(ctx.InfoText.isEmpty() ? ready : ctx.InfoText + QStringLiteral("\r\n") + ready);
    }
}

void TTaxiClient::StartDrag()
{
    m_mapDragging = true;
    m_displayButtonsTimer->stop();
    m_tintaTimer->start();
    ShowButtonsLayer(false);
    if (m_core.state().AppMode == 2)
        return;
    InchideMeniuPrincipal();
    m_mapScreen->setCrosshairImage(QStringLiteral("Clepsidra"));
}

void TTaxiClient::StopDrag()
{
    map::MapWidget *mapWidget = m_mapScreen->mapWidget();
    const map::GeoPoint centre = mapWidget->Center();
    m_dragStartWorld = mapWidget->LatLonToWorld(centre.lat, centre.lon);
    m_tintaTimer->stop();
    m_mapDragging = false;
    m_displayButtonsTimer->start();
    ClientState &s = m_core.state();
    if (s.InternetOk && s.ExistaComandaActiva() == 0 && s.AppMode < 2) {
        // The pickup point follows the crosshair; its address is looked up once the map rests.
        setPickupPoint(centre);
        m_mapScreen->setCrosshairImage(QStringLiteral("Client"));
    }
}

void TTaxiClient::setPickupPoint(map::GeoPoint point)
{
    ClientState &s = m_core.state();
    s.AddressLat = point.lat;
    s.AddressLon = point.lon;
    m_fleetModel->setPickupPoint(point.lat, point.lon);
}

void TTaxiClient::TMTinta()
{
    m_tintaTimer->stop();
    if (m_mapDragging)
        m_displayButtonsTimer->start();
    if (!m_fleet->context().InfoText.isEmpty())
        ArataInfo(m_fleet->context().InfoText);
    if (m_core.state().AppMode != 2)
        m_mapScreen->setCrosshairImage(QStringLiteral("Client"));
}

void TTaxiClient::retranslate()
{
    // Captions outside the caption table.
    setWindowTitle(app::AppTitle);
}

// --- Life cycle and closing ------------------------------------------------------------------

void TTaxiClient::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    ClientState &s = m_core.state();
    if (isActiveWindow()) {
        s.AppLifeState = 2;
        s.BackgroundSince = 0;
        m_backgroundNotice->stop();
        m_notifier->Cancel(QStringLiteral("TAXIAPP"));
    } else {
        s.AppLifeState = 4;
        s.BackgroundSince = Tick();
        if (s.ExistaComandaActiva() != 0)
            m_backgroundNotice->start();
    }
}

void TTaxiClient::setBackgroundNoticeDelay(int ms)
{
    m_backgroundNotice->setInterval(ms);
}

void TTaxiClient::askToClose()
{
    AskYesNo(this, GetTranslate(m_core.state().Language, texts::CloseQuestion), [this] { m_closeTimer->start(); });
}

void TTaxiClient::TMCloseTimer()
{
    m_closeTimer->stop();
    m_core.state().CloseConfirmed = true;
    m_mapScreen->mapWidget()->Tiles().SetCacheOnly(true);
    m_core.CloseApp();
    close();
}

void TTaxiClient::closeEvent(QCloseEvent *event)
{
    // The passenger's own request (from the window system) is confirmed first; a close the
    // program asks for itself (after confirmation, at session end, in tests) is granted.
    if (event->spontaneous() && !m_core.state().CloseConfirmed) {
        event->ignore();
        askToClose();
        return;
    }
    m_core.state().CloseConfirmed = true;
    m_core.CloseApp();
    QMainWindow::closeEvent(event);
}

bool TTaxiClient::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_layoutMain && event->type() == QEvent::Resize) {
        FormResize();
        return false;
    }
    if (watched == m_toolbar && event->type() == QEvent::MouseButtonPress) {
        InchideMeniuPrincipal();
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_Escape && widget && widget->window() == this) {
            BackKey();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace taxi
