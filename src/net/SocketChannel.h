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

    void SetDomainName(const QString &host) { domainName_ = host; }
    [[nodiscard]] QString DomainName() const { return domainName_; }
    void SetDomainPort(int port) { domainPort_ = port; }
    [[nodiscard]] int DomainPort() const { return domainPort_; }
    // Connect over IPv6 instead of IPv4 (the WebSocket client picks the family from the host's
    // addresses and ignores it).
    void SetUseIPv6(bool ipv6) { useIPv6_ = ipv6; }
    [[nodiscard]] bool UseIPv6() const { return useIPv6_; }

    // Bound of one connection attempt (handshake included for WebSocket).
    void SetConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    [[nodiscard]] int ConnectTimeout() const { return connectTimeoutMs_; }
    // TCP: bound of the final write when the connection is closed with text still unsent.
    // WebSocket reads by frames and has no read time-out.
    void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }
    [[nodiscard]] int ReadTimeout() const { return readTimeoutMs_; }
    // Minimum time between the starts of two connection attempts.
    void SetReconnectInterval(int ms) { reconnectMs_ = ms; }
    [[nodiscard]] int ReconnectInterval() const { return reconnectMs_; }

protected:
    SocketChannelThread(std::shared_ptr<WorkerShared> shared, QObject *parent);
    [[nodiscard]] SocketSettings settings() const;

private:
    QString domainName_;
    int domainPort_ = 0;
    bool useIPv6_ = false;
    int connectTimeoutMs_ = DefaultConnectTimeoutMs;
    int readTimeoutMs_ = DefaultReadTimeoutMs;
    int reconnectMs_ = DefaultReconnectMs;
};

} // namespace taxi
