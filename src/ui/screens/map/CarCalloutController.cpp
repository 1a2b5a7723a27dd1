/*
 * Handles the car panel's select, favourite and blocked signals; the route signal is not connected
 * here. Each handler first closes the panel, then reads the short name (field 0) and call sign
 * (field 1) from the car's data string. It ignores cars with an empty call sign. Select acts on
 * the fleet model's selection and the map, depending on the order service's app mode. The
 * favourite and blocked buttons update the car lists and show a translated message when the change
 * is not saved.
 */
#include "ui/screens/map/CarCalloutController.h"

#include "app/ClientServices.h"
#include "core/FilterTexts.h"
#include "core/TextHelpers.h"
#include "ui/frame/Dialogs.h"
#include "ui/map/MapWidget.h"
#include "ui/screens/map/CarCallout.h"

namespace taxi {

CarCalloutController::CarCalloutController(ClientServices &services, MapScreen &screen, CarCalloutPanel &panel,
                                           QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_panel(panel)
{
    // The favourite and blocked buttons share listClicked and differ only in the list kind passed
    // to it.
    connect(&panel, &CarCalloutPanel::selectRequested, this, &CarCalloutController::selectClicked);
    connect(&panel, &CarCalloutPanel::favoriteRequested, this,
            [this](const QString &data, int mode, bool) { listClicked(fleet::CarLists::Favorites, data, mode); });
    connect(&panel, &CarCalloutPanel::blockedRequested, this,
            [this](const QString &data, int mode) { listClicked(fleet::CarLists::Blocked, data, mode); });
}

void CarCalloutController::selectClicked(const QString &data, int mode)
{
    // Read before close: allFavoritesTicked needs the panel to be visible, so after close it would
    // always be false.
    const bool allFavorites = m_panel.allFavoritesTicked();
    m_panel.close();
    const QString shortName = TagField(0, data);
    const QString callSign = TagField(1, data);
    if (callSign.isEmpty())
        return;
    const int appMode = m_services.orders().appMode();
    // Mode 1 only opens messages in app mode 3 while the session reports an active order;
    // otherwise the click does nothing.
    if (mode == 1) {
        if (appMode == 3 && m_services.session().ExistaComandaActiva() != 0)
            Q_EMIT messagesRequested();
        return;
    }
    // Selection is changed only in app modes below 3.
    if (appMode >= 3)
        return;
    // A field 4 of "1" turns the car's selection off; any other value, including an empty field,
    // turns it on.
    const bool on = TagField(4, data) != u"1";
    const QString key = fleet::Car::CarKey(shortName, callSign);
    fleet::FleetModel &model = m_services.fleet();
    // With the box ticked every car of the car filter (the favourites) follows this one.
    if (allFavorites)
        model.selectKeys(m_services.carFilter().filter().cars, on);
    // Applied after the bulk call, so this car ends in the `on` state even if it is missing from
    // the filter's cars.
    model.select(key, on);
    // Clears the lines drawn on the map and hides the tips strip, since blank text hides it.
    m_screen.mapWidget()->ClearLines();
    m_screen.ArataTips(QString(), TipsStyle::Unchanged);
}

void CarCalloutController::listClicked(int kind, const QString &data, int mode)
{
    m_panel.close();
    const QString callSign = TagField(1, data);
    if (callSign.isEmpty())
        return;
    const QString key = fleet::Car::CarKey(TagField(0, data), callSign);
    // Mode 0 adds the car to the list and any other mode removes it; a false result means the
    // change was not saved.
    if (!m_services.carLists().setMember(fleet::CarLists::Kind(kind), key, mode == 0))
        ShowMessage(&m_screen, GetTranslate(m_services.language(), texts::CarListNotSaved));
}

} // namespace taxi
