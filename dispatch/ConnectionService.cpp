// The connection side of the dispatch server that keeps one peer from stalling the others:
// input handled in bounded passes taken in turn, runs of junk logged as counts, a message
// budget per logged-in connection, deadlines for logging in and for completing a message, a
// rate of new connections per address, and a budget for unread answers.
#include "DispatchServer.h"
#include "EventLog.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace taxi::dispatch {

namespace {

// A run of empty messages is logged as one line once it ends or reaches this length.
constexpr qint64 JunkRunLogged = 131072;

QString secondsText(int seconds)
{
    return QString::number(seconds) + u" s";
}

} // namespace

void TokenBucket::refill(qint64 nowMs, double rate, int burst)
{
    tokens = std::min(double(burst), tokens + double(nowMs - updatedMs) * rate / 1000.0);
    updatedMs = nowMs;
}

bool TokenBucket::take(qint64 nowMs, double rate, int burst)
{
    refill(nowMs, rate, burst);
    if (tokens < 1)
        return false;
    tokens -= 1;
    return true;
}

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
    const qint64 now = m_clock.elapsed();
    if (c.next >= c.backlog.size()) {
        clearBacklog();
        if (!c.waitingForLogin && !c.peerGone) {
            c.budget.refill(now, m_options.messageRate, m_options.messageBurst);
            if (c.budget.tokens < 1) {
                pauseInput(c);
                return false;
            }
        }
        const QByteArray bytes = c.socket->read(ReadChunkBytes);
        if (!bytes.isEmpty()) {
            const bool wasSkipping = c.splitter.isSkipping();
            c.backlog = c.splitter.feed(c.decoder(bytes));
            if (!wasSkipping && c.splitter.isSkipping())
                logEvent(c.peer, QStringLiteral("message longer than the input bound: dropped"));
            // The time without a complete message runs from the first byte of the part held.
            if (!c.splitter.holdsPartial())
                c.withoutMessage.invalidate();
            else if (!c.withoutMessage.isValid())
                c.withoutMessage.start();
        }
    }
    for (int handled = 0; handled < PiecesPerPass && c.next < c.backlog.size(); ++handled) {
        if (!c.waitingForLogin && !c.budget.take(now, m_options.messageRate, m_options.messageBurst)) {
            // Over the budget: the rest of what was read is dropped unhandled.
            const qint64 dropped = c.backlog.size() - c.next;
            c.next = c.backlog.size();
            noteOverBudget(c, dropped);
            break;
        }
        // Handling a piece may close the connection; the rest of its input is then ignored.
        const QString piece = c.backlog.at(c.next++);
        handlePiece(c, piece);
        if (c.stage == Stage::Closed) {
            clearBacklog();
            return false;
        }
    }
    if (c.stage == Stage::Closed) {
        clearBacklog();
        return false;
    }
    if (c.next < c.backlog.size() || c.socket->bytesAvailable() > 0)
        return true;
    clearBacklog();
    endJunkRun(c);
    return false;
}

void DispatchServer::serve(Connection &c)
{
    // A connection that waits for its turn or for its budget keeps its place; otherwise it gets
    // one pass now and, when input is left, joins the round of busy connections.
    if (c.inService || c.paused || c.stage == Stage::Closed)
        return;
    if (servePass(c)) {
        c.inService = true;
        m_busy.push_back(c.socket);
        if (!m_servePlanned) {
            m_servePlanned = true;
            QMetaObject::invokeMethod(this, &DispatchServer::serveBusy, Qt::QueuedConnection);
        }
    }
}

