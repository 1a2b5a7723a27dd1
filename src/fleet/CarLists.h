#pragma once

#include "fleet/FleetRules.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The passenger's favourite and blocked cars. Each list is kept in a single-record file whose
// text is "|" followed by each car key and a "|" ("|NUVO,12|TIRA,7|"); an empty list is an
// empty text.
namespace taxi::fleet {

// At most this many keys are read from a list file, each at most MaxCarKeyLength characters;
// a longer or larger file is read as the part that fits.
inline constexpr int MaxListedCars = 500;
inline constexpr int MaxCarKeyLength = 64;

// Whether `key` can be kept in a list: "SHORT,CALLSIGN" with both parts non-blank, no "|",
// no line break or control character, at most MaxCarKeyLength characters.
[[nodiscard]] bool IsStorableCarKey(const QString &key);
// The keys of a list text in stored order: entries trimmed, blank, duplicate and unstorable
// entries dropped ("||||" and junk read as an empty list).
[[nodiscard]] QStringList ParseCarListText(const QString &text);
// The stored form of keys: "|a|b|", or the empty text for none.
[[nodiscard]] QString CarListText(const QStringList &keys);
// The same list sorted ascending without regard to case (the edit list shows it so).
[[nodiscard]] QString SortListText(const QString &text);

// Both lists, read from and written to `folder` ("MasiniFavorite.dba", "MasiniBlocate.dba").
// The single owner of the lists: the car callout, the filter callout and the order flow go
// through it. A car is in at most one list: adding it to one removes it from the other.
class CarLists : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CarLists)

public:
    enum Kind { Favorites = 0, Blocked = 1 };

    static const QString FavoritesFile; // "MasiniFavorite.dba"
    static const QString BlockedFile;   // "MasiniBlocate.dba"

    explicit CarLists(QString folder, QObject *parent = nullptr);

    // Reads both files again (an unreadable file reads as an empty list).
    void reload();

    [[nodiscard]] const QStringList &keys(Kind kind) const { return m_keys[kind]; }
    [[nodiscard]] QStringList favorites() const { return m_keys[Favorites]; }
    [[nodiscard]] QStringList blocked() const { return m_keys[Blocked]; }
    [[nodiscard]] bool contains(Kind kind, const QString &key) const { return m_keys[kind].contains(key); }
    // VerificaFavorite / VerificaBlocate. The order flow refuses a car for which isBlocked holds.
    [[nodiscard]] bool isFavorite(const QString &key) const { return contains(Favorites, key); }
    [[nodiscard]] bool isBlocked(const QString &key) const { return contains(Blocked, key); }
    [[nodiscard]] bool isBlocked(const QString &shortName, const QString &callSign) const
    {
        return isBlocked(Car::CarKey(shortName, callSign));
    }
    [[nodiscard]] CarMembership membership(const QString &key) const { return {isFavorite(key), isBlocked(key)}; }

    // Adds (`on`) or removes a car key; adding takes it out of the other list. Returns false
    // when the key cannot be stored or a file could not be written (the lists then stay as
    // they were).
    bool setMember(Kind kind, const QString &key, bool on);
    bool AdaugaLaFavorite(const QString &key, bool on) { return setMember(Favorites, key, on); }
    bool AdaugaLaBlocate(const QString &key, bool on) { return setMember(Blocked, key, on); }
    // Removes several keys at once (the edit list's delete); false when the file was not written.
    bool removeAll(Kind kind, const QStringList &keys);

Q_SIGNALS:
    // A list changed (after a successful save or a reload).
    void changed();

private:
    [[nodiscard]] QString path(Kind kind) const;
    bool save(Kind kind, const QStringList &keys);

    QString m_folder;
    QStringList m_keys[2];
};

} // namespace taxi::fleet
