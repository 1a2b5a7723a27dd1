/*
 * Turns SIGTERM and SIGINT into a Qt signal delivered on the event loop. The handler only writes
 * the signal number as a byte into a global socket pair. A QSocketNotifier on the other end then
 * calls readSignal, which emits terminationRequested. The pair and handlers are process-wide: a
 * watch installs them only when none is active, and its destructor undoes both.
 */
#include "app/TerminationWatch.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace taxi {

namespace {

// The socket pair between the handler (writes [0]) and the event loop (reads [1]).
std::array<int, 2> g_signalPipe{-1, -1};

constexpr std::array WatchedSignals{SIGTERM, SIGINT};

extern "C" void OnTerminationSignal(int signalNumber)
{
    // errno is restored so the interrupted code never sees a value changed by write.
    const int saved = errno;
    const char byte = char(signalNumber);
    // Async-signal-safe; a full pipe means a request is already waiting.
    (void)::write(g_signalPipe[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationWatch::TerminationWatch(QObject *parent)
    : QObject(parent)
{
    if (g_signalPipe[0] >= 0)
        return; // one watch per process
    int fds[2];
    // Non-blocking, so the handler's write cannot block. If this fails, no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    g_signalPipe = {fds[0], fds[1]};
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : WatchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    m_notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatch::readSignal);
}

TerminationWatch::~TerminationWatch()
{
    if (!m_notifier)
        return;
    // Handlers are reset before the pair is closed, so a late signal does not write to a closed
    // descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : WatchedSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe = {-1, -1};
}

void TerminationWatch::readSignal()
{
    char bytes[16];
    // Drains up to 16 pending bytes at once: SIGINT then SIGTERM together give one emission,
    // carrying SIGTERM's number.
    const ssize_t n = ::read(g_signalPipe[1], bytes, sizeof bytes);
    if (n > 0)
        Q_EMIT terminationRequested(int(bytes[n - 1]));
}

} // namespace taxi
