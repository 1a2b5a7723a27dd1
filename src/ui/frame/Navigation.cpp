/*
 * Turns the current screen and the app's state into what the tool bar and side menu show, with no
 * widgets involved. DecideToolbar picks the pictures, what is visible and the right button's
 * action for each tab, and MenuItemVisible tells whether a menu tag is offered.
 */
#include "ui/frame/Navigation.h"

namespace taxi::nav {

namespace {

// Names of the tool-bar pictures, handed back in ToolbarState's left and right fields.
const QString Meniu = QStringLiteral("Meniu");
const QString Stanga = QStringLiteral("Stanga");
const QString Mesaj = QStringLiteral("Mesaj");
const QString Adrese = QStringLiteral("Adrese");
const QString Ceas = QStringLiteral("Ceas");
const QString CheckBlack = QStringLiteral("CheckBlack");
const QString Delete = QStringLiteral("Delete");

} // namespace

ToolbarState DecideToolbar(int tab, const NavContext &c)
{
    // Every field starts at its default: left shows Stanga, the centre and right are hidden, and
    // there is no action. A tab that sets nothing keeps these defaults.
    ToolbarState s;
    s.left = Stanga;
    switch (tab) {
    case TabMap:
        s.centreVisible = !c.carsSelected;
        s.rightVisible = true;
        if (c.orderUnderWay) {
            // The order state machine sets the left picture while an order is under way.
            s.left.clear();
            s.right = Mesaj;
            s.rightAction = RightAction::OpenMessages;
        } else {
            // Meniu shows only while browsing (appMode 1) with no radar; in every other case the
            // left button shows the back picture.
            s.left = (c.appMode == 1 && !c.radarShown) ? Meniu : Stanga;
            s.right = c.scheduledOrderExists ? Ceas : Adrese;
            s.rightAction = RightAction::SavedAddresses;
        }
        break;
    case TabSettings:
        s.rightVisible = true;
        s.right = CheckBlack;
        s.rightAction = RightAction::SaveSettings;
        break;
    case TabPersonal:
        s.rightVisible = true;
        s.right = CheckBlack;
        s.rightAction = RightAction::SavePersonal;
        break;
    case TabHistory:
        s.rightVisible = true;
        s.right = Delete;
        s.rightAction = RightAction::DeleteHistory;
        break;
    case TabMessages:
        s.rightVisible = true;
        s.right = Delete;
        s.rightAction = RightAction::DeleteMessages;
        break;
    case TabOrder:
        // On the order form, once cars are selected both the centre button and the schedule button
        // are hidden.
        s.centreVisible = !c.carsSelected;
        s.rightVisible = !c.carsSelected;
        s.right = Ceas;
        s.rightAction = RightAction::OpenSchedule;
        break;
    case TabSchedule:
        s.rightVisible = true;
        // With a scheduled order the right button deletes it; otherwise it schedules one.
        s.right = c.scheduledOrderExists ? Delete : CheckBlack;
        s.rightAction = c.scheduledOrderExists ? RightAction::CancelSchedule : RightAction::Schedule;
        break;
    default: // address list, address editing, call screen: only the way back
        break;
    }
    return s;
}

bool MenuItemVisible(int tag, const MenuContext &c)
{
    switch (tag) {
    case 3:
        return c.appMode == 1;
    case 5:
        return c.callScreenEnabled;
    case 7:
        return !c.complaintAddresses.trimmed().isEmpty();
    case 8:
        return c.scheduledOrderExists;
    default:
        // Any other tag is offered when it lies in 1..MenuItemCount; 0, negative tags and tags
        // above 12 return false.
        return tag >= 1 && tag <= MenuItemCount;
    }
}

} // namespace taxi::nav
