#include "net/Internet.h"

#include "net/WorkerCore.h"
#include "core/Ticks.h"

#include <QTcpSocket>
#include <QTimer>

namespace taxi {

struct InternetShared : WorkerShared
{
    std::atomic<bool> existInternet{false};
    std::atomic<bool> ipv6Internet{false};
    std::atomic<quint32> delayInternet{0};
    std::atomic<qint64> lastInternet{0};
};

namespace {

struct ProbeSettings
{
    QString host;
    int port = 0;
    int connectTimeoutMs = 0;
    int checkIntervalMs = 0;
    int checkConnectMs = 0;
};

class ProbeWorker final : public WorkerCore
{
public:
    ProbeWorker(std::shared_ptr<InternetShared> shared, int cycleMs, ProbeSettings settings)
        : WorkerCore(shared, cycleMs)
        , probe_(std::move(shared))
        , settings_(std::move(settings))
    {
    }

protected:
    void setUp() override
    {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &ProbeWorker::onConnected);
        // Queued, with the try it belongs to: a socket may report an error from inside
        // connectToHost(), and a late report must not end a newer try.
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            const int attempt = try_;
            QMetaObject::invokeMethod(
                this, [this, attempt] { onFailed(attempt); }, Qt::QueuedConnection);
        });

        connectTimer_ = new QTimer(this);
        connectTimer_->setSingleShot(true);
        connect(connectTimer_, &QTimer::timeout, this, [this] { onFailed(try_); });
    }

    void cycle() override
    {
        if (busy_)
            return;
        const int interval =
            probe_->existInternet.load() ? settings_.checkIntervalMs : settings_.checkConnectMs;
        if (!attemptStart_.due(interval))
            return;
        attemptStart_.start();
        busy_ = true;
        secondTry_ = false;
        tryConnect(probe_->ipv6Internet.load());
    }

    void tearDown() override
    {
        connectTimer_->stop();
        socket_->abort();
        socket_->disconnect(this);
        delete socket_;
        socket_ = nullptr;
    }

private:
    void tryConnect(bool ipv6)
    {
        ++try_;
        tryIPv6_ = ipv6;
        socket_->abort();
        if (settings_.host.isEmpty() || settings_.port <= 0 || settings_.port > 65535) {
            const int attempt = try_;
            QMetaObject::invokeMethod(
                this, [this, attempt] { onFailed(attempt); }, Qt::QueuedConnection);
            return;
        }
        socket_->connectToHost(settings_.host, static_cast<quint16>(settings_.port), QIODevice::ReadWrite,
                               ipv6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol);
        connectTimer_->start(settings_.connectTimeoutMs);
    }

    void onConnected()
    {
        if (!busy_)
            return;
        connectTimer_->stop();
        ++try_;
        probe_->ipv6Internet.store(socket_->peerAddress().protocol() == QAbstractSocket::IPv6Protocol);
        probe_->delayInternet.store(static_cast<quint32>(attemptStart_.elapsed()));
        probe_->lastInternet.store(Tick());
        probe_->existInternet.store(true);
        (void)socket_->readAll();
        socket_->abort();
        busy_ = false;
        Q_EMIT activity();
    }

    void onFailed(int attempt)
    {
        if (!busy_ || attempt != try_)
            return;
        connectTimer_->stop();
        socket_->abort();
        if (!secondTry_) {
            // The other address family gets one try; IPv6Internet is set either way, so the next
            // attempt starts with IPv6 unless this try proves IPv4 works.
            secondTry_ = true;
            const bool other = !tryIPv6_;
            probe_->ipv6Internet.store(true);
            tryConnect(other);
            return;
        }
        probe_->existInternet.store(false);
        probe_->delayInternet.store(0);
        busy_ = false;
        Q_EMIT activity();
    }

    std::shared_ptr<InternetShared> probe_;
    const ProbeSettings settings_;
    QTcpSocket *socket_ = nullptr;
    QTimer *connectTimer_ = nullptr;
    Stopwatch attemptStart_;
    bool busy_ = false;
    bool secondTry_ = false;
    bool tryIPv6_ = false;
    // Identifies the current connection try; reports of earlier tries are ignored.
    int try_ = 0;
};

} // namespace

TInternetThread::TInternetThread(QObject *parent)
    : WorkerThread(std::make_shared<InternetShared>(), DefaultCycleMs, parent)
    , probe_(std::static_pointer_cast<InternetShared>(shared()))
{
}

TInternetThread::~TInternetThread() = default;

bool TInternetThread::ExistInternet() const
{
    return probe_->existInternet.load();
}

bool TInternetThread::IPv6Internet() const
{
    return probe_->ipv6Internet.load();
}

quint32 TInternetThread::DelayInternet() const
{
    return probe_->delayInternet.load();
}

qint64 TInternetThread::LastInternet() const
{
    return probe_->lastInternet.load();
}

std::unique_ptr<WorkerCore> TInternetThread::createWorker()
{
    ProbeSettings settings;
    settings.host = domainName_.trimmed();
    settings.port = domainPort_;
    settings.connectTimeoutMs = connectTimeoutMs_;
    settings.checkIntervalMs = checkIntervalMs_;
    settings.checkConnectMs = checkConnectMs_;
    return std::make_unique<ProbeWorker>(probe_, CycleInterval(), std::move(settings));
}

} // namespace taxi
