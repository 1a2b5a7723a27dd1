/*
 * Owns a non-blocking listening socket built with POSIX calls and watched by a QSocketNotifier, so
 * accepted descriptors reach the Incoming callback without Qt socket objects. listen binds, starts
 * listening, reads back the bound port and arms the notifier, and any failure closes what was
 * opened. onReadable drains the accept queue. When descriptors or memory run out, it disables the
 * notifier for RetryMs and emits exhausted once per stretch, with m_resting recording that the
 * stretch was already reported. close can run more than once and also runs from the destructor.
 */
#include "Listener.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace taxi::dispatch {

Listener::Listener(Incoming incoming, QObject *parent)
    : QObject(parent)
    , m_incoming(std::move(incoming))
{
}

Listener::~Listener()
{
    close();
}

bool Listener::listen(const QHostAddress &address, quint16 port, int backlog, QString *error)
{
    // Each failure reports the failing call with errno's text and closes the partial socket, so
    // m_fd is -1 after a false return.
    auto fail = [this, error](const char *what) {
        if (error)
            *error = QString::fromLatin1(what) + u": " + QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    };
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Any address that is not IPv4, QHostAddress::Any included, takes the IPv6 branch.
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    if (v4) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        // IPv6, or any address of both families.
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        // Any maps to the IPv6 wildcard address.
        const Q_IPV6ADDR bytes = address == QHostAddress::Any ? Q_IPV6ADDR{} : address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        length = sizeof(sockaddr_in6);
    }
    m_fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return fail("socket");
    const int one = 1;
    const int zero = 0;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Clearing IPV6_V6ONLY for Any lets the single IPv6 socket also accept IPv4 peers as mapped
    // addresses, whatever the system default is.
    if (address == QHostAddress::Any)
        ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&storage), length) != 0)
        return fail("bind");
    if (::listen(m_fd, backlog) != 0)
        return fail("listen");
    // With port 0 the kernel picks the port, and getsockname reads it back so port() reports the
    // one actually bound.
    length = sizeof storage;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&storage), &length);
    m_port = ntohs(v4 ? reinterpret_cast<sockaddr_in *>(&storage)->sin_port
                      : reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port);
    // The notifier is a child of the listener, and close deletes it before closing the descriptor.
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Listener::onReadable);
    return true;
}

void Listener::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void Listener::onReadable()
{
    // The loop runs until accept4 fails, because one readiness signal can stand for several queued
    // connections.
    for (;;) {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr *>(&storage), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            // Any successful accept ends a resting stretch, so the next exhaustion is reported
            // again.
            m_resting = false;
            const auto *in = reinterpret_cast<const sockaddr_in *>(&storage);
            const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&storage);
            const QHostAddress peer(reinterpret_cast<const sockaddr *>(&storage));
            m_incoming(fd, peer, ntohs(storage.ss_family == AF_INET6 ? in6->sin6_port : in->sin_port));
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
            continue; // that connection is gone; the next one may be fine
        // These errors leave the connection queued. If the notifier stayed enabled, the
        // still-readable socket would wake the loop again at once.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // The connection waits in the queue; try again once descriptors may have been freed.
            if (!m_resting)
                Q_EMIT exhausted(QString::fromLocal8Bit(std::strerror(errno)));
            m_resting = true;
            m_notifier->setEnabled(false);
            // The timer is tied to this object. The check covers a close() in the meantime, which
            // sets m_notifier to null.
            QTimer::singleShot(RetryMs, this, [this] {
                if (m_notifier)
                    m_notifier->setEnabled(true);
            });
        }
        // EAGAIN and any error not handled above end this pass.
        return; // EAGAIN: no more for now
    }
}

} // namespace taxi::dispatch
