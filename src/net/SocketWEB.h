#pragma once

#include "net/WorkerThread.h"

#include <QByteArray>

namespace taxi {

struct WebShared;

// The WebSocket variant of the message channel ("ws://host:port/"). It behaves like
// TSocketTCPThread and adds binary frames: outgoing text is split at each NUL (code 0) and every
// non-empty part goes out as one text frame; received text frames are appended to BufferIn;
// the last binary frame received is kept for ReadBinary().
class TSocketWEBThread : public WorkerThread
{
    Q_OBJECT

public:
    static constexpr int DefaultCycleMs = 100;
    static constexpr int DefaultReconnectMs = 3000;
    static constexpr int DefaultConnectTimeoutMs = 3000;
    static constexpr int DefaultReadTimeoutMs = 1000;

    explicit TSocketWEBThread(QObject *parent = nullptr);
    ~TSocketWEBThread() override;
    Q_DISABLE_COPY_MOVE(TSocketWEBThread)

    // Takes the last binary frame received, leaving none; empty when there is none.
    [[nodiscard]] QByteArray ReadBinary();

    void SetDomainName(const QString &host) { domainName_ = host; }
    [[nodiscard]] QString DomainName() const { return domainName_; }
    void SetDomainPort(int port) { domainPort_ = port; }
    [[nodiscard]] int DomainPort() const { return domainPort_; }
    // Kept for parity with the TCP channel; the WebSocket client picks the address family from
    // the host's addresses.
    void SetUseIPv6(bool ipv6) { useIPv6_ = ipv6; }
    [[nodiscard]] bool UseIPv6() const { return useIPv6_; }

    // Bound of one connection attempt, handshake included.
    void SetConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    [[nodiscard]] int ConnectTimeout() const { return connectTimeoutMs_; }
    // Kept for parity with the TCP channel; the WebSocket client reads by frames, without a
    // read time-out.
    void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }
    [[nodiscard]] int ReadTimeout() const { return readTimeoutMs_; }
    // Minimum time between the starts of two connection attempts.
    void SetReconnectInterval(int ms) { reconnectMs_ = ms; }
    [[nodiscard]] int ReconnectInterval() const { return reconnectMs_; }

protected:
    [[nodiscard]] std::unique_ptr<WorkerCore> createWorker() override;

private:
    std::shared_ptr<WebShared> web_;
    QString domainName_;
    int domainPort_ = 0;
    bool useIPv6_ = false;
    int connectTimeoutMs_ = DefaultConnectTimeoutMs;
    int readTimeoutMs_ = DefaultReadTimeoutMs;
    int reconnectMs_ = DefaultReconnectMs;
};

} // namespace taxi
