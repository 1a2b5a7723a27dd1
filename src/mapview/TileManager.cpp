#include "mapview/TileManager.h"

#include "core/DeploymentConfig.h"
#include "core/Ticks.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRunnable>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace taxi::map {

namespace {

constexpr const char *TimedOutProperty = "taxiTileTimedOut";
constexpr const char *CancelledProperty = "taxiTileCancelled";

QImage Decode(const QByteArray &bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return image;
    // Opaque tiles stay as decoded (painting them is a plain copy already); others take the
    // frame's format so that painting is a plain blend.
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TileManager::TileManager(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_userAgent(DeploymentConfig::defaultServiceUserAgent().toUtf8())
{
    // Decoding a screen of tiles after a jump is the one burst of work; a few threads share it.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 4));
    m_memory.setMaxCost(DefaultMemoryTiles);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { Want(QVector<TileId>(m_wanted)); });
}

void TileManager::SetRetryDelays(int firstMs, int maxMs)
{
    m_retryFirstMs = std::max(1, firstMs);
    m_retryMaxMs = std::max(m_retryFirstMs, maxMs);
}

TileManager::~TileManager()
{
    // Jobs post their results to this object: none may still run once it is gone. They are
    // short (one file and one decode each), so the wait is bounded.
    m_pool.clear();
    m_pool.waitForDone();
    for (QNetworkReply *reply : m_running.keys()) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TileManager::SetSource(const TileSource &source)
{
    m_source = source;
    Reset(true);
}

void TileManager::SetCacheRoot(const QString &folder)
{
    m_cacheRoot = folder;
    Reset(false);
}

void TileManager::SetCacheOnly(bool cacheOnly)
{
    if (cacheOnly == m_cacheOnly)
        return;
    m_cacheOnly = cacheOnly;
    Reset(false);
}

void TileManager::Reset(bool dropMemory)
{
    ++m_generation;
    m_pool.clear();
    const QList<QNetworkReply *> replies = m_running.keys();
    m_running.clear();
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_queue.clear();
    m_diskLoads = 0;
    m_prefetchLoads = 0;
    m_prefetch.clear();
    m_ahead.clear();
    m_missedAhead.clear();
    m_pending.clear();
    m_rank.clear();
    m_retryAfter.clear();
    m_failures.clear();
    m_retryTimer.stop();
    if (dropMemory)
        m_memory.clear();
}

const QImage *TileManager::Tile(const TileId &tile)
{
    return m_memory.object(tile.Key());
}

void TileManager::Want(const QVector<TileId> &nearestFirst)
{
    if (nearestFirst.isEmpty())
        return;
    m_zoom = nearestFirst.front().z;
    m_wanted = nearestFirst;
    m_rank.clear();
    for (int i = 0; i < nearestFirst.size(); ++i)
        m_rank.insert(nearestFirst[i].Key(), i);

    // Queued tiles out of view are dropped; they are asked for again if the view comes back.
    for (qsizetype i = m_queue.size() - 1; i >= 0; --i) {
        if (!m_rank.contains(m_queue[i].Key())) {
            m_pending.remove(m_queue[i].Key());
            m_queue.remove(i);
        }
    }
    // Downloads for a zoom level the view has left are of no use any more.
    QList<QNetworkReply *> leftBehind;
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        if (it.value().z != m_zoom)
            leftBehind.push_back(it.key());
    }
    // The queue is pruned first, so the slots these free go to wanted tiles only.
    m_pumping = false;
    for (QNetworkReply *reply : leftBehind) {
        reply->setProperty(CancelledProperty, true);
        reply->abort(); // finishes synchronously through OnReplyFinished
    }
    m_pumping = true;

    const qint64 now = Tick();
    for (const TileId &tile : nearestFirst) {
        const quint64 key = tile.Key();
        if (m_pending.contains(key) || m_memory.contains(key))
            continue;
        if (const auto it = m_retryAfter.constFind(key); it != m_retryAfter.cend()) {
            if (now < it.value())
                continue;
            m_retryAfter.erase(it);
        }
        StartDiskLoad(tile);
    }
    ArmRetry();
    Pump();
}

void TileManager::ArmRetry()
{
    qint64 earliest = -1;
    for (auto it = m_retryAfter.cbegin(); it != m_retryAfter.cend(); ++it) {
        if (m_failures.contains(it.key()) && m_rank.contains(it.key()) && (earliest < 0 || it.value() < earliest))
            earliest = it.value();
    }
    if (earliest < 0) {
        m_retryTimer.stop();
        return;
    }
    m_retryTimer.start(int(std::clamp<qint64>(earliest - Tick(), 0, m_retryMaxMs)));
}

int TileManager::InFlight() const
{
    int ahead = 0;
    for (const quint64 key : m_ahead)
        ahead += m_rank.contains(key) ? 0 : 1;
    return int(m_pending.size()) - ahead;
}

void TileManager::Prefetch(const QVector<TileId> &tiles)
{
    m_prefetch = tiles;
    StartPrefetch();
}

void TileManager::StartPrefetch()
{
    // The wanted tiles go first: loads ahead wait until none of those is still on its way.
    if (m_diskLoads > 0 || m_cacheRoot.isEmpty() || m_prefetch.isEmpty())
        return;
    const qint64 now = Tick();
    for (const TileId &tile : std::as_const(m_prefetch)) {
        const quint64 key = tile.Key();
        if (m_pending.contains(key) || m_memory.contains(key) || m_missedAhead.contains(key))
            continue;
        if (const auto it = m_retryAfter.constFind(key); it != m_retryAfter.cend() && now < it.value())
            continue;
        StartDiskLoad(tile, true);
    }
    m_prefetch.clear();
}

void TileManager::StartDiskLoad(const TileId &tile, bool ahead)
{
    m_pending.insert(tile.Key());
    ++(ahead ? m_prefetchLoads : m_diskLoads);
    if (ahead)
        m_ahead.insert(tile.Key());
    const TileDiskCache cache(m_cacheRoot, m_source.name);
    const bool useDisk = !m_cacheRoot.isEmpty();
    const int generation = m_generation;
    m_pool.start([this, cache, useDisk, tile, generation, ahead] {
        TileDiskCache::Lookup found;
        if (useDisk)
            found = cache.Load(tile, QDateTime::currentDateTimeUtc());
        QImage image = found.found ? Decode(found.bytes) : QImage();
        QMetaObject::invokeMethod(
            this,
            [this, generation, tile, image = std::move(image), found = found.found, fresh = found.fresh, ahead] {
                OnDiskLoaded(generation, tile, image, found, fresh, ahead);
            },
            Qt::QueuedConnection);
    });
}

void TileManager::OnDiskLoaded(int generation, TileId tile, QImage image, bool found, bool fresh, bool ahead)
{
    if (generation != m_generation)
        return;
    --(ahead ? m_prefetchLoads : m_diskLoads);
    m_ahead.remove(tile.Key());
    const bool usable = found && !image.isNull();
    if (ahead && !m_rank.contains(tile.Key())) {
        // Loaded ahead and still not in view: kept when it needs no refresh; otherwise it is
        // left for when the view wants it (and may download it).
        m_pending.remove(tile.Key());
        if (usable && (fresh || m_cacheOnly)) {
            m_memory.insert(tile.Key(), new QImage(std::move(image)), 1);
        } else {
            if (m_missedAhead.size() > 4096)
                m_missedAhead.clear();
            m_missedAhead.insert(tile.Key());
        }
        StartPrefetch();
        return;
    }
    if (usable) {
        m_memory.insert(tile.Key(), new QImage(std::move(image)), 1);
        Q_EMIT TileReady(tile.z, tile.x, tile.y);
    }
    switch (DecideTile(usable, fresh, m_cacheOnly)) {
    case TileAction::UseCached:
        m_pending.remove(tile.Key());
        break;
    case TileAction::ShowBlank:
        Forget(tile, true);
        break;
    case TileAction::UseCachedAndRefresh:
    case TileAction::Download:
        if (m_rank.contains(tile.Key()))
            m_queue.push_back(tile);
        else
            m_pending.remove(tile.Key());
        break;
    }
    StartPrefetch();
    Pump();
}

void TileManager::Pump()
{
    // Disk loads finish in any order; the downloads wait for all of them so that they start
    // nearest the centre first. A disk check takes milliseconds, a download far longer.
    if (!m_pumping || m_diskLoads > 0)
        return;
    while (m_running.size() < m_maxDownloads && !m_queue.isEmpty() && !m_cacheOnly) {
        // The queue is short (one screen of tiles): a scan for the best rank is cheap.
        qsizetype best = 0;
        int bestRank = m_rank.value(m_queue[0].Key(), INT_MAX);
        for (qsizetype i = 1; i < m_queue.size(); ++i) {
            const int r = m_rank.value(m_queue[i].Key(), INT_MAX);
            if (r < bestRank) {
                best = i;
                bestRank = r;
            }
        }
        const TileId tile = m_queue.takeAt(best);
        QNetworkRequest request(ExpandTileUrl(m_source, tile));
        request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
        request.setTransferTimeout(m_timeoutMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = m_network->get(request);
        m_running.insert(reply, tile);
        // The transfer time-out only counts silence; this bounds the whole download.
        QTimer::singleShot(m_timeoutMs, reply, [reply] {
            reply->setProperty(TimedOutProperty, true);
            reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { OnReplyFinished(reply); });
    }
}

void TileManager::OnReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const auto it = m_running.find(reply);
    if (it == m_running.end())
        return;
    const TileId tile = it.value();
    m_running.erase(it);

    if (reply->property(CancelledProperty).toBool()) {
        Forget(tile, false);
    } else if (reply->property(TimedOutProperty).toBool() || reply->error() == QNetworkReply::OperationCanceledError) {
        Forget(tile, true);
        Q_EMIT TileTimedOut(tile.z, tile.x, tile.y);
    } else if (reply->error() != QNetworkReply::NoError ||
               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        Forget(tile, true);
    } else {
        const QByteArray bytes = reply->readAll();
        const QByteArray cacheControl = reply->rawHeader("Cache-Control");
        const QByteArray expires = reply->rawHeader("Expires");
        const TileDiskCache cache(m_cacheRoot, m_source.name);
        const bool useDisk = !m_cacheRoot.isEmpty();
        const int maxAgeDays = m_maxAgeDays;
        const int generation = m_generation;
        m_pool.start([this, cache, useDisk, tile, bytes, cacheControl, expires, maxAgeDays, generation] {
            QImage image = Decode(bytes);
            // Only bytes that decode are worth keeping.
            if (useDisk && !image.isNull()) {
                const QDateTime now = QDateTime::currentDateTimeUtc();
                (void)cache.Store(tile, bytes, TileDiskCache::ExpiryFor(now, cacheControl, expires, maxAgeDays));
            }
            QMetaObject::invokeMethod(
                this, [this, generation, tile, image = std::move(image)] { OnStored(generation, tile, image); },
                Qt::QueuedConnection);
        });
    }
    Pump();
}

void TileManager::OnStored(int generation, TileId tile, QImage image)
{
    if (generation != m_generation)
        return;
    if (image.isNull()) {
        Forget(tile, true);
        return;
    }
    m_pending.remove(tile.Key());
    m_failures.remove(tile.Key());
    m_memory.insert(tile.Key(), new QImage(std::move(image)), 1);
    Q_EMIT TileReady(tile.z, tile.x, tile.y);
}

void TileManager::Forget(const TileId &tile, bool retryLater)
{
    const quint64 key = tile.Key();
    m_pending.remove(key);
    if (!retryLater)
        return;
    if (m_cacheOnly) {
        // Missing from the cache: the network may bring it once cache-only mode ends.
        m_retryAfter.insert(key, Tick() + m_retryMaxMs);
        return;
    }
    // A failed download: tried again sooner at first, then less and less often.
    const int failures = ++m_failures[key];
    const qint64 delay = std::min<qint64>(m_retryMaxMs, qint64(m_retryFirstMs) << std::min(failures - 1, 20));
    m_retryAfter.insert(key, Tick() + delay);
    ArmRetry();
}

} // namespace taxi::map
