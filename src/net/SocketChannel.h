#pragma once

#include "net/WorkerThread.h"

namespace taxi {

// What a message-channel socket needs to connect; copied into the worker when it starts.
struct SocketSettings {
    QString host; // trimmed
    int port = 0;
    bool ipv6 = false;
    int connectTimeoutMs = 0;
    int readTimeoutMs = 0;
    int reconnectMs = 0;
};

// The settings shared by the TCP and WebSocket message channels.
class SocketChannelThread : public WorkerThread
{
    Q_OBJECT

public:
    static constexpr int DefaultCycleMs = 100;
    static constexpr int DefaultReconnectMs = 3000;
    static constexpr int DefaultConnectTimeoutMs = 3000;
    static constexpr int DefaultReadTimeoutMs = 1000;

    ~SocketChannelThread() override;
    Q_DISABLE_COPY_MOVE(SocketChannelThread)

    void SetDomainName(const QString &host) { m_domainName = host; }
    [[nodiscard]] QString DomainName() const { return m_domainName; }
    void SetDomainPort(int port) { m_domainPort = port; }
    [[nodiscard]] int DomainPort() const { return m_domainPort; }
    // Connect over IPv6 instead of IPv4 (the WebSocket client picks the family from the host's
    // addresses and ignores it).
    void SetUseIPv6(bool ipv6) { m_useIPv6 = ipv6; }
    [[nodiscard]] bool UseIPv6() const { return m_useIPv6; }

    // Bound of one connection attempt (handshake included for WebSocket).
    void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    [[nodiscard]] int ConnectTimeout() const { return m_connectTimeoutMs; }
    // TCP: bound of the final write when the connection is closed with text still unsent.
    // WebSocket reads by frames and has no read time-out.
    void SetReadTimeout(int ms) { m_readTimeoutMs = ms; }
    [[nodiscard]] int ReadTimeout() const { return m_readTimeoutMs; }
    // Minimum time between the starts of two connection attempts.
    void SetReconnectInterval(int ms) { m_reconnectMs = ms; }
    [[nodiscard]] int ReconnectInterval() const { return m_reconnectMs; }

protected:
    SocketChannelThread(std::shared_ptr<WorkerShared> shared, QObject *parent);
    [[nodiscard]] SocketSettings settings() const;

private:
    QString m_domainName;
    int m_domainPort = 0;
    bool m_useIPv6 = false;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    int m_readTimeoutMs = DefaultReadTimeoutMs;
    int m_reconnectMs = DefaultReconnectMs;
};

} // namespace taxi
