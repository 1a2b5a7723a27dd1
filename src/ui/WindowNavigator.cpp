/*
 * Routes the frame's controls to the screens' controllers and to the frame's own operations: the
 * three tool bar buttons, the side menu entries, the back and menu keys and the information box.
 * The constructor wires all these signals once and parents the navigator to the frame.
 * applyToolbar asks nav::DecideToolbar for the buttons of a tab and caches the right button's
 * action in m_rightAction, and RTButon3Click later dispatches on that cached action. m_radarShown
 * and m_scheduledOrder are cached copies that feed navContext. m_radarShown is refreshed by
 * radarStateChanged and cleared by the left button; m_scheduledOrder is refreshed at the start of
 * each applyToolbar.
 */
#include "ui/WindowNavigator.h"

#include "app/ClientServices.h"
#include "core/HelpTexts.h"
#include "core/Texts.h"
#include "ui/ScreenSet.h"
#include "ui/StartSequence.h"
#include "ui/TaxiClient.h"
#include "ui/frame/Dialogs.h"
#include "ui/frame/SideMenu.h"
#include "ui/frame/ToolBar.h"
#include "ui/frame/WindowUtil.h"
#include "ui/map/MapController.h"
#include "ui/map/MapWidget.h"
#include "ui/map/RadarController.h"
#include "ui/screens/addresses/AddressEditController.h"
#include "ui/screens/addresses/AddressListScreen.h"
#include "ui/screens/call/CallController.h"
#include "ui/screens/call/CallScreen.h"
#include "ui/screens/filter/FilterCallout.h"
#include "ui/screens/filter/FilterController.h"
#include "ui/screens/history/HistoryController.h"
#include "ui/screens/map/CarCallout.h"
#include "ui/screens/messages/MessagesController.h"
#include "ui/screens/order/OrderController.h"
#include "ui/screens/personal/PersonalController.h"
#include "ui/screens/personal/PersonalScreen.h"
#include "ui/screens/schedule/ScheduleController.h"
#include "ui/screens/settings/SettingsController.h"

#include <QApplication>
#include <QPushButton>
#include <QToolButton>

