#pragma once

#include <QObject>

namespace taxi {

class ClientServices;
class SettingsScreen;

// The settings screen's controller: shows what is stored, cycles the map provider offered on
// the map row and saves what the passenger chose.
class SettingsController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsController)

public:
    SettingsController(ClientServices &services, SettingsScreen &screen, QObject *parent = nullptr);

    // Reads "Settings.ini" again into the screen (CitesteSetari).
    void CitesteSetari();
    // Stores the screen's values and the provider chosen on the map row. On failure the
    // passenger is told and the previous settings stay; returns whether it was saved.
    bool SalveazaSetari();
    // The provider the map now shows.
    void showProvider(int choiceIndex, bool rowVisible);

private:
    // A tap on the map row offers the next provider (applied when the settings are saved).
    void ChangeMapClick();
    void showMapChoice(int choiceIndex);

    ClientServices &m_services;
    SettingsScreen &m_screen;
};

} // namespace taxi
