#pragma once

#include "fleet/MapProviders.h"

#include <QObject>
#include <QString>

namespace taxi::fleet {

// The one owner of the map-provider choice: the keys a dispatch handed out ("MapsKey.dba") and
// the map code ("DefaultMap.dba"), which is either the passenger's choice ("1", "2", "3") or
// imposed by the dispatch ("10", "20", "30"). Only the dispatch of slot `controlSlot` (1)
// controls the map; everything else it sends about the map is ignored.
class MapProviderState : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MapProviderState)

public:
    static constexpr int ControlSlot = 1;

    // `cityDataDir` holds the two record files.
    explicit MapProviderState(QString cityDataDir, QObject *parent = nullptr);

    // Reads both files (missing files: no keys, no code).
    void Load();

    [[nodiscard]] const MapKeys &keys() const { return m_keys; }
    [[nodiscard]] const QString &code() const { return m_code; }
    // The digest of the keys sent with the identification.
    [[nodiscard]] QString keysDigest() const;
    // The passenger may choose on the settings screen.
    [[nodiscard]] bool rowVisible() const { return UserMayChooseMap(m_code); }

    // Map control from dispatch `client`.
    void onServerKeys(int client, const QString &key1, const QString &key2, const QString &key3);
    void onServerDefaultMap(int client, const QString &code);
    // The settings were saved with `choiceIndex` on the map row (0 OSM, 1 HERE, 2 Bing).
    // Returns false when the new code could not be stored (the previous one stays).
    bool applyPassengerChoice(int choiceIndex);

Q_SIGNALS:
    // The provider to show changed: apply it to the map.
    void providerChanged();
    // Whether the settings screen offers the provider row.
    void rowVisibilityChanged(bool visible);
    // The keys or the code changed: the identification sent at the next login changes too.
    void identityChanged();

private:
    bool storeCode(const QString &code);

    QString m_dir;
    MapKeys m_keys;
    QString m_code;
};

} // namespace taxi::fleet
