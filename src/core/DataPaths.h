#pragma once

#include <QString>

namespace taxi {

// The application's folders. Everything lives under one documents folder:
// GEOLOCATION, DATA (with the city data folder DATA/<city>), AUDIO and MAPS (tile cache).
struct DataPaths {
    QString documentsDir;
    QString geolocationDir;
    QString dataDir;
    QString audioDir;
    QString mapsDir;
    QString cityDataDir; // every record and settings file

    // `documentsOverride` replaces the user's documents folder when non-empty.
    [[nodiscard]] static DataPaths resolve(const QString &documentsOverride, const QString &cityName);

    // Creates every folder (with missing parents). Returns false when one cannot be made.
    bool create() const;

    // Full path of a file in the city data folder.
    [[nodiscard]] QString cityFile(const QString &fileName) const;
};

} // namespace taxi
