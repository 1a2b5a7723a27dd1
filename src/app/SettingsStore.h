#pragma once

#include "core/PersonalData.h"

#include <QString>

namespace taxi {

inline const QString SettingsFileName = QStringLiteral("Settings.ini");
inline const QString PersonalFileName = QStringLiteral("Personal.ini");

// Larger INI files are damaged: only their beginning is read.
inline constexpr qint64 MaxIniFileSize = 256 * 1024;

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
// Saves are atomic and keep the keys this application does not know.
//
// A damaged file (not text, lines that are no INI, larger than MaxIniFileSize) gives what can
// still be read of it; `repair` then rewrites it clean with those values (the rest at their
// defaults), and reports that it did.
class SettingsStore
{
public:
    explicit SettingsStore(QString cityDataDir);

    // `language` comes back resolved to 0 or 1. `damaged`, when given, tells whether the file
    // was damaged.
    [[nodiscard]] AppSettings read(const QString &systemLanguageCode, bool *damaged = nullptr) const;
    // Writes the options and the language (0 or 1); the agreement is left as it is.
    bool write(const AppSettings &settings) const;

    [[nodiscard]] bool readAgreement() const;
    bool writeAgreement(bool accepted) const;

    // When the file is damaged: rewrites it with what could be read and returns true (also
    // when the rewrite fails: the values read stay in use and the next save tries again).
    bool repair() const;

    [[nodiscard]] QString path() const { return m_path; }

private:
    QString m_path;
};

// "Personal.ini": what can be read of a damaged file is read, the rest is empty.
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
