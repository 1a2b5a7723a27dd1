#pragma once

#include "core/MapMath.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace taxi::map {

// One tile set: where its tiles come from and the keys its server wants.
//
// The URL template may hold {z}, {x}, {y}, {q} (the quadkey), {s} (a server name from
// `servers`, chosen by the tile so one tile always goes to the same server), {key}, {id} and
// {code}. An empty `servers` list means "a", "b", "c".
struct TileSource {
    QString name; // folder of the disk cache, e.g. "OSM"
    QString urlTemplate;
    QStringList servers;
    QString key;
    QString id;
    QString code;
};

[[nodiscard]] QUrl ExpandTileUrl(const TileSource &source, const TileId &tile);

// What to do for a tile that is not in memory.
enum class TileAction {
    UseCached,           // a fresh tile is on disk
    UseCachedAndRefresh, // show the stale tile from disk and download it again
    Download,            // nothing on disk
    ShowBlank,           // nothing on disk and no network allowed
};

[[nodiscard]] TileAction DecideTile(bool onDisk, bool fresh, bool cacheOnly);

// The disk cache: raw tile bytes at <root>/<source name>/<z>/<x>/<y>.png.
//
// Invariant: a cached file's modification time is the moment the tile goes stale (set when it
// is stored), so a freshness check is one stat and the decided life survives restarts.
class TileDiskCache
{
public:
    static constexpr int DefaultMaxAgeDays = 365;
    // Public tile servers ask clients to keep tiles at least this long, whatever the headers say.
    static constexpr int MinAgeDays = 7;

    TileDiskCache() = default;
    TileDiskCache(QString root, QString sourceName);

    [[nodiscard]] QString Root() const { return m_root; }
    [[nodiscard]] QString SourceName() const { return m_source; }
    [[nodiscard]] QString PathOf(const TileId &tile) const;

    // When a tile downloaded at `now` goes stale: the server's Cache-Control max-age, else its
    // Expires, else maxAgeDays; never sooner than MinAgeDays and never later than maxAgeDays.
    [[nodiscard]] static QDateTime ExpiryFor(const QDateTime &now, const QByteArray &cacheControl,
                                             const QByteArray &expires, int maxAgeDays);

    // Writes the bytes atomically and stamps the expiry; false on any file error.
    [[nodiscard]] bool Store(const TileId &tile, const QByteArray &bytes, const QDateTime &expiry) const;

    struct Lookup {
        bool found = false;
        bool fresh = false;
        QByteArray bytes;
    };
    [[nodiscard]] Lookup Load(const TileId &tile, const QDateTime &now) const;

private:
    QString m_root;
    QString m_source;
};

} // namespace taxi::map