namespace taxi {

using nav::RightAction;

// QObject(&frame) makes the frame the parent, so the navigator is deleted with it. The services,
// screens, start sequence, tool bar and menu are held by reference and must outlive it.
WindowNavigator::WindowNavigator(ClientServices &services, TTaxiClient &frame, ScreenSet &screens, StartSequence &start,
                                 ToolBar &toolbar, SideMenu &menu)
    : QObject(&frame)
    , m_services(services)
    , m_frame(frame)
    , m_screens(screens)
    , m_start(start)
    , m_toolbar(toolbar)
    , m_menu(menu)
{
    // The tool bar buttons map by position: left to RTButon1Click, centre to RTButon2Click, right
    // to RTButon3Click.
    connect(&m_toolbar, &ToolBar::leftClicked, this, &WindowNavigator::RTButon1Click);
    connect(&m_toolbar, &ToolBar::centreClicked, this, &WindowNavigator::RTButon2Click);
    connect(&m_toolbar, &ToolBar::rightClicked, this, &WindowNavigator::RTButon3Click);
    connect(&m_menu, &SideMenu::itemClicked, this, &WindowNavigator::MenuItemClick);
    connect(&m_screens, &ScreenSet::infoClicked, this, &WindowNavigator::RInfoClick);
    connect(&m_screens, &ScreenSet::mainScreenRequested, this, &WindowNavigator::ArataEcranPrincipal);
    // The agreement request goes straight to the start sequence without passing through the
    // navigator.
    connect(&m_screens, &ScreenSet::agreementNeeded, &m_start, &StartSequence::PoliticaSecuritate);
    // The buttons are recomputed for whatever tab is current when the screens report a change, not
    // for a fixed tab.
    connect(&m_screens, &ScreenSet::toolbarChanged, this, [this] { applyToolbar(m_frame.currentTab()); });
    connect(&m_screens, &ScreenSet::radarStateChanged, this, &WindowNavigator::radarStateChanged);
    // Start-up asks for personal data through the same method as menu entry 2, so the request is
    // ignored while an order is active.
    connect(&m_start, &StartSequence::personalDataNeeded, this, [this] { ShowScreenPersonal(true); });
}

int WindowNavigator::language() const
{
    // This language index is what GetTranslate and the help and about texts below receive.
    return m_services.language();
}

// A snapshot for nav::DecideToolbar. The radar and schedule flags are cached values, so they are
// only as fresh as the last radarStateChanged or applyToolbar.
nav::NavContext WindowNavigator::navContext() const
{
    const DispatchSession &session = m_services.session();
    nav::NavContext c;
    c.appMode = m_services.orders().appMode();
    // ExistaComandaActiva returns an int, and any nonzero value counts as an order under way.
    c.orderUnderWay = session.ExistaComandaActiva() != 0;
    c.radarShown = m_radarShown;
    c.carsSelected = session.state().CarsSelected;
    c.scheduledOrderExists = m_scheduledOrder;
    return c;
}

void WindowNavigator::applyToolbar(int tab)
{
    // Refreshed before navContext is built, so this decision and later menu and right-button
    // choices use the scheduler's current answer.
    m_scheduledOrder = m_services.scheduler().exists();
    const nav::ToolbarState state = nav::DecideToolbar(tab, navContext());
    // An empty left picture keeps the previous one, while the right picture is set every time,
    // even when its cell is hidden.
    if (!state.left.isEmpty())
        m_toolbar.setButtonImage(0, state.left);
    m_toolbar.setCellVisible(1, state.centreVisible);
    m_toolbar.setCellVisible(2, state.rightVisible);
    m_toolbar.setButtonImage(2, state.right);
    // RTButon3Click acts on this cached value, so the right button does what the last applied
    // state said even if the context has moved on since.
    m_rightAction = state.rightAction;
}

void WindowNavigator::radarStateChanged()
{
    // Cached for navContext before the toolbar is recomputed below.
    m_radarShown = m_screens.radar().radarShown();
    const bool onMap = m_frame.currentTab() == nav::TabMap;
    // The turning picture had the focus while searching; the map takes it back.
    if (const QWidget *focused = QApplication::focusWidget();
        !m_services.radar().isRunning() && (!focused || !focused->isVisible()) && onMap)
        m_screens.mapScreen().mapWidget()->setFocus(Qt::OtherFocusReason);
    // Only the map tab's buttons depend on the radar, so other tabs keep theirs.
    if (onMap)
        applyToolbar(nav::TabMap);
}

// Returns to browsing, shuts the menu and shows the map tab, then calls VerificaProgramare on the
// schedule controller once the map tab is current.
void WindowNavigator::ArataEcranPrincipal()
{
    m_services.orders().returnToBrowsing();
    m_frame.InchideMeniuPrincipal();
    m_frame.showTab(nav::TabMap);
    m_screens.scheduleController().VerificaProgramare();
}

// --- The tool bar -------------------------------------------------------------------------------

void WindowNavigator::RTButon1Click()
{
    // Without the agreement, the left button only brings the agreement back, on every screen.
    if (!m_services.agreement()) {
        m_start.PoliticaSecuritate();
        return;
    }
    const int tab = m_frame.currentTab();
    const int appMode = m_services.orders().appMode();
    // A search running stops; a result shown while browsing is left (the menu stays shut).
    const bool leftRadar = tab == nav::TabMap && appMode == 1 && m_screens.radar().leaveRadar();
    // This runs for every tab, so leaving any screen with the left button stops a running radar
    // and clears the cached flag.
    m_services.radar().stop();
    m_radarShown = false;
    if (tab == nav::TabSettings)
        m_screens.settingsController().CitesteSetari();
    (void)HideKeyboard();
    // The personal tab is left only when validate returns no message. Otherwise the message is
    // shown and the method returns before the menu or the tab changes.
    if (tab == nav::TabPersonal) {
        m_screens.personalController().CitestePersonal();
        if (const auto message = m_screens.personalController().validate()) {
            ShowMessage(&m_frame, GetTranslate(language(), *message));
            return;
        }
    }
    // Menu visibility is recomputed from appMode, dispatch 1's email and the cached schedule flag
    // before placeMenu and before any toggleMenu below.
    m_menu.updateVisibility(nav::MenuContext{appMode, true, m_services.config().dispatch(1).email, m_scheduledOrder});
    m_frame.placeMenu();

    switch (tab) {
    case nav::TabMap:
        // On the map, appMode 3 hands the click to the order controller and appMode 2 leaves order
        // preparation. In appMode 1, a true leaveRadar clears the tips and recomputes the buttons.
        // Every other case toggles the side menu.
        if (appMode == 3) {
            m_screens.orderController().RButon1Click();
        } else if (appMode == 2) {
            leaveOrderPreparation();
        } else if (leftRadar) {
            m_screens.map().ArataTips(QString(), TipsStyle::Unchanged);
            applyToolbar(nav::TabMap);
        } else {
            m_frame.toggleMenu();
        }
        break;
    case nav::TabOrder:
    case nav::TabAddressEdit:
        m_frame.InchideMeniuPrincipal();
        m_frame.showTab(nav::TabMap);
        break;
    case nav::TabSchedule:
        // The schedule screen goes back to the order screen when its controller asks for that;
        // otherwise it goes to the main screen.
        if (m_screens.scheduleController().returnToOrderScreen())
            m_frame.showTab(nav::TabOrder);
        else
            ArataEcranPrincipal();
        break;
    default:
        ArataEcranPrincipal();
        break;
    }
}

void WindowNavigator::leaveOrderPreparation()
{
    // Back to browsing: the pickup point is free again, the radar result forgotten.
    m_services.orders().returnToBrowsing();
    // Forgetting the radar result before applyToolbar lets the recomputed map buttons reflect
    // browsing again.
    m_screens.radar().forgetResult();
    m_frame.InchideMeniuPrincipal();
    m_screens.map().ArataTips(QString(), TipsStyle::Unchanged);
    applyToolbar(nav::TabMap);
}

void WindowNavigator::RTButon2Click()
{
    // On the order screen the radar looks for the free cars around the fixed point: the map
    // shows again for it.
    if (m_frame.currentTab() == nav::TabOrder && m_services.agreement()) {
        m_frame.InchideMeniuPrincipal();
        m_frame.showTab(nav::TabMap);
        applyToolbar(nav::TabMap);
    }
    // Without the agreement, centreButton runs whatever tab is shown.
    if (m_frame.currentTab() == nav::TabMap || m_services.radar().isRunning() || !m_services.agreement())
        m_screens.radar().centreButton();
}

void WindowNavigator::RTButon3Click()
{
    if (!m_services.agreement()) {
        m_start.PoliticaSecuritate();
        return;
    }
    const int language = this->language();
    // Dispatch follows the action cached by the last applyToolbar, not the picture on the button.
    switch (m_rightAction) {
    case RightAction::OpenMessages:
        m_frame.InchideMeniuPrincipal();
        m_screens.messagesController().ShowScreenSendMessage();
        m_frame.showTab(nav::TabMessages);
        break;
    case RightAction::SavedAddresses:
        // In appMode 2 this button behaves like the information box.
        if (m_services.orders().appMode() == 2) {
            RInfoClick();
            break;
        }
        m_frame.InchideMeniuPrincipal();
        // With a scheduled order, the schedule tab opens only if ShowScreenProgram(false)
        // succeeds. If it fails nothing opens, because the address list is reached only when there
        // is no scheduled order.
        if (m_scheduledOrder && m_screens.scheduleController().ShowScreenProgram(false))
            m_frame.showTab(nav::TabSchedule);
        else if (!m_scheduledOrder)
            m_screens.openAddressList();
        break;
    case RightAction::SavePersonal:
        savePersonal();
        break;
    case RightAction::SaveSettings:
        saveSettings();
        break;
    case RightAction::DeleteHistory:
        // The deletion runs only inside the confirmation's callback, never directly from the
        // click.
        AskBeforeDestroying(&m_frame, GetTranslate(language, texts::DeleteHistoryQuestion),
                            [this] { m_screens.historyController().StergeTotIstoricul(); });
        break;
    case RightAction::DeleteMessages:
        AskBeforeDestroying(&m_frame, GetTranslate(language, texts::DeleteAllMessagesQuestion),
                            [this] { m_screens.messagesController().StergeToateMesajele(); });
        break;
    case RightAction::OpenSchedule:
        // Passes whether the order tab is current, and the tab switches only when the controller
        // agrees.
        if (m_screens.scheduleController().ShowScreenProgram(m_frame.currentTab() == nav::TabOrder))
            m_frame.showTab(nav::TabSchedule);
        break;
    case RightAction::CancelSchedule:
        AskBeforeDestroying(&m_frame, GetTranslate(language, texts::CancelScheduleQuestion),
                            [this] { m_screens.scheduleController().AnulareProgramareComanda(); });
        break;
    case RightAction::Schedule:
        m_screens.scheduleController().ProgramareComanda();
        break;
    case RightAction::None:
        break;
    }
}

void WindowNavigator::savePersonal()
{
    PersonalController &personal = m_screens.personalController();
    // Validation comes before saving, and a failed check keeps the personal screen open with its
    // message.
    if (const auto message = personal.validate()) {
        ShowMessage(&m_frame, GetTranslate(language(), *message));
        return;
    }
    if (!personal.SalveazaPersonal())
        return; // the passenger was told; the stored data stay and start-up waits
    // After a successful save the frame relays out and returns to the map, and start-up resumes
    // last.
    m_frame.Redimensionare();
    ArataEcranPrincipal();
    m_start.resumeAfterPersonalData();
}

void WindowNavigator::saveSettings()
{
    SettingsController &settings = m_screens.settingsController();
    if (!settings.SalveazaSetari())
        return; // the passenger was told; the previous settings stay
    // Texts are retranslated before the frame's Redimensionare and before returning to the map.
    m_frame.retranslate();
    m_frame.Redimensionare();
    ArataEcranPrincipal();
    // The settings are read back after the main screen is shown.
    settings.CitesteSetari();
    // Route lines and points drawn for the old settings go.
    m_services.routes().clearRoute();
    m_screens.mapScreen().mapWidget()->ClearLines();
    m_screens.mapScreen().mapWidget()->ClearPoints();
}

// --- The side menu and the keys -----------------------------------------------------------------

void WindowNavigator::MenuItemClick(int ixItem)
{
    // The menu shuts before any entry acts, including entries that then do nothing.
    m_frame.InchideMeniuPrincipal();
    // Read once here, but only entry 8 uses it directly; entries 1, 2 and 7 check again inside the
    // methods they call.
    const bool orderUnderWay = m_services.session().ExistaComandaActiva() != 0;
    const int language = this->language();
    // Entry numbers are the side menu's item indexes. Any other number falls to default, where
    // only the menu shutting above has happened.
    switch (ixItem) {
    case 1:
        ShowScreenSettings(true);
        break;
    case 2:
        ShowScreenPersonal(true);
        break;
    case 3:
        m_screens.openAddressList();
        break;
    case 4:
        m_screens.filter().toggle();
        break;
    case 5:
        ShowScreenCallTel(true);
        break;
    case 6:
        m_screens.messagesController().ShowScreenSendMessage();
        m_frame.showTab(nav::TabMessages);
        break;
    case 7:
        TrimiteReclamatie();
        break;
    case 8:
        // With an order under way entry 8 does nothing and shows no message.
        if (orderUnderWay)
            break;
        // The no-schedule message also appears when a scheduled order exists but
        // ShowScreenProgram(false) declines.
        if (m_scheduledOrder && m_screens.scheduleController().ShowScreenProgram(false))
            m_frame.showTab(nav::TabSchedule);
        else
            ShowMessage(&m_frame, GetTranslate(language, texts::NoScheduledOrder));
        break;
    case 9:
        m_frame.showTab(nav::TabHistory);
        m_screens.historyController().CitesteComenzi();
        break;
    case 10:
        m_start.PoliticaSecuritate();
        break;
    case 11:
        ShowMessage(&m_frame, AjutorText(language));
        break;
    case 12:
        ShowMessage(&m_frame, DespreText(language));
        break;
    default:
        break;
    }
}

void WindowNavigator::BackKey()
{
    // Each press undoes one layer, innermost first: the keyboard, the car callout, the filter
    // callout, the address list callout, then the menu.
    if (HideKeyboard())
        return;
    if (m_screens.carCallout().isOpen()) {
        m_screens.carCallout().close();
        return;
    }
    if (m_screens.filter().callout().isOpen()) {
        m_screens.filter().closeOrBack();
        return;
    }
    if (m_screens.addressList().calloutOpen()) {
        m_screens.addressList().closeCallout();
        return;
    }
    // A menu still sliding in counts as open: the back key takes it away again.
    if (m_menu.isVisible()) {
        m_frame.InchideMeniuPrincipal();
        return;
    }
    // On the browsing map the back key asks to close the window instead of acting as the left
    // button.
    if (m_frame.currentTab() == nav::TabMap && m_services.orders().appMode() == 1) {
        m_frame.askToClose();
        return;
    }
    // On the personal-data screen the left button itself refuses to leave invalid data.
    RTButon1Click();
}

void WindowNavigator::MenuKey()
{
    if (m_menu.isVisible()) {
        m_frame.InchideMeniuPrincipal();
        return;
    }
    // It opens the menu only on the map while the left button shows the "Meniu" picture. The
    // picture name is compared because only the right button's action is cached.
    if (m_toolbar.isVisible() && m_frame.currentTab() == nav::TabMap && m_toolbar.buttonImage(0) == u"Meniu")
        RTButon1Click();
}

void WindowNavigator::RInfoClick()
{
    // Returns at once unless the start sequence reports isConnecting.
    if (!m_start.isConnecting())
        return;
    // With an order under way the box only shuts the menu.
    if (m_services.session().ExistaComandaActiva() != 0) {
        m_frame.InchideMeniuPrincipal();
        return;
    }
    m_screens.addressEditController().openForPickup();
    m_frame.showTab(nav::TabAddressEdit);
}

// --- Screens opened from the menu ---------------------------------------------------------------

void WindowNavigator::ShowScreenSettings(bool sxShow)
{
    // A false flag or an active order makes the call do nothing.
    if (!sxShow || m_services.session().ExistaComandaActiva() != 0)
        return;
    m_screens.settingsController().CitesteSetari();
    m_frame.showTab(nav::TabSettings);
}

void WindowNavigator::ShowScreenPersonal(bool sxShow)
{
    if (!sxShow || m_services.session().ExistaComandaActiva() != 0)
        return;
    m_frame.showTab(nav::TabPersonal);
    // Without the agreement the screen still shows, but no field is given the focus.
    if (m_services.agreement())
        m_screens.personal().focusFirstBlank();
}

void WindowNavigator::ShowScreenCallTel(bool sxShow)
{
    // true refills the calls and shows the tab; false only lays the existing rows out again for
    // the current client size.
    if (sxShow) {
        m_screens.callController().fillCalls();
        m_frame.showTab(nav::TabCall); // lays the rows out for the window's size
    } else {
        m_screens.call().layOutRows(m_frame.clientSize());
    }
}

void WindowNavigator::TrimiteReclamatie()
{
    // With an order under way the menu is shut and nothing is sent.
    if (m_services.session().ExistaComandaActiva() != 0) {
        m_frame.InchideMeniuPrincipal();
        return;
    }
    m_screens.callController().TrimiteReclamatie();
}

} // namespace taxi
