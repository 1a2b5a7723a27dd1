#pragma once

#include "net/WorkerThread.h"

#include <QtGlobal>

namespace taxi {

struct InternetShared;

// The reachability probe: opens a TCP connection to DomainName:DomainPort and closes it at once.
// The first attempt runs at once; afterwards one every CheckInterval ms while reachable, every
// CheckConnect ms while not (measured from the start of the previous attempt). An attempt tries
// IPv6 when IPv6Internet is set, else IPv4; when that fails it sets IPv6Internet and tries the
// other family. The verdict is readable from any thread. The exchange texts are not used.
class TInternetThread : public WorkerThread
{
    Q_OBJECT

public:
    static constexpr int DefaultCycleMs = 100;
    static constexpr int DefaultPort = 80;
    static constexpr int DefaultConnectTimeoutMs = 3000;
    static constexpr int DefaultCheckIntervalMs = 15000;
    static constexpr int DefaultCheckConnectMs = 5000;

    explicit TInternetThread(QObject *parent = nullptr);
    ~TInternetThread() override;
    Q_DISABLE_COPY_MOVE(TInternetThread)

    // An empty host means no attempt can succeed.
    void SetDomainName(const QString &host) { m_domainName = host; }
    [[nodiscard]] QString DomainName() const { return m_domainName; }
    void SetDomainPort(int port) { m_domainPort = port; }
    [[nodiscard]] int DomainPort() const { return m_domainPort; }
    // Bound of one connection try (an attempt makes at most two).
    void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    [[nodiscard]] int ConnectTimeout() const { return m_connectTimeoutMs; }
    // Kept for parity with the other clients; the probe reads nothing.
    // Time between attempts while reachable.
    void SetCheckInterval(int ms) { m_checkIntervalMs = ms; }
    [[nodiscard]] int CheckInterval() const { return m_checkIntervalMs; }
    // Time between attempts while unreachable.
    void SetCheckConnect(int ms) { m_checkConnectMs = ms; }
    [[nodiscard]] int CheckConnect() const { return m_checkConnectMs; }

    // The verdict of the last attempt.
    [[nodiscard]] bool ExistInternet() const;
    // The last successful connection was IPv6 (also set after a failed first try, so that the
    // next attempt starts with IPv6).
    [[nodiscard]] bool IPv6Internet() const;
    // Milliseconds the last successful attempt took; 0 after a failure.
    [[nodiscard]] quint32 DelayInternet() const;
    // Tick() of the last successful attempt; 0 before the first.
    [[nodiscard]] qint64 LastInternet() const;

protected:
    [[nodiscard]] std::unique_ptr<WorkerCore> createWorker() override;

private:
    std::shared_ptr<InternetShared> m_probe;
    QString m_domainName;
    int m_domainPort = DefaultPort;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    int m_checkIntervalMs = DefaultCheckIntervalMs;
    int m_checkConnectMs = DefaultCheckConnectMs;
};

} // namespace taxi
