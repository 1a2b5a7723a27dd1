/*
 * Connects the personal-data screen to the stored data held by ClientServices. Reading reloads the
 * stored data and loads them into the screen, validating is left to the screen, and saving writes
 * the screen's fields and tells the passenger when that fails.
 */
#include "ui/screens/personal/PersonalController.h"

#include "app/ClientServices.h"
#include "core/Texts.h"
#include "ui/frame/Dialogs.h"
#include "ui/screens/personal/PersonalScreen.h"

namespace taxi {

PersonalController::PersonalController(ClientServices &services, PersonalScreen &screen, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
{
}

bool PersonalController::CitestePersonal()
{
    // The screen is loaded even when the reload reports invalid data, so the passenger sees and
    // can correct what is stored.
    const bool valid = m_services.reloadPersonal();
    m_screen.load(m_services.personal());
    return valid;
}

std::optional<TextPair> PersonalController::validate()
{
    return m_screen.normaliseAndValidate();
}

bool PersonalController::SalveazaPersonal()
{
    if (m_services.savePersonal(m_screen.data()))
        return true;
    ShowMessage(&m_screen, GetTranslate(m_services.language(), texts::PersonalNotSaved));
    return false;
}

} // namespace taxi
