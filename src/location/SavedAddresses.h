#pragma once

#include "location/PickupPoint.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace taxi::location {

// Identifiers: favourites are their row (1..50), other addresses their row + 100 (101..150).
inline constexpr int OtherAddressBase = 100;
inline constexpr int MaxSavedAddresses = 50;
// A saved address this near the device or the pickup point is taken as the pickup address.
inline constexpr double SnapDistance = 150.0;
// The same six fields this near an existing address make a duplicate.
inline constexpr double DuplicateDistance = 50.0;

[[nodiscard]] constexpr bool IsFavoriteId(int id)
{
    return id >= 1 && id < OtherAddressBase;
}
[[nodiscard]] constexpr bool IsOtherId(int id)
{
    return id > OtherAddressBase;
}

// The address record: "[1]street[2]number[3]block[4]entrance[5]landmark[6]observations[7]lat[8]lon[9]"
// with ten decimals. Values are cleaned so that none can open a field of its own.
[[nodiscard]] QString AddressRecord(const PickupAddress &address, double lat, double lon);

// One saved address as listed.
struct SavedAddress {
    int id = 0;
    QString record; // decoded record text (a damaged row gives a text without tags)
    PickupAddress address;
    double lat = NoCoordinate;
    double lon = NoCoordinate;
    [[nodiscard]] bool hasPoint() const { return IsValidPosition(lat, lon); }
};
[[nodiscard]] SavedAddress SavedAddressFromRecord(int id, const QString &record);
// The list text: street, " Nr. " number, " Bl. " block, " Sc. " entrance, " Reper: " landmark,
// " OBS: " observations (each when present).
[[nodiscard]] QString SavedAddressText(const PickupAddress &address, int language);

// The passenger's two lists of saved addresses ("AdreseFavorite.dba" and "AlteAdrese.dba", at
// most 50 rows each) and which of them is the pickup address now. Every change is written
// through at once; a list that is full refuses additions and moves instead of overwriting.
class SavedAddresses : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SavedAddresses)

public:
    enum class Result { Done, Full, Failed };

    explicit SavedAddresses(QString cityDataDir, QObject *parent = nullptr);

    [[nodiscard]] QString favoritesPath() const;
    [[nodiscard]] QString othersPath() const;

    // Rows 1..50 of each file.
    [[nodiscard]] QList<SavedAddress> favorites() const;
    [[nodiscard]] QList<SavedAddress> others() const;
    [[nodiscard]] std::optional<SavedAddress> find(int id) const;
    // The nearest saved address strictly within `radius` metres (favourites first on a tie).
    [[nodiscard]] std::optional<SavedAddress> nearest(double lat, double lon, double radius = SnapDistance) const;
    // The same six fields, less than 50 m away, in either list.
    [[nodiscard]] bool isDuplicate(const QString &record) const;

    // Adds to the favourites or the other addresses and selects the new address; `*id` gets
    // its identifier. A full list refuses (Full) and nothing changes.
    Result add(bool favorite, const QString &record, int *id = nullptr);
    // Keeps the address of an order among the other addresses, unless it is saved already (the
    // same fields less than 50 m away); the pickup selection stays as it was.
    Result keepAddress(const QString &record);
    // Replaces the record of `id` and selects it.
    Result edit(int id, const QString &record);
    // Deletes `id`; the following rows of its list move up (their identifiers drop by one).
    // Deleting the selected address clears the selection.
    Result remove(int id);
    // Deletes several identifiers at once (highest row of each list first).
    Result removeAll(QList<int> ids);
    // Moves `id` to the other list (as its last row). A full target refuses (Full).
    Result move(int id);

    // --- The saved address used as the pickup address
    [[nodiscard]] bool hasSelection() const { return m_selected; }
    [[nodiscard]] int selectedId() const { return m_selectedId; }
    // "[0]" id + record.
    [[nodiscard]] const QString &selectedRecord() const { return m_selectedRecord; }
    void select(int id, const QString &record);
    void clearSelection();
    // Forgets the identifier only (the address itself stays the pickup address).
    void clearSelectedId();

Q_SIGNALS:
    // Rows were added, changed, removed or moved: lists and markers are rebuilt.
    void changed();
    void selectionChanged();

private:
    [[nodiscard]] QList<SavedAddress> read(bool favorite) const;
    Result removeRow(int id);

    QString m_dir;
    bool m_selected = false;
    int m_selectedId = 0;
    QString m_selectedRecord;
};

} // namespace taxi::location
