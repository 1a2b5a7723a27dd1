#include "mapview/TileManager.h"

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
    // One format for every tile so that painting is a plain copy.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TileManager::TileManager(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , network_(network ? network : new QNetworkAccessManager(this))
    , userAgent_(DefaultUserAgent())
{
    // Decoding a screen of tiles after a jump is the one burst of work; a few threads share it.
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 4));
    memory_.setMaxCost(DefaultMemoryTiles);
}

TileManager::~TileManager()
{
    // Jobs post their results to this object: none may still run once it is gone. They are
    // short (one file and one decode each), so the wait is bounded.
    pool_.clear();
    pool_.waitForDone();
    for (QNetworkReply *reply : running_.keys()) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QByteArray TileManager::DefaultUserAgent()
{
    return QByteArrayLiteral("RavocabTaxi/" TAXI_APP_VERSION " (+contact)");
}

void TileManager::SetSource(const TileSource &source)
{
    source_ = source;
    Reset(true);
}

void TileManager::SetCacheRoot(const QString &folder)
{
    cacheRoot_ = folder;
    Reset(false);
}

void TileManager::SetCacheOnly(bool cacheOnly)
{
    if (cacheOnly == cacheOnly_)
        return;
    cacheOnly_ = cacheOnly;
    Reset(false);
}

void TileManager::Reset(bool dropMemory)
{
    ++generation_;
    pool_.clear();
    const QList<QNetworkReply *> replies = running_.keys();
    running_.clear();
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    queue_.clear();
    diskLoads_ = 0;
    pending_.clear();
    rank_.clear();
    retryAfter_.clear();
    if (dropMemory)
        memory_.clear();
}

const QImage *TileManager::Tile(const TileId &tile)
{
    return memory_.object(tile.Key());
}

void TileManager::Want(const QVector<TileId> &nearestFirst)
{
    if (nearestFirst.isEmpty())
        return;
    zoom_ = nearestFirst.front().z;
    rank_.clear();
    for (int i = 0; i < nearestFirst.size(); ++i)
        rank_.insert(nearestFirst[i].Key(), i);

    // Queued tiles out of view are dropped; they are asked for again if the view comes back.
    for (qsizetype i = queue_.size() - 1; i >= 0; --i) {
        if (!rank_.contains(queue_[i].Key())) {
            pending_.remove(queue_[i].Key());
            queue_.remove(i);
        }
    }
    // Downloads for a zoom level the view has left are of no use any more.
    QList<QNetworkReply *> leftBehind;
    for (auto it = running_.cbegin(); it != running_.cend(); ++it) {
        if (it.value().z != zoom_)
            leftBehind.push_back(it.key());
    }
    // The queue is pruned first, so the slots these free go to wanted tiles only.
    pumping_ = false;
    for (QNetworkReply *reply : leftBehind) {
        reply->setProperty(CancelledProperty, true);
        reply->abort(); // finishes synchronously through OnReplyFinished
    }
    pumping_ = true;

    const qint64 now = Tick();
    for (const TileId &tile : nearestFirst) {
        const quint64 key = tile.Key();
        if (pending_.contains(key) || memory_.contains(key))
            continue;
        if (const auto it = retryAfter_.constFind(key); it != retryAfter_.cend()) {
            if (now < it.value())
                continue;
            retryAfter_.erase(it);
        }
        StartDiskLoad(tile);
    }
    Pump();
}

void TileManager::StartDiskLoad(const TileId &tile)
{
    pending_.insert(tile.Key());
    ++diskLoads_;
    const TileDiskCache cache(cacheRoot_, source_.name);
    const bool useDisk = !cacheRoot_.isEmpty();
    const int generation = generation_;
    pool_.start([this, cache, useDisk, tile, generation] {
        TileDiskCache::Lookup found;
        if (useDisk)
            found = cache.Load(tile, QDateTime::currentDateTimeUtc());
        QImage image = found.found ? Decode(found.bytes) : QImage();
        QMetaObject::invokeMethod(
            this,
            [this, generation, tile, image = std::move(image), found = found.found, fresh = found.fresh] {
                OnDiskLoaded(generation, tile, image, found, fresh);
            },
            Qt::QueuedConnection);
    });
}

void TileManager::OnDiskLoaded(int generation, TileId tile, QImage image, bool found, bool fresh)
{
    if (generation != generation_)
        return;
    --diskLoads_;
    const bool usable = found && !image.isNull();
    if (usable) {
        memory_.insert(tile.Key(), new QImage(std::move(image)), 1);
        Q_EMIT TileReady(tile.z, tile.x, tile.y);
    }
    switch (DecideTile(usable, fresh, cacheOnly_)) {
    case TileAction::UseCached:
        pending_.remove(tile.Key());
        break;
    case TileAction::ShowBlank:
        Forget(tile, true);
        break;
    case TileAction::UseCachedAndRefresh:
    case TileAction::Download:
        if (rank_.contains(tile.Key()))
            queue_.push_back(tile);
        else
            pending_.remove(tile.Key());
        break;
    }
    Pump();
}

void TileManager::Pump()
{
    // Disk loads finish in any order; the downloads wait for all of them so that they start
    // nearest the centre first. A disk check takes milliseconds, a download far longer.
    if (!pumping_ || diskLoads_ > 0)
        return;
    while (running_.size() < maxDownloads_ && !queue_.isEmpty() && !cacheOnly_) {
        // The queue is short (one screen of tiles): a scan for the best rank is cheap.
        qsizetype best = 0;
        int bestRank = rank_.value(queue_[0].Key(), INT_MAX);
        for (qsizetype i = 1; i < queue_.size(); ++i) {
            const int r = rank_.value(queue_[i].Key(), INT_MAX);
            if (r < bestRank) {
                best = i;
                bestRank = r;
            }
        }
        const TileId tile = queue_.takeAt(best);
        QNetworkRequest request(ExpandTileUrl(source_, tile));
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
        request.setTransferTimeout(timeoutMs_);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = network_->get(request);
        running_.insert(reply, tile);
        // The transfer time-out only counts silence; this bounds the whole download.
        QTimer::singleShot(timeoutMs_, reply, [reply] {
            reply->setProperty(TimedOutProperty, true);
            reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { OnReplyFinished(reply); });
    }
}

void TileManager::OnReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const auto it = running_.find(reply);
    if (it == running_.end())
        return;
    const TileId tile = it.value();
    running_.erase(it);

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
        const TileDiskCache cache(cacheRoot_, source_.name);
        const bool useDisk = !cacheRoot_.isEmpty();
        const int maxAgeDays = maxAgeDays_;
        const int generation = generation_;
        pool_.start([this, cache, useDisk, tile, bytes, cacheControl, expires, maxAgeDays, generation] {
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
    if (generation != generation_)
        return;
    if (image.isNull()) {
        Forget(tile, true);
        return;
    }
    pending_.remove(tile.Key());
    memory_.insert(tile.Key(), new QImage(std::move(image)), 1);
    Q_EMIT TileReady(tile.z, tile.x, tile.y);
}

void TileManager::Forget(const TileId &tile, bool retryLater)
{
    pending_.remove(tile.Key());
    if (retryLater)
        retryAfter_.insert(tile.Key(), Tick() + RetryAfterMs);
}

} // namespace taxi::map
