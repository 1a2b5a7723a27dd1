#pragma once

#include <QObject>

class QPushButton;

namespace taxi {

class CarCalloutPanel;
class ClientServices;
class FilterCallout;
class MapScreen;

// The rules of the filter callout and of the clear-filter button (ButonStergeFiltre) on the map
// screen: editing the favourite and blocked cars, the favourite and dispatch filters, the
// call-sign search. The lists and the filter belong to the services; this only calls them.
class FilterController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterController)

public:
    // What the action button of the tick list does.
    enum class Action { None = 0, DeleteFavorites = 1, DeleteBlocked = 2, FavoriteFilter = 3, DispatchFilter = 4 };

    FilterController(ClientServices &services, MapScreen &screen, CarCalloutPanel &carCallout,
                     QObject *parent = nullptr);

    [[nodiscard]] FilterCallout &callout() { return *m_callout; }
    [[nodiscard]] QPushButton &clearButton() { return *m_clear; }
    [[nodiscard]] Action action() const { return m_action; }

    // Opens the callout, or closes it when open (menu item, long tap, right click, space bar).
    void toggle();
    void close();
    // Clears both filters and every car's selection mark and shows all cars again.
    void clearFilters();
    // Puts the clear-filter button in its place (after a layout pass).
    void layOut();

    // The callout's buttons (public so that keyboard and tests reach the same paths).
    void editList(int kind);
    void favoriteFilter();
    void dispatchFilter();
    void search();
    void runAction();
    void closeOrBack();

private:
    void onApplied(bool filterSet, int shown);
    [[nodiscard]] int language() const;

    ClientServices &m_services;
    MapScreen &m_screen;
    CarCalloutPanel &m_carCallout;
    FilterCallout *m_callout = nullptr;
    QPushButton *m_clear = nullptr;
    Action m_action = Action::None;
};

} // namespace taxi
