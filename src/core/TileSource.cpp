/*
 * Expands tile URLs and decides what to do with a tile that is not in memory. Downloaded tiles are
 * kept on disk, with their expiry stored as the file's modification time. ExpiryFor turns the
 * server's headers into that expiry, and Store writes the bytes and stamps it. Load reads the
 * bytes back and compares the stamp with the current time to report freshness.
 */
#include "core/TileSource.h"

#include "core/AtomicSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace taxi::map {

QUrl ExpandTileUrl(const TileSource &source, const TileId &tile)
{
    static const QStringList defaultServers{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QStringList &servers = source.servers.isEmpty() ? defaultServers : source.servers;
    QString url = source.urlTemplate;
    url.replace(QStringLiteral("{z}"), QString::number(tile.z));
    url.replace(QStringLiteral("{x}"), QString::number(tile.x));
    url.replace(QStringLiteral("{y}"), QString::number(tile.y));
    if (url.contains(u"{q}"))
        url.replace(QStringLiteral("{q}"), QuadKey(tile));
    if (url.contains(u"{s}"))
        url.replace(QStringLiteral("{s}"), servers.at((tile.x + tile.y) % servers.size()));
    url.replace(QStringLiteral("{key}"), source.key);
    url.replace(QStringLiteral("{id}"), source.id);
    url.replace(QStringLiteral("{code}"), source.code);
    return QUrl(url);
}

TileAction DecideTile(bool onDisk, bool fresh, bool cacheOnly)
{
    if (onDisk)
        return fresh || cacheOnly ? TileAction::UseCached : TileAction::UseCachedAndRefresh;
    return cacheOnly ? TileAction::ShowBlank : TileAction::Download;
}

TileDiskCache::TileDiskCache(QString root, QString sourceName)
    : m_root(std::move(root))
    , m_source(std::move(sourceName))
{
}

QString TileDiskCache::PathOf(const TileId &tile) const
{
    return m_root + u'/' + m_source + u'/' + QString::number(tile.z) + u'/' + QString::number(tile.x) + u'/' +
           QString::number(tile.y) + u".png";
}

QDateTime TileDiskCache::ExpiryFor(const QDateTime &now, const QByteArray &cacheControl, const QByteArray &expires,
                                   int maxAgeDays)
{
    // A maxAgeDays below MinAgeDays is raised to it, so std::clamp never gets an upper bound below
    // its lower bound.
    const qint64 maxSecs = qint64(std::max(maxAgeDays, MinAgeDays)) * 86400;
    qint64 secs = maxSecs;
    bool fromServer = false;
    for (const QByteArray &part : cacheControl.split(',')) {
        const QByteArray item = part.trimmed().toLower();
        if (item.startsWith("max-age=")) {
            bool ok = false;
            const qint64 v = item.mid(8).toLongLong(&ok);
            if (ok) {
                // When max-age appears more than once, the last readable value wins, and it
                // outranks Expires.
                secs = v;
                fromServer = true;
            }
        }
    }
    if (!fromServer && !expires.isEmpty()) {
        // HTTP dates are "Fri, 11 Jun 2027 12:00:00 GMT", always in English and GMT.
        QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(expires.trimmed()),
                                               QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        at.setTimeZone(QTimeZone::utc());
        if (at.isValid()) {
            secs = now.secsTo(at);
            fromServer = true;
        }
    }
    // A past Expires or max-age=0 still gives seven days, and so does max-age=3600; 400 days with
    // a 365-day limit becomes 365.
    secs = std::clamp(secs, qint64(MinAgeDays) * 86400, maxSecs);
    return now.addSecs(secs);
}

bool TileDiskCache::Store(const TileId &tile, const QByteArray &bytes, const QDateTime &expiry) const
{
    const QString path = PathOf(tile);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    if (!SaveFileAtomically(path, bytes, SaveDurability::Cached))
        return false;
    // The file is reopened after the atomic save so its modification time can be set to the
    // expiry, which Load later compares with now.
    QFile stamp(path);
    return stamp.open(QIODevice::ReadWrite) && stamp.setFileTime(expiry, QFileDevice::FileModificationTime);
}

TileDiskCache::Lookup TileDiskCache::Load(const TileId &tile, const QDateTime &now) const
{
    Lookup result;
    QFile in(PathOf(tile));
    if (!in.open(QIODevice::ReadOnly))
        return result;
    result.bytes = in.readAll();
    // An empty file counts as not found, so the tile is downloaded again.
    result.found = !result.bytes.isEmpty();
    result.fresh = in.fileTime(QFileDevice::FileModificationTime) > now;
    return result;
}

} // namespace taxi::map
