/*
 * Holds the connection settings shared by the TCP and WebSocket channels; settings() copies them,
 * with the host trimmed, for each new worker.
 */
#include "net/SocketChannel.h"

namespace taxi {

SocketChannelThread::SocketChannelThread(std::shared_ptr<WorkerShared> shared, QObject *parent)
    : WorkerThread(std::move(shared), DefaultCycleMs, parent)
{
}

SocketChannelThread::~SocketChannelThread() = default;

SocketSettings SocketChannelThread::settings() const
{
    return {m_domainName.trimmed(), m_domainPort, m_useIPv6, m_connectTimeoutMs, m_readTimeoutMs, m_reconnectMs};
}

} // namespace taxi
