// The connection side of the dispatch server that keeps one peer from stalling the others:
// input handled in bounded passes taken in turn, runs of junk logged as counts, a per-address
// bound on connections that have not logged in, and a budget for unread answers.
#include "DispatchServer.h"
#include "EventLog.h"

#include <QTcpSocket>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace taxi::dispatch {

namespace {

// A run of empty messages is logged as one line once it ends or reaches this length.
constexpr qint64 JunkRunLogged = 131072;

} // namespace

bool DispatchServer::servePass(Connection &c)
{
    auto clearBacklog = [&c] {
        c.backlog.clear();
        c.next = 0;
    };
    if (c.stage == Stage::Closed) {
        clearBacklog();
        return false;
    }
    if (c.next >= c.backlog.size()) {
        clearBacklog();
        const QByteArray bytes = c.socket->read(ReadChunkBytes);
        if (!bytes.isEmpty()) {
            const bool wasSkipping = c.splitter.isSkipping();
            c.backlog = c.splitter.feed(c.decoder(bytes));
            if (!wasSkipping && c.splitter.isSkipping())
                logEvent(c.peer, QStringLiteral("message longer than the input bound: dropped"));
        }
    }
    for (int handled = 0; handled < PiecesPerPass && c.next < c.backlog.size(); ++handled) {
        // Handling a piece may close the connection; the rest of its input is then ignored.
        const QString piece = c.backlog.at(c.next++);
        handlePiece(c, piece);
        if (c.stage == Stage::Closed) {
            clearBacklog();
            return false;
        }
    }
    if (c.next < c.backlog.size() || c.socket->bytesAvailable() > 0)
        return true;
    clearBacklog();
    endJunkRun(c);
    return false;
}

void DispatchServer::serveBusy()
{
    m_servePlanned = false;
    std::vector<QTcpSocket *> round;
    round.swap(m_busy);
    for (QTcpSocket *socket : round) {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            continue;
        Connection &c = *it->second;
        c.inService = false;
        if (servePass(c)) {
            c.inService = true;
            m_busy.push_back(socket);
        }
    }
    if (!m_busy.empty() && !m_servePlanned) {
        // Back to the event loop first: the other connections are read before the next round.
        m_servePlanned = true;
        QMetaObject::invokeMethod(this, &DispatchServer::serveBusy, Qt::QueuedConnection);
    }
}

void DispatchServer::noteJunk(Connection &c, Junk kind, const QString &piece, const QString &reason)
{
    if (c.junk != kind)
        endJunkRun(c);
    c.junk = kind;
    ++c.junkCount;
    if (kind != Junk::Empty && c.junkCount <= JunkLoggedInFull) {
        LogLine(c.peer, direction::Received, piece);
        logEvent(c.peer, reason);
    }
    if (c.junkCount >= JunkRunLogged)
        endJunkRun(c);
}

void DispatchServer::endJunkRun(Connection &c)
{
    const Junk kind = c.junk;
    const qint64 count = c.junkCount;
    c.junk = Junk::None;
    c.junkCount = 0;
    switch (kind) {
    case Junk::None:
        return;
    case Junk::Empty:
        logEvent(c.peer, CountText(count) + (count == 1 ? u" empty message dropped" : u" empty messages dropped"));
        return;
    case Junk::Unknown:
        if (count > JunkLoggedInFull)
            logEvent(c.peer, CountText(count - JunkLoggedInFull) + u" more unknown messages ignored");
        return;
    case Junk::NotLoggedIn:
        if (count > JunkLoggedInFull)
            logEvent(c.peer, CountText(count - JunkLoggedInFull) + u" more messages ignored: not logged in");
        return;
    }
}

bool DispatchServer::admitConnection(const QString &address)
{
    int waiting = 0;
    for (const auto &[socket, c] : m_connections) {
        if (c->stage != Stage::LoggedIn && c->stage != Stage::Closed && c->address == address)
            ++waiting;
    }
    if (waiting < MaxUnauthenticatedPerAddress)
        return true;
    logEvent(address, u"already " + QString::number(waiting) + u" connections that have not logged in: refused");
    return false;
}

void DispatchServer::noteUnsent(Connection &c)
{
    if (c.stage == Stage::Closed)
        return;
    const qint64 now = c.socket->bytesToWrite();
    m_unsentTotal += now - c.unsent;
    c.unsent = now;
}

void DispatchServer::forgetUnsent(Connection &c)
{
    m_unsentTotal -= c.unsent;
    c.unsent = 0;
}

void DispatchServer::enforceOutputBudget()
{
    while (m_unsentTotal > MaxTotalPendingOutput) {
        Connection *heaviest = nullptr;
        for (const auto &[socket, c] : m_connections) {
            if (c->stage != Stage::Closed && (!heaviest || c->unsent > heaviest->unsent))
                heaviest = c.get();
        }
        if (!heaviest || heaviest->unsent == 0)
            return;
        dropNonReader(*heaviest, u"peer does not read its answers (" + CountText(heaviest->unsent) +
                                     u" bytes waiting, the most while all answers waiting exceed the budget): dropped");
    }
}

void DispatchServer::dropNonReader(Connection &c, const QString &reason)
{
    logEvent(c.peer, reason);
    forgetUnsent(c);
    c.stage = Stage::Closed;
    c.socket->abort();
#if defined(__GLIBC__)
    // The unread answers were large and short-lived: hand their memory back to the system
    // once the socket is gone, instead of keeping the peak for good.
    QTimer::singleShot(0, this, [] { malloc_trim(0); });
#endif
}

} // namespace taxi::dispatch
