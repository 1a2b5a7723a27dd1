#pragma once

#include "net/SocketChannel.h"

namespace taxi {

// The socket thread of a dispatch's message channel: the only owner of the TCP socket.
// While SendReceive is set it keeps a connection open, writes BufferOut as UTF-8 and appends
// received text to BufferIn; Events reports "CONNECT" and "DISCONNECT". While the connection is
// wanted and down it retries every ReconnectInterval ms (the first attempt at once); when the
// connection is not wanted it disconnects. Errors (refused, time-out, reset) are dropped: the next
// cycle decides again from the socket's state.
class TSocketTCPThread : public SocketChannelThread
{
    Q_OBJECT

public:
    explicit TSocketTCPThread(QObject *parent = nullptr);
    ~TSocketTCPThread() override;
    Q_DISABLE_COPY_MOVE(TSocketTCPThread)

protected:
    [[nodiscard]] std::unique_ptr<WorkerCore> createWorker() override;
};

} // namespace taxi
