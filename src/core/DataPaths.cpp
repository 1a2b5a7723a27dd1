/*
 * Derives every application folder from one documents root and makes them on demand. resolve only
 * computes paths; create touches the disk; cityFile joins a name onto the city data folder.
 */
#include "core/DataPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace taxi {

DataPaths DataPaths::resolve(const QString &documentsOverride, const QString &cityName)
{
    DataPaths paths;
    // The root falls back from the override to the platform documents folder and then to the home
    // folder. absolutePath and cleanPath turn a relative or dotted override into one absolute
    // path.
    QString documents = documentsOverride;
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    const QDir root(QDir::cleanPath(QDir(documents).absolutePath()));
    paths.documentsDir = root.path();
    paths.geolocationDir = root.filePath(QStringLiteral("GEOLOCATION"));
    paths.dataDir = root.filePath(QStringLiteral("DATA"));
    paths.audioDir = root.filePath(QStringLiteral("AUDIO"));
    paths.mapsDir = root.filePath(QStringLiteral("MAPS"));
    paths.cityDataDir = QDir(paths.dataDir).filePath(cityName);
    return paths;
}

bool DataPaths::create() const
{
    bool ok = true;
    // mkpath is called before "&& ok" so that every folder is still attempted after one fails. A
    // folder that already exists counts as made.
    for (const QString &dir : {geolocationDir, dataDir, audioDir, mapsDir, cityDataDir})
        ok = QDir().mkpath(dir) && ok;
    return ok;
}

QString DataPaths::cityFile(const QString &fileName) const
{
    return QDir(cityDataDir).filePath(fileName);
}

} // namespace taxi
