#pragma once

#include "core/TileSource.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

class QNetworkAccessManager;
class QNetworkReply;

namespace taxi::map {

// Gets tiles to the map: from memory, from the disk cache, or from the tile server.
//
// Lives on the user-interface thread. The network is used asynchronously (it never blocks);
// reading, writing and decoding tiles run on a small private thread pool, so the UI thread
// only ever copies finished images. The decoded-image cache in memory is capped by a number of
// tiles (least recently used out first); raw bytes live on disk.
//
// Downloads: at most MaxDownloads at once, nearest the view centre first, never twice for the
// same tile; queued tiles the view no longer wants are dropped, and running downloads of a zoom
// level the view has left are aborted. Each download is bounded by the tile time-out, both as
// silence and as total time. In cache-only mode nothing goes to the network.
class TileManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 5000;
    static constexpr int DefaultMaxDownloads = 6;
    static constexpr int DefaultMemoryTiles = 384; // 256x256x4 bytes each: about 96 MB
    // A tile whose download failed is asked for again after 2 s, then after twice as long each
    // time up to 30 s, while the view still wants it; one missing from the cache in cache-only
    // mode is not asked for again before 30 s (or before cache-only mode ends).
    static constexpr int FirstRetryMs = 2000;
    static constexpr int RetryAfterMs = 30000;

    // `network` may be shared with the caller and must outlive this; nullptr makes a private one.
    explicit TileManager(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~TileManager() override;
    Q_DISABLE_COPY_MOVE(TileManager)

    // Changing the source, the cache folder or cache-only mode forgets everything in flight;
    // changing the source also empties the memory cache.
    void SetSource(const TileSource &source);
    [[nodiscard]] const TileSource &Source() const { return m_source; }
    void SetCacheRoot(const QString &folder);
    [[nodiscard]] QString CacheRoot() const { return m_cacheRoot; }
    void SetCacheOnly(bool cacheOnly);
    [[nodiscard]] bool CacheOnly() const { return m_cacheOnly; }
    void SetMaxAgeDays(int days) { m_maxAgeDays = days; }
    [[nodiscard]] int MaxAgeDays() const { return m_maxAgeDays; }
    void SetTimeout(int ms) { m_timeoutMs = ms; }
    [[nodiscard]] int Timeout() const { return m_timeoutMs; }
    void SetMaxDownloads(int n) { m_maxDownloads = std::max(1, n); }
    void SetMemoryLimit(int tiles) { m_memory.setMaxCost(std::max(16, tiles)); }
    // The application's agent for the public services (DeploymentConfig::serviceUserAgent), sent
    // with every tile request; until it is set, the built-in deployment's.
    void SetUserAgent(const QByteArray &agent) { m_userAgent = agent; }
    // The first and the longest wait before a failed download is tried again.
    void SetRetryDelays(int firstMs, int maxMs);

    // The decoded tile if it is in memory (marks it recently used), else nullptr. The pointer
    // stays valid until control returns to the event loop.
    [[nodiscard]] const QImage *Tile(const TileId &tile);

    // The tiles the view shows now, nearest the centre first, all of one zoom level. Starts
    // loading those not in memory and drops or cancels work for tiles no longer wanted.
    void Want(const QVector<TileId> &nearestFirst);

    // Tiles the view may show next (a ring around it, the level above): once the wanted tiles
    // are in, those found on disk are decoded into memory ahead of need. Nothing is downloaded
    // for them and no TileReady is sent for them. Replaces the previous list.
    void Prefetch(const QVector<TileId> &tiles);
    [[nodiscard]] int Prefetching() const { return m_prefetchLoads; }

    [[nodiscard]] int RunningDownloads() const { return int(m_running.size()); }
    [[nodiscard]] int QueuedDownloads() const { return int(m_queue.size()); }
    // Tiles on their way, not counting those loaded ahead that are not in view.
    [[nodiscard]] int InFlight() const;

Q_SIGNALS:
    void TileReady(int z, int x, int y);
    void TileTimedOut(int z, int x, int y);

private:
    void Reset(bool dropMemory);
    void StartDiskLoad(const TileId &tile, bool ahead = false);
    void StartPrefetch();
    void OnDiskLoaded(int generation, TileId tile, QImage image, bool found, bool fresh, bool ahead);
    void OnStored(int generation, TileId tile, QImage image);
    void OnReplyFinished(QNetworkReply *reply);
    void Pump();
    void Forget(const TileId &tile, bool retryLater);
    // Arms the retry timer for the earliest wanted tile waiting for its retry, or stops it.
    void ArmRetry();

    QNetworkAccessManager *m_network;
    QThreadPool m_pool;
    TileSource m_source;
    QString m_cacheRoot;
    bool m_cacheOnly = false;
    int m_maxAgeDays = TileDiskCache::DefaultMaxAgeDays;
    int m_timeoutMs = DefaultTimeoutMs;
    int m_maxDownloads = DefaultMaxDownloads;
    QByteArray m_userAgent;
    // Bumped whenever in-flight work becomes meaningless; late results carry the old value.
    int m_generation = 0;
    int m_zoom = -1;
    bool m_pumping = true; // false while Want aborts downloads, so their slots wait for the new list

    QCache<quint64, QImage> m_memory;
    int m_diskLoads = 0;         // disk jobs of this generation not yet answered
    QSet<quint64> m_pending;     // every tile being loaded, queued or downloaded
    QVector<TileId> m_prefetch;  // tiles to load ahead once the wanted ones are in
    int m_prefetchLoads = 0;     // loads ahead of this generation not yet answered
    QSet<quint64> m_ahead;       // their tiles
    QSet<quint64> m_missedAhead; // not on disk (or stale) when loaded ahead: not tried ahead again
    QHash<quint64, int> m_rank;  // position in the latest Want list
    QVector<TileId> m_queue;     // waiting for a download slot
    QHash<QNetworkReply *, TileId> m_running;
    QHash<quint64, qint64> m_retryAfter; // tile -> Tick() before which it is not asked again
    QHash<quint64, int> m_failures;      // failed downloads of a tile in a row
    QVector<TileId> m_wanted;            // the latest Want list, asked again when a retry is due
    QTimer m_retryTimer;                 // runs only while a wanted tile waits for its retry
    int m_retryFirstMs = FirstRetryMs;
    int m_retryMaxMs = RetryAfterMs;
};

} // namespace taxi::map
