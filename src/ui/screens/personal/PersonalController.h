#pragma once

#include "core/Translate.h"

#include <QObject>

#include <optional>

namespace taxi {

class ClientServices;
class PersonalScreen;

// The personal-data screen's controller: shows what is stored, validates and saves.
class PersonalController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PersonalController)

public:
    PersonalController(ClientServices &services, PersonalScreen &screen, QObject *parent = nullptr);

    // Reads "Personal.ini" into the screen and the session; returns whether the data are valid.
    bool CitestePersonal();
    // The message of the first rule the screen's data break, or nothing.
    [[nodiscard]] std::optional<TextPair> validate();
    // Stores the screen's data. On failure the passenger is told and the stored data stay;
    // returns whether they were saved.
    bool SalveazaPersonal();

private:
    ClientServices &m_services;
    PersonalScreen &m_screen;
};

} // namespace taxi
