#pragma once

#include "core/PersonalData.h"

#include <QString>

namespace taxi {

inline const QString SettingsFileName = QStringLiteral("Settings.ini");
inline const QString PersonalFileName = QStringLiteral("Personal.ini");

enum Language : int { Romanian = 0, English = 1, SystemLanguage = 2 };

// Resolves a stored language code: 2 (or anything unknown) follows the system language,
// Romanian when its code is "RO", English otherwise.
[[nodiscard]] int ResolveLanguage(int stored, const QString &systemLanguageCode);

// The passenger's options, section "Settings" of "Settings.ini".
struct AppSettings {
    bool autosave = true;  // save the address of each order
    bool radar = true;     // radar search for free cars
    bool clusters = false; // group car markers
    bool location = false; // show the device location
    int language = SystemLanguage;
};

// "Settings.ini" in the city data folder. Missing or unreadable files and junk values read as
// the defaults; booleans are written "1"/"0" and read in either that or the true/false form.
class SettingsStore
{
public:
    explicit SettingsStore(QString cityDataDir);

    // `language` comes back resolved to 0 or 1.
    [[nodiscard]] AppSettings read(const QString &systemLanguageCode) const;
    // Writes the options and the language (0 or 1); the agreement is left as it is.
    bool write(const AppSettings &settings) const;

    [[nodiscard]] bool readAgreement() const;
    bool writeAgreement(bool accepted) const;

    [[nodiscard]] QString path() const { return m_path; }

private:
    QString m_path;
};

class PersonalStore
{
public:
    explicit PersonalStore(QString cityDataDir);

    [[nodiscard]] PersonalData read() const;
    bool write(const PersonalData &data) const;

    [[nodiscard]] QString path() const { return m_path; }

private:
    QString m_path;
};

} // namespace taxi
