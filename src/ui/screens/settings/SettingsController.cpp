#include "ui/screens/settings/SettingsController.h"

#include "app/ClientServices.h"
#include "core/Texts.h"
#include "fleet/MapProviders.h"
#include "ui/frame/Dialogs.h"
#include "ui/screens/settings/SettingsScreen.h"

namespace taxi {

SettingsController::SettingsController(ClientServices &services, SettingsScreen &screen, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
{
    connect(&m_screen, &SettingsScreen::mapRowClicked, this, &SettingsController::ChangeMapClick);
    connect(&services.mapProvider(), &fleet::MapProviderState::rowVisibilityChanged, &m_screen,
            &SettingsScreen::setMapRowVisible);
}

void SettingsController::CitesteSetari()
{
    bool damaged = false;
    m_screen.load(m_services.reloadSettings(&damaged));
    // Read at start-up too, while this screen is hidden: the window says it.
    if (damaged)
        ShowMessage(m_screen.window(), GetTranslate(m_services.language(), texts::SettingsWereReset));
}

bool SettingsController::SalveazaSetari()
{
    const int language = m_services.language();
    if (!m_services.saveSettings(m_screen.settings())) {
        // The screen keeps what the passenger chose, so that saving can be tried again.
        ShowMessage(&m_screen, GetTranslate(language, texts::SettingsNotSaved));
        return false;
    }
    // The provider chosen on the map row, when the passenger may choose it.
    if (!m_services.mapProvider().applyPassengerChoice(m_screen.mapChoice())) {
        ShowMessage(&m_screen, GetTranslate(m_services.language(), texts::SettingsNotSaved));
        return false;
    }
    return true;
}

void SettingsController::showProvider(int choiceIndex, bool rowVisible)
{
    showMapChoice(choiceIndex);
    m_screen.setMapRowVisible(rowVisible);
}

void SettingsController::showMapChoice(int choiceIndex)
{
    const fleet::ProviderInfo info = fleet::InfoFor(fleet::MapProvider(qBound(0, choiceIndex, 2)));
    m_screen.setMapChoice(info.label, m_services.language() == 0 ? info.optionRo : info.optionEn, info.choiceIndex);
}

void SettingsController::ChangeMapClick()
{
    if (!m_services.session().state().InternetOk)
        return;
    showMapChoice(fleet::NextMapChoice(m_screen.mapChoice(), m_services.mapProvider().keys()));
}

} // namespace taxi
