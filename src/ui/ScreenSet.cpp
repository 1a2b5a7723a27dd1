/*
 * Builds every page of the window's sliding tabs, creates a controller for each and forwards their
 * requests through ScreenSet's own signals (tab changes, menu closing, agreement, toolbar, info),
 * so the window listens to a single object. The constructor's order matters: screens come first,
 * then the map controller, whose screen and callout the filter, car callout, radar, order,
 * schedule and history controllers need; settings are read and the map applied only once all
 * connections exist. Afterwards the window passes changes down through setAnimationTimes,
 * layOutOverlays and retranslate.
 */
#include "ui/ScreenSet.h"

#include "app/ClientServices.h"
#include "ui/frame/Navigation.h"
#include "ui/frame/SlidingTabs.h"
#include "ui/frame/WindowUtil.h"
#include "ui/map/MapController.h"
#include "ui/map/RadarController.h"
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

#include <QPushButton>

namespace taxi {

ScreenSet::ScreenSet(ClientServices &services, SlidingTabs &tabs, QWidget *window, SoundPlayer *sounds,
                     DesktopNotifier *notifier, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_window(window)
    , m_tabs(tabs)
{
    // Every controller below takes a reference to a screen created here, so this must run first.
    buildScreens(tabs);
    buildMap();
    // Created after buildMap because the next connection uses m_map.
    m_settingsController = new SettingsController(m_services, *m_settings, this);
    connect(m_map, &MapController::providerApplied, m_settingsController, &SettingsController::showProvider);
    m_personalController = new PersonalController(m_services, *m_personal, this);
    m_callController = new CallController(m_services, *m_call, this);
    buildOrderFlow(sounds, notifier);
    buildAddressScreens();
    // Needs the map, filter and address list controllers, so it comes after every builder;
    // AnimationTimes{} supplies the default durations.
    setAnimationTimes(AnimationTimes{});

    // Settings are read and the map switched only now, so a providerApplied emitted while
    // switching already reaches the settings controller.
    m_settingsController->CitesteSetari();
    m_map->SchimbaMap();
}

ScreenSet::~ScreenSet() = default;

QWidget *ScreenSet::page(int tab) const
{
    // Pages were added in nav order, so a nav tab constant is also the stack index.
    return m_tabs.widget(tab);
}

int ScreenSet::currentTab() const
{
    return m_tabs.currentIndex();
}

CarCalloutPanel &ScreenSet::carCallout() const
{
    return m_map->callout();
}

void ScreenSet::buildScreens(SlidingTabs &tabs)
{
    m_mapScreen = new MapScreen(&tabs);
    m_settings = new SettingsScreen(&tabs);
    m_personal = new PersonalScreen(&tabs);
    m_call = new CallScreen(&tabs);
    m_orderScreen = new OrderScreen(&tabs);
    m_scheduleScreen = new ScheduleScreen(&tabs);
    m_historyScreen = new HistoryScreen(&tabs);
    m_messagesScreen = new MessagesScreen(&tabs);
    m_addressList = new AddressListScreen(&tabs);
    m_addressEdit = new AddressEditScreen(&tabs);
    // Indexed by the nav constants; the static_assert stops the build if their numbering changes
    // while this order does not.
    const QWidget *const pages[nav::TabCount] = {
        /* TabMap */ m_mapScreen,           /* TabAddressList */ m_addressList,
        /* TabSettings */ m_settings,       /* TabPersonal */ m_personal,
        /* TabAddressEdit */ m_addressEdit, /* TabHistory */ m_historyScreen,
        /* TabMessages */ m_messagesScreen, /* TabCall */ m_call,
        /* TabOrder */ m_orderScreen,       /* TabSchedule */ m_scheduleScreen,
    };
    static_assert(nav::TabMap == 0 && nav::TabAddressList == 1 && nav::TabSettings == 2 && nav::TabPersonal == 3 &&
                  nav::TabAddressEdit == 4 && nav::TabHistory == 5 && nav::TabMessages == 6 && nav::TabCall == 7 &&
                  nav::TabOrder == 8 && nav::TabSchedule == 9);
    for (int tab = 0; tab < nav::TabCount; ++tab) {
        // The array holds const pointers only; the pages themselves are modifiable.
        auto *page = const_cast<QWidget *>(pages[tab]);
        page->setProperty("tab", tab);
        // A page without a name gets TabItem plus its 1-based index, for example tab 0 becomes
        // TabItem1.
        if (page->objectName().isEmpty())
            page->setObjectName(QStringLiteral("TabItem") + QString::number(tab + 1));
        tabs.addWidget(page);
    }
    // The map is the first page shown.
    tabs.setCurrentIndex(nav::TabMap);
    connect(m_mapScreen, &MapScreen::infoClicked, this, &ScreenSet::infoClicked);
}

void ScreenSet::buildMap()
{
    m_map = new MapController(m_services, *m_mapScreen, this);
    connect(m_map, &MapController::agreementNeeded, this, &ScreenSet::agreementNeeded);
    connect(m_map, &MapController::menuCloseRequested, this, &ScreenSet::menuCloseRequested);
    connect(m_map, &MapController::carCountChanged, this, &ScreenSet::carCountChanged);

    // Filters, the car callout's buttons, the radar and the nearest car's arrival time.
    m_filter = new FilterController(m_services, *m_mapScreen, m_map->callout(), this);
    connect(m_map, &MapController::filterRequested, m_filter, &FilterController::toggle);
    m_carCalloutController = new CarCalloutController(m_services, *m_mapScreen, m_map->callout(), this);
    // Opening messages from the car callout closes the menu before switching to the messages tab.
    connect(m_carCalloutController, &CarCalloutController::messagesRequested, this, [this] {
        Q_EMIT menuCloseRequested();
        Q_EMIT tabRequested(nav::TabMessages);
    });
    m_radar = new RadarController(m_services, *m_mapScreen, *m_map, this);
    // The radar's radius is drawn over the map through this painter; m_radar is already set when
    // the lambda is stored.
    m_map->setOverlayPainter([this](QPainter &painter) { m_radar->paintRadius(painter); });
    connect(m_radar, &RadarController::agreementNeeded, this, &ScreenSet::agreementNeeded);
    connect(m_radar, &RadarController::menuCloseRequested, this, &ScreenSet::menuCloseRequested);
    connect(m_radar, &RadarController::radarStateChanged, this, &ScreenSet::radarStateChanged);
}

void ScreenSet::buildOrderFlow(SoundPlayer *sounds, DesktopNotifier *notifier)
{
    // Needs the map controller, so the order flow is built after buildMap.
    m_orderController = new OrderController(m_services, *m_orderScreen, *m_mapScreen, *m_map, sounds, m_window, this);
    connect(m_mapScreen->orderButton(), &QPushButton::clicked, m_orderController, &OrderController::RButon1Click);
    connect(m_orderController, &OrderController::agreementNeeded, this, &ScreenSet::agreementNeeded);
    connect(m_orderController, &OrderController::orderScreenRequested, this, [this] {
        Q_EMIT menuCloseRequested();
        Q_EMIT tabRequested(nav::TabOrder);
    });
    connect(m_orderController, &OrderController::mapRequested, this, [this] { Q_EMIT tabRequested(nav::TabMap); });
    connect(m_orderController, &OrderController::toolbarChanged, this, &ScreenSet::toolbarChanged);

    m_historyController = new HistoryController(m_services, *m_historyScreen, *m_mapScreen, this);
    connect(m_historyController, &HistoryController::mapRequested, this, &ScreenSet::mainScreenRequested);

    m_messagesController = new MessagesController(m_services, *m_messagesScreen, m_window, this);

    // Takes the order screen and order controller, so it is created after both.
    m_scheduleController = new ScheduleController(m_services, *m_scheduleScreen, *m_orderScreen, *m_orderController,
                                                  *m_mapScreen, notifier, sounds, m_window, this);
    connect(m_scheduleController, &ScheduleController::orderScreenRequested, this,
            [this] { Q_EMIT tabRequested(nav::TabOrder); });
    connect(m_scheduleController, &ScheduleController::mapRequested, this, &ScreenSet::mainScreenRequested);
    connect(m_scheduleController, &ScheduleController::toolbarChanged, this, &ScreenSet::toolbarChanged);
}

void ScreenSet::buildAddressScreens()
{
    m_addressListController = new AddressListController(m_services, *m_addressList, m_window, this);
    connect(m_addressListController, &AddressListController::mapRequested, this, [this] {
        Q_EMIT menuCloseRequested();
        Q_EMIT tabRequested(nav::TabMap);
    });
    // The lambda reads m_addressEditController only when it runs, so it may be connected before
    // that controller is created below.
    connect(m_addressListController, &AddressListController::editRequested, this, [this](int id) {
        m_addressEditController->openForSaved(id);
        Q_EMIT tabRequested(nav::TabAddressEdit);
    });
    m_addressEditController = new AddressEditController(m_services, *m_addressEdit, m_window, this);
    connect(m_addressEditController, &AddressEditController::infoRequested, this, &ScreenSet::infoRequested);
    connect(m_addressEditController, &AddressEditController::finished, this, [this] {
        (void)HideKeyboard();
        Q_EMIT tabRequested(nav::TabMap);
    });
}

void ScreenSet::openAddressList()
{
    // The saved addresses are read again before the list is shown.
    m_addressListController->CitesteAdrese();
    Q_EMIT tabRequested(nav::TabAddressList);
    m_addressList->setFocus();
}

void ScreenSet::setAnimationTimes(const AnimationTimes &times)
{
    m_map->setAnimationTimes(times);
    m_filter->callout().setAnimationTimes(times);
    // The address list takes only the overlay duration.
    m_addressListController->setCalloutDuration(times.overlay);
}

void ScreenSet::layOutOverlays()
{
    m_radar->layOut();
    m_filter->layOut();
}

void ScreenSet::retranslate(int language)
{
    m_filter->layOut();
    m_orderController->retranslate(language);
    m_messagesScreen->retranslate(language);
    m_historyScreen->retranslate(language);
    // The schedule screen refills its lists in the new language instead of retranslating.
    m_scheduleScreen->fillLists(language);
    m_addressListController->retranslate(language);
    m_addressEditController->retranslate(language);
}

} // namespace taxi
