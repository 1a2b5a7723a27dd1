#pragma once

#include <QString>

// The frame's decisions, apart from any widget: the screens, what the tool bar shows on each,
// and which side-menu items are offered. The window applies them.
namespace taxi::nav {

// Screens of TabControl1, by tab index.
enum Tab : int {
    TabMap = 0,
    TabAddressList = 1,
    TabSettings = 2,
    TabPersonal = 3,
    TabAddressEdit = 4,
    TabHistory = 5,
    TabMessages = 6,
    TabCall = 7,
    TabOrder = 8,
    TabSchedule = 9,
};
inline constexpr int TabCount = 10;

// What the right tool-bar button does.
enum class RightAction {
    None,
    OpenMessages,   // map, order under way
    SavedAddresses, // map: address list, or the scheduled order when one exists
    SaveSettings,
    SavePersonal,
    DeleteHistory,
    DeleteMessages,
    OpenSchedule,   // order form
    CancelSchedule, // schedule screen with a scheduled order
    Schedule,       // schedule screen without one
};

// What the decisions look at.
struct NavContext {
    int appMode = 1;            // 1 browsing, 2 order being prepared, 3 order under way
    bool orderUnderWay = false; // some dispatch holds the order
    bool radarShown = false;    // radar running or its result shown
    bool carsSelected = false;  // SelectedCars not empty
    bool scheduledOrderExists = false;
};

struct ToolbarState {
    QString left; // picture of the left button; empty keeps the current one
    bool centreVisible = false;
    bool rightVisible = false;
    QString right; // picture of the right button
    RightAction rightAction = RightAction::None;

    friend bool operator==(const ToolbarState &, const ToolbarState &) = default;
};

// The tool bar of screen `tab` (0..9) in `context`.
[[nodiscard]] ToolbarState DecideToolbar(int tab, const NavContext &context);

// Side menu: tags 1..12 of the items.
inline constexpr int MenuItemCount = 12;
struct MenuContext {
    int appMode = 1;
    bool callScreenEnabled = true;
    QString complaintAddresses; // the first DispatchEmail entry
    bool scheduledOrderExists = false;
};
[[nodiscard]] bool MenuItemVisible(int tag, const MenuContext &context);

} // namespace taxi::nav
