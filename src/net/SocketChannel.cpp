#include "net/SocketChannel.h"

namespace taxi {

SocketChannelThread::SocketChannelThread(std::shared_ptr<WorkerShared> shared, QObject *parent)
    : WorkerThread(std::move(shared), DefaultCycleMs, parent)
{
}

SocketChannelThread::~SocketChannelThread() = default;

SocketSettings SocketChannelThread::settings() const
{
    return {domainName_.trimmed(), domainPort_, useIPv6_, connectTimeoutMs_, readTimeoutMs_, reconnectMs_};
}

} // namespace taxi
