#pragma once

#include "net/SocketChannel.h"

#include <QByteArray>

namespace taxi {

struct WebShared;

// The WebSocket variant of the message channel ("ws://host:port/"). It behaves like
// TSocketTCPThread and adds binary frames: outgoing text is split at each NUL (code 0) and every
// non-empty part goes out as one text frame; received text frames are appended to BufferIn;
// the last binary frame received is kept for ReadBinary().
class TSocketWEBThread : public SocketChannelThread
{
    Q_OBJECT

public:
    explicit TSocketWEBThread(QObject *parent = nullptr);
    ~TSocketWEBThread() override;
    Q_DISABLE_COPY_MOVE(TSocketWEBThread)

    // Takes the last binary frame received, leaving none; empty when there is none.
    [[nodiscard]] QByteArray ReadBinary();

protected:
    [[nodiscard]] std::unique_ptr<WorkerCore> createWorker() override;

private:
    std::shared_ptr<WebShared> m_web;
};

} // namespace taxi
