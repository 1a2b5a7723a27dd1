#pragma once

#include <QObject>

namespace taxi {

class CarCalloutPanel;
class ClientServices;
class MapScreen;

// The car callout's buttons: select a car for the order (or clear its selection), add it to or
// remove it from the favourite and blocked cars, and ask for messages to the assigned car. The
// selection belongs to the fleet model and the lists to the car lists; this only calls them.
class CarCalloutController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CarCalloutController)

public:
    CarCalloutController(ClientServices &services, MapScreen &screen, CarCalloutPanel &panel,
                         QObject *parent = nullptr);

    // ButonSelect: mode 0 selects the car or clears its selection; mode 1 asks for messages.
    void selectClicked(const QString &data, int mode);
    // ButonAddDelFavorite / ButonAddDelBlocate: mode 0 adds the car, mode 1 removes it.
    void listClicked(int kind, const QString &data, int mode);

Q_SIGNALS:
    // The passenger wants to write to the assigned car (the message screen opens).
    void messagesRequested();

private:
    ClientServices &m_services;
    MapScreen &m_screen;
    CarCalloutPanel &m_panel;
};

} // namespace taxi
