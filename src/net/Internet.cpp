/*
 * Checks internet reachability for TInternetThread by opening a TCP connection to a configured
 * host and port from a worker. Checks repeat at one interval while the internet is up and at
 * another while it is down. Each attempt tries first the address family stored in ipv6Internet,
 * then gives the other family one try if the first fails. A success stores the family, the
 * attempt's duration in ms and the tick of success in InternetShared. When both tries fail,
 * existence and delay are cleared. m_try numbers every try, so that timer or error reports left
 * over from an earlier try change nothing.
 */
#include "net/Internet.h"

#include "core/Ticks.h"
#include "net/WorkerCore.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace taxi {

struct InternetShared : WorkerShared {
    std::atomic<bool> existInternet{false};
    std::atomic<bool> ipv6Internet{false};
    std::atomic<quint32> delayInternet{0};
    std::atomic<qint64> lastInternet{0};
};

namespace {

struct ProbeSettings {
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
        , m_probe(std::move(shared))
        , m_settings(std::move(settings))
    {
    }

protected:
    void setUp() override
    {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &ProbeWorker::onConnected);
        // Queued, with the try it belongs to: a socket may report an error from inside
        // connectToHost(), and a late report must not end a newer try.
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
            const int attempt = m_try;
            QMetaObject::invokeMethod(
                this, [this, attempt] { onFailed(attempt); }, Qt::QueuedConnection);
        });

        m_connectTimer = new QTimer(this);
        m_connectTimer->setSingleShot(true);
        connect(m_connectTimer, &QTimer::timeout, this, [this] { onFailed(m_try); });
    }

    void cycle() override
    {
        if (m_busy)
            return;
        // While the internet is up, checks come every checkIntervalMs; while it is down, every
        // checkConnectMs.
        const int interval = m_probe->existInternet.load() ? m_settings.checkIntervalMs : m_settings.checkConnectMs;
        if (!m_attemptStart.due(interval))
            return;
        m_attemptStart.start();
        m_busy = true;
        m_secondTry = false;
        // ipv6Internet starts false, so the very first attempt tries IPv4.
        tryConnect(m_probe->ipv6Internet.load());
    }

    int nextCycleMs() const override
    {
        // Sleeps until the next check is due; an attempt under way is followed at the cycle's pace.
        if (m_busy)
            return cycleMs();
        const int interval = m_probe->existInternet.load() ? m_settings.checkIntervalMs : m_settings.checkConnectMs;
        // For example, with a 10000 ms interval and 3500 ms elapsed, the worker sleeps 6500 ms.
        // The floor of 1 makes an overdue check run at once instead of passing zero or a negative
        // value.
        return int(std::max<qint64>(1, interval - m_attemptStart.elapsed()));
    }

    void tearDown() override
    {
        m_connectTimer->stop();
        m_socket->abort();
        m_socket->disconnect(this);
        delete m_socket;
        m_socket = nullptr;
    }

private:
    void tryConnect(bool ipv6)
    {
        // A new number makes reports from earlier tries stop matching.
        ++m_try;
        m_tryIPv6 = ipv6;
        m_socket->abort();
        // An empty host or a port outside 1..65535 fails the try without using the network. The
        // failure is queued like a socket error, so the second try starts from the event loop
        // rather than recursing from onFailed.
        if (m_settings.host.isEmpty() || m_settings.port <= 0 || m_settings.port > 65535) {
            const int attempt = m_try;
            QMetaObject::invokeMethod(
                this, [this, attempt] { onFailed(attempt); }, Qt::QueuedConnection);
            return;
        }
        m_socket->connectToHost(m_settings.host, static_cast<quint16>(m_settings.port), QIODevice::ReadWrite,
                                ipv6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol);
        m_connectTimer->start(m_settings.connectTimeoutMs);
    }

    void onConnected()
    {
        // A connection reported after the attempt has ended is ignored.
        if (!m_busy)
            return;
        m_connectTimer->stop();
        // This invalidates any error report still queued for this try, such as one caused by the
        // abort below.
        ++m_try;
        m_probe->ipv6Internet.store(m_socket->peerAddress().protocol() == QAbstractSocket::IPv6Protocol);
        // The delay counts from the attempt's start. If the first family times out after 3000 ms
        // and the other connects 200 ms later, about 3200 is stored.
        m_probe->delayInternet.store(static_cast<quint32>(m_attemptStart.elapsed()));
        m_probe->lastInternet.store(Tick());
        m_probe->existInternet.store(true);
        (void)m_socket->readAll();
        // Only reachability matters, so the connection is dropped at once.
        m_socket->abort();
        m_busy = false;
        Q_EMIT activity();
    }

    void onFailed(int attempt)
    {
        if (!m_busy || attempt != m_try)
            return;
        m_connectTimer->stop();
        m_socket->abort();
        if (!m_secondTry) {
            // The other address family gets one try; IPv6Internet is set either way, so the next
            // attempt starts with IPv6 unless this try proves IPv4 works.
            m_secondTry = true;
            const bool other = !m_tryIPv6;
            m_probe->ipv6Internet.store(true);
            tryConnect(other);
            return;
        }
        // Both families failed. lastInternet keeps the tick of the last success.
        m_probe->existInternet.store(false);
        m_probe->delayInternet.store(0);
        m_busy = false;
        Q_EMIT activity();
    }

    std::shared_ptr<InternetShared> m_probe;
    const ProbeSettings m_settings;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_connectTimer = nullptr;
    Stopwatch m_attemptStart;
    bool m_busy = false;
    bool m_secondTry = false;
    bool m_tryIPv6 = false;
    // Identifies the current connection try; reports of earlier tries are ignored.
    int m_try = 0;
};

} // namespace

TInternetThread::TInternetThread(QObject *parent)
    : WorkerThread(std::make_shared<InternetShared>(), DefaultCycleMs, parent)
    , m_probe(std::static_pointer_cast<InternetShared>(shared()))
{
}

TInternetThread::~TInternetThread() = default;

bool TInternetThread::ExistInternet() const
{
    return m_probe->existInternet.load();
}

bool TInternetThread::IPv6Internet() const
{
    return m_probe->ipv6Internet.load();
}

quint32 TInternetThread::DelayInternet() const
{
    return m_probe->delayInternet.load();
}

qint64 TInternetThread::LastInternet() const
{
    return m_probe->lastInternet.load();
}

// The host is trimmed and all settings are copied, so the worker never reads the thread object's
// fields.
std::unique_ptr<WorkerCore> TInternetThread::createWorker()
{
    ProbeSettings settings;
    settings.host = m_domainName.trimmed();
    settings.port = m_domainPort;
    settings.connectTimeoutMs = m_connectTimeoutMs;
    settings.checkIntervalMs = m_checkIntervalMs;
    settings.checkConnectMs = m_checkConnectMs;
    return std::make_unique<ProbeWorker>(m_probe, CycleInterval(), std::move(settings));
}

} // namespace taxi
