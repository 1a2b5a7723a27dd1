#pragma once

#include "net/WorkerThread.h"

namespace taxi {

// The socket thread of a dispatch's message channel: the only owner of the TCP socket.
// While SendReceive is set it keeps a connection open, writes BufferOut as UTF-8 and appends
// received text to BufferIn; Events reports "CONNECT" and "DISCONNECT". While the connection is
// wanted and down it retries every ReconnectInterval ms (the first attempt at once); when the
// connection is not wanted it disconnects. Errors (refused, time-out, reset) are dropped: the next
// cycle decides again from the socket's state.
class TSocketTCPThread : public WorkerThread
{
    Q_OBJECT

public:
    static constexpr int DefaultCycleMs = 100;
    static constexpr int DefaultReconnectMs = 3000;
    static constexpr int DefaultConnectTimeoutMs = 3000;
    static constexpr int DefaultReadTimeoutMs = 1000;

    explicit TSocketTCPThread(QObject *parent = nullptr);
    ~TSocketTCPThread() override;
    Q_DISABLE_COPY_MOVE(TSocketTCPThread)

    void SetDomainName(const QString &host) { domainName_ = host; }
    [[nodiscard]] QString DomainName() const { return domainName_; }
    void SetDomainPort(int port) { domainPort_ = port; }
    [[nodiscard]] int DomainPort() const { return domainPort_; }
    // Connect over IPv6 instead of IPv4.
    void SetUseIPv6(bool ipv6) { useIPv6_ = ipv6; }
    [[nodiscard]] bool UseIPv6() const { return useIPv6_; }

    // Bound of one connection attempt.
    void SetConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    [[nodiscard]] int ConnectTimeout() const { return connectTimeoutMs_; }
    // Bound of the final write when the connection is closed with text still unsent.
    void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }
    [[nodiscard]] int ReadTimeout() const { return readTimeoutMs_; }
    // Minimum time between the starts of two connection attempts.
    void SetReconnectInterval(int ms) { reconnectMs_ = ms; }
    [[nodiscard]] int ReconnectInterval() const { return reconnectMs_; }

protected:
    [[nodiscard]] std::unique_ptr<WorkerCore> createWorker() override;

private:
    QString domainName_;
    int domainPort_ = 0;
    bool useIPv6_ = false;
    int connectTimeoutMs_ = DefaultConnectTimeoutMs;
    int readTimeoutMs_ = DefaultReadTimeoutMs;
    int reconnectMs_ = DefaultReconnectMs;
};

} // namespace taxi
