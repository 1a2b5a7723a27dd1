#pragma once

#include "ui/frame/Navigation.h"

#include <QObject>

namespace taxi {

class ClientServices;
class ScreenSet;
class SideMenu;
class StartSequence;
class TTaxiClient;
class ToolBar;

// What the frame's controls do: the tool bar's three buttons on each screen, the side menu's
// entries, the back and menu keys, the information box. It decides with the frame's pure rules
// (`nav::DecideToolbar`, `nav::MenuItemVisible`) and acts through the screens' controllers and
// the frame's own operations (show a screen, open or shut the menu, lay out, translate).
class WindowNavigator : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowNavigator)

public:
    WindowNavigator(ClientServices &services, TTaxiClient &frame, ScreenSet &screens, StartSequence &start,
                    ToolBar &toolbar, SideMenu &menu);

    [[nodiscard]] nav::NavContext navContext() const;
    // Pictures and actions of the tool bar for screen `tab`.
    void applyToolbar(int tab);

    void RTButon1Click();
    // The tool bar's centre button (the radar).
    void RTButon2Click();
    void RTButon3Click();
    void MenuItemClick(int ixItem);
    // The back key (Escape on the desktop).
    void BackKey();
    // The menu key (F10 or the Menu key): opens the side menu where the tool bar offers it, or
    // shuts it, with the focus on its first entry.
    void MenuKey();
    // The information box: during browsing it opens the pickup address for editing.
    void RInfoClick();
    void ArataEcranPrincipal();

    void ShowScreenSettings(bool sxShow);
    void ShowScreenPersonal(bool sxShow);
    void ShowScreenCallTel(bool sxShow);
    void TrimiteReclamatie();

private:
    void radarStateChanged();
    void leaveOrderPreparation();
    void savePersonal();
    void saveSettings();
    [[nodiscard]] int language() const;

    ClientServices &m_services;
    TTaxiClient &m_frame;
    ScreenSet &m_screens;
    StartSequence &m_start;
    ToolBar &m_toolbar;
    SideMenu &m_menu;
    nav::RightAction m_rightAction = nav::RightAction::None;
    bool m_radarShown = false;
    bool m_scheduledOrder = false;
};

} // namespace taxi