void DispatchServer::pauseInput(Connection &c)
{
    if (c.paused)
        return;
    c.paused = true;
    // Until the next message is due, but often enough that a flood keeps its run of drops
    // going (and is closed) whatever the rate.
    const double dueMs = std::ceil((1 - c.budget.tokens) * 1000 / m_options.messageRate);
    const int waitMs = int(std::clamp(dueMs, 1.0, double(OverBudgetPauseMs / 2)));
    QTcpSocket *socket = c.socket;
    QTimer::singleShot(waitMs, socket, [this, socket] {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        it->second->paused = false;
        serve(*it->second);
    });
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
        if (!c.paused && servePass(c)) {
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

void DispatchServer::noteOverBudget(Connection &c, qint64 count)
{
    const qint64 now = m_clock.elapsed();
    if (c.overBudget > 0 && now - c.overBudgetLastMs >= OverBudgetPauseMs)
        endOverBudgetRun(c);
    if (c.overBudget == 0)
        c.overBudgetSinceMs = now;
    c.overBudget += count;
    c.overBudgetLastMs = now;
    if (now - c.overBudgetSinceMs >= qint64(m_options.floodTimeoutSeconds) * 1000)
        abortConnection(c, u"over the message budget for " + secondsText(m_options.floodTimeoutSeconds) + u": closing");
}

void DispatchServer::endOverBudgetRun(Connection &c)
{
    const qint64 count = c.overBudget;
    if (count == 0)
        return;
    c.overBudget = 0;
    logEvent(c.peer, CountText(count) + (count == 1 ? u" message" : u" messages") + u" over the budget of " +
                         QString::number(m_options.messageRate) + u" a second (" +
                         QString::number(m_options.messageBurst) + u" at once) dropped");
}

bool DispatchServer::admitConnection(const QString &address)
{
    if (m_waitingForLogin >= MaxWaitingForLogin) {
        refuseConnection(address,
                         u"already " + CountText(m_waitingForLogin) + u" connections that have not logged in: refused");
        return false;
    }
    const qint64 now = m_clock.elapsed();
    auto it = m_newConnections.find(address);
    if (it == m_newConnections.end())
        it = m_newConnections.insert(address, TokenBucket::full(now, m_options.connectBurst));
    if (it->take(now, m_options.connectRate, m_options.connectBurst))
        return true;
    refuseConnection(address, u"more new connections than " + QString::number(m_options.connectRate) + u" a second (" +
                                  QString::number(m_options.connectBurst) + u" at once) from this address: refused");
    return false;
}

void DispatchServer::refuseConnection(const QString &address, const QString &reason)
{
    if (m_refused++ == 0)
        logEvent(address, reason);
}

void DispatchServer::sweepDeadlines()
{
    const qint64 idleMs = qint64(m_options.idleTimeoutSeconds) * 1000;
    const qint64 loginMs = qint64(m_options.loginTimeoutSeconds) * 1000;
    const qint64 frameMs = qint64(m_options.frameTimeoutSeconds) * 1000;
    const qint64 now = m_clock.elapsed();
    for (auto &[socket, c] : m_connections) {
        if (c->stage == Stage::Closed)
            continue;
        if (c->lastReceived.elapsed() > idleMs)
            closeConnection(*c, u"nothing received for " + secondsText(m_options.idleTimeoutSeconds) + u": closing");
        else if (c->waitingForLogin && c->connected.elapsed() > loginMs)
            closeConnection(*c, u"not logged in within " + secondsText(m_options.loginTimeoutSeconds) + u": closing");
        else if (c->withoutMessage.isValid() && c->withoutMessage.elapsed() > frameMs)
            abortConnection(*c,
                            u"no complete message for " + secondsText(m_options.frameTimeoutSeconds) + u": closing");
        else if (c->overBudget > 0 && now - c->overBudgetLastMs >= OverBudgetPauseMs)
            endOverBudgetRun(*c);
    }
    for (auto it = m_newConnections.begin(); it != m_newConnections.end();) {
        it->refill(now, m_options.connectRate, m_options.connectBurst);
        if (it->tokens >= m_options.connectBurst)
            it = m_newConnections.erase(it);
        else
            ++it;
    }
    if (m_refused > 1)
        logEvent(QStringLiteral("server"), CountText(m_refused - 1) + u" more connections refused");
    m_refused = 0;
}

void DispatchServer::retire(Connection &c)
{
    endJunkRun(c);
    endOverBudgetRun(c);
    forgetUnsent(c);
    stopWaitingForLogin(c);
    c.stage = Stage::Closed;
}

void DispatchServer::stopWaitingForLogin(Connection &c)
{
    if (c.waitingForLogin) {
        c.waitingForLogin = false;
        --m_waitingForLogin;
    }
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
        abortConnection(*heaviest,
                        u"peer does not read its answers (" + CountText(heaviest->unsent) +
                            u" bytes waiting, the most while all answers waiting exceed the budget): dropped");
    }
}

void DispatchServer::abortConnection(Connection &c, const QString &reason)
{
    if (c.stage == Stage::Closed)
        return;
    retire(c);
    logEvent(c.peer, reason);
    c.socket->abort();
#if defined(__GLIBC__)
    // Unread answers or a long partial message were large and short-lived: hand their memory
    // back to the system once the socket is gone, instead of keeping the peak for good.
    QTimer::singleShot(0, this, [] { malloc_trim(0); });
#endif
}

} // namespace taxi::dispatch
