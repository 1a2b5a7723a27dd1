// The connections of one thread and what keeps one peer from stalling the others: input handled
// in bounded passes taken in turn, runs of junk logged as counts, a message budget per logged-in
// connection, deadlines for logging in and for completing a message, and a budget for unread
// answers.
#include "ConnectionWorker.h"

#include "EventLog.h"
#include "core/TextHelpers.h"
#include "protocol/Login.h"
#include "protocol/Messages.h"

#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace taxi::dispatch {

namespace {

// A run of empty messages is logged as one line once it ends or reaches this length.
constexpr qint64 JunkRunLogged = 131072;
// Output pieces handed to the system in one write.
constexpr int PiecesPerWrite = 64;

// Formats a whole number of seconds for the log lines that name a timeout; for example 30 gives
// "30 s".
QString secondsText(int seconds)
{
    return QString::number(seconds) + u" s";
}

// Fills four 32-bit words from the system random generator and writes each as eight hex digits
// with leading zeros, so a challenge is always 32 characters long.
QString randomChallenge()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString text;
    for (quint32 word : words)
        text += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return text;
}

} // namespace

// Adds rate tokens a second for the time since the last update, capped at burst; for example rate
// 5, burst 10, 2 tokens and 400 ms later give 2 + 400 × 5 / 1000 = 4. The update time always moves
// to nowMs, even at the cap, so time spent full is never credited later.
void TokenBucket::refill(qint64 nowMs, double rate, int burst)
{
    tokens = std::min(double(burst), tokens + double(nowMs - updatedMs) * rate / 1000.0);
    updatedMs = nowMs;
}

// Refills first, then spends one whole token if there is one; a bucket with 0.9 tokens refuses and
// keeps its fraction, which grows on the next refill.
bool TokenBucket::take(qint64 nowMs, double rate, int burst)
{
    refill(nowMs, rate, burst);
    if (tokens < 1)
        return false;
    tokens -= 1;
    return true;
}

// m_ack holds the UTF-8 bytes of the fixed Ack answer once, so each Ack is queued without encoding
// it again; every millisecond time the worker keeps is a reading of m_clock, started here.
ConnectionWorker::ConnectionWorker(int index, const DispatchOptions &options, SharedLimits &shared)
    : m_index(index)
    , m_options(options)
    , m_credential(options.credential())
    , m_shared(shared)
    , m_ackText(msg::AckReply())
    , m_ack(m_ackText.toUtf8())
{
    m_clock.start();
}

// Any connection still holding a descriptor at this point gets it closed, and the epoll descriptor
// is closed last.
ConnectionWorker::~ConnectionWorker()
{
    // stop() ran on the worker's thread; whatever is left is only file descriptors.
    for (auto &[id, c] : m_connections) {
        if (c->fd >= 0)
            ::close(c->fd);
    }
    if (m_epoll >= 0)
        ::close(m_epoll);
}

// One epoll set holds every connection of this worker, and the set itself is watched by a
// QSocketNotifier, so the Qt event loop wakes onReady whenever any member has events. It returns
// false only when the set cannot be created, and then no notifier or timer exists.
bool ConnectionWorker::start()
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        return false;
    SetLogFlushedByThread();
    m_notifier = new QSocketNotifier(qintptr(m_epoll), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ConnectionWorker::onReady);
    m_sweep = new QTimer(this);
    connect(m_sweep, &QTimer::timeout, this, [this] {
        sweepDeadlines();
        settle();
    });
    // Deadlines are met within a quarter of the shortest of them (at most a second late).
    const int shortest =
        std::min({m_options.idleTimeoutSeconds, m_options.loginTimeoutSeconds, m_options.frameTimeoutSeconds});
    // For example timeouts of 60, 30 and 2 seconds give a sweep every 500 ms; when all of them are
    // 4 seconds or longer the sweep runs each second.
    m_sweep->start(qMin(1000, shortest * 250));
    return true;
}

// Closes every connection at once without sending its queued output: each is retired so the
// login-wait and logged-in counts are undone, its descriptor is closed, and its unsent bytes are
// taken off the total shared with the other workers directly, since release() is not called here.
void ConnectionWorker::stop()
{
    for (auto &[id, c] : m_connections) {
        if (c->stage != Stage::Closed)
            retire(*c);
        if (c->fd >= 0) {
            ::close(c->fd);
            c->fd = -1;
        }
        m_shared.unsentTotal -= c->unsent;
        c->unsent = 0;
    }
    // Clearing these also drops every id held in the busy round or the retired list, so timers and
    // queued calls that arrive later find nothing.
    m_connections.clear();
    m_busy.clear();
    m_retired.clear();
    delete m_notifier;
    m_notifier = nullptr;
    delete m_sweep;
    m_sweep = nullptr;
    if (m_epoll >= 0) {
        ::close(m_epoll);
        m_epoll = -1;
    }
    FlushLog();
}

// Gives null for an id never adopted or already erased by settle(); this is how late timers,
// queued rounds and core answers for a connection that is gone become no-ops.
ConnectionWorker::Connection *ConnectionWorker::find(quint64 id)
{
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void ConnectionWorker::logEvent(const Connection &c, const QString &text) const
{
    LogLine(c.peer, direction::Event, text);
}

// ---- Passes ----

void ConnectionWorker::adopt(qintptr descriptor, const QString &peer, const QString &address)
{
    // The descriptor becomes non-blocking so that a read or a send never holds up the thread, and
    // with it the other connections.
    const int fd = int(descriptor);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Answers go out whole at the end of a pass; there is nothing to gain from waiting.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Connection>();
    c->id = ++m_nextId;
    c->fd = fd;
    c->peer = peer;
    c->address = address;
    c->waitingForLogin = true; // counted by the server when it took the connection
    c->connectedMs = m_clock.elapsed();
    c->lastReceivedMs = c->connectedMs;
    c->interest = EPOLLIN;
    epoll_event event{};
    event.events = c->interest;
    // The event carries the id rather than a pointer, so an event for a connection erased
    // meanwhile is looked up and skipped.
    event.data.u64 = c->id;
    if (m_epoll < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) < 0) {
        ::close(fd);
        // The descriptor could not join the set: it is closed and the login-wait count the server
        // raised for it is given back here, since no Connection is kept to do it later.
        m_shared.waitingForLogin.fetch_sub(1);
        return;
    }
    ++m_stats.open;
    logEvent(*c, QStringLiteral("connected"));
    m_connections.emplace(c->id, std::move(c));
    settle();
}

// Takes the ready events without waiting, at most EventsPerPass of them; the set is
// level-triggered, so events left over keep the notifier active and are taken on its next
// activation.
void ConnectionWorker::onReady()
{
    std::array<epoll_event, EventsPerPass> events;
    const int count = ::epoll_wait(m_epoll, events.data(), EventsPerPass, 0);
    for (int i = 0; i < count; ++i) {
        Connection *c = find(events[i].data.u64);
        if (!c || c->fd < 0)
            continue;
        const quint32 what = events[i].events;
        if ((what & (EPOLLERR | EPOLLHUP)) && !(c->interest & EPOLLIN)) {
            // The connection is broken while it does not read: nothing more will come, and
            // the set would report it on every pass until then.
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c->fd, nullptr);
            c->watched = false;
            c->peerGone = true;
            if (c->stage == Stage::Closed)
                release(*c);
            else
                finishIfGone(*c);
            continue;
        }
        // Output held back since a send would have blocked is sent before any new input is
        // handled.
        if (what & EPOLLOUT) {
            c->waitWritable = false;
            flush(*c);
        }
        // Errors and hang-ups also lead to a pass, since the read in it is what sees the end and
        // finishes the connection once its input is handled.
        if (c->fd >= 0 && (what & (EPOLLIN | EPOLLERR | EPOLLHUP)))
            serve(*c);
        // serve or flush may have released the connection, so the descriptor is checked before the
        // watched events are changed.
        if (c->fd >= 0)
            updateInterest(*c);
    }
    // settle runs after the whole batch, so a Connection released while the batch is handled stays
    // valid until then.
    settle();
}

// Erases the connections released since the last call and writes out the log; every entry point
// from the event loop ends with it, so a Connection released during a call is never freed under
// that call.
void ConnectionWorker::settle()
{
    for (quint64 id : m_retired)
        m_connections.erase(id);
    m_retired.clear();
    FlushLog();
}

// The flag keeps at most one round queued; the queued call clears it before serving, so a round
// can plan the next one.
void ConnectionWorker::planBusyRound()
{
    if (m_busyRoundPlanned)
        return;
    // Back to the event loop first: the other connections are read before the next round.
    m_busyRoundPlanned = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_busyRoundPlanned = false;
            serveBusy();
            settle();
        },
        Qt::QueuedConnection);
}

// The list is swapped out first, so connections that still have input after their pass go into
// m_busy for the next round instead of being served twice in this one. Each gets at most one pass
// a round, and its answers are flushed right after it.
void ConnectionWorker::serveBusy()
{
    std::vector<quint64> round;
    round.swap(m_busy);
    for (quint64 id : round) {
        Connection *c = find(id);
        if (!c)
            continue;
        c->inService = false;
        // Paused connections and those waiting for the core leave the round here; the pause timer
        // or answer() calls serve for them later.
        if (!c->paused && !c->awaitingCore && servePass(*c)) {
            c->inService = true;
            m_busy.push_back(id);
        }
        if (c->fd >= 0) {
            flush(*c);
            updateInterest(*c);
        }
    }
    if (!m_busy.empty())
        planBusyRound();
}

void ConnectionWorker::serve(Connection &c)
{
    // A connection that waits for its turn, its budget or the core keeps its place; otherwise
    // it gets one pass now and, when input is left, joins the round of busy connections.
    if (c.inService || c.paused || c.awaitingCore || c.stage == Stage::Closed)
        return;
    if (servePass(c)) {
        c.inService = true;
        m_busy.push_back(c.id);
        planBusyRound();
    }
    // Answers from the pass go out at once, and the watched events follow the new state, for
    // example dropping EPOLLIN while the connection is in the busy round.
    if (c.fd >= 0) {
        flush(c);
        updateInterest(c);
    }
}

// Reads at most one chunk, and only when the previous backlog is used up, then handles up to
// PiecesPerPass pieces. True asks for another turn; false means the connection waits for
// readiness, its budget or the core, or is finished.
bool ConnectionWorker::servePass(Connection &c)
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
        // A gone peer is finished only here, after its backlog is used up, so everything it sent
        // before leaving is still handled.
        if (c.peerGone) {
            finishIfGone(c);
            return false;
        }
        // Connections that have not logged in are not budgeted. A logged-in one with less than one
        // token does not even read, so a flood stays in the socket buffer rather than in memory.
        if (!c.waitingForLogin) {
            c.budget.refill(now, m_options.messageRate, m_options.messageBurst);
            if (c.budget.tokens < 1) {
                pauseInput(c);
                return false;
            }
        }
        char bytes[ReadChunkBytes];
        const ssize_t n = ::read(c.fd, bytes, sizeof bytes);
        if (n > 0) {
            m_stats.bytesIn.fetch_add(n, std::memory_order_relaxed);
            c.lastReceivedMs = now;
            // A full chunk means the socket may hold more, so the connection asks for another turn
            // instead of waiting for epoll.
            c.moreToRead = n == ssize_t(sizeof bytes);
            const bool wasSkipping = c.splitter.isSkipping();
            c.backlog = c.splitter.feed(c.decoder(QByteArrayView(bytes, n)));
            if (!wasSkipping && c.splitter.isSkipping())
                logEvent(c, QStringLiteral("message longer than the input bound: dropped"));
            // The time without a complete message runs from the first byte of the part held.
            if (!c.splitter.holdsPartial())
                c.withoutMessageMs = -1;
            else if (c.withoutMessageMs < 0)
                c.withoutMessageMs = now;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // Nothing to read now: the pass ends and epoll reports the next data.
            c.moreToRead = false;
        } else {
            // A read of zero bytes is the end of the stream; any other error is treated the same
            // way, as a peer that is gone.
            c.peerGone = true;
            finishIfGone(c);
            return false;
        }
    }
    // The loop also stops once a piece sets awaitingCore, so later pieces wait for the core's
    // reply and are handled in order.
    for (int handled = 0; handled < PiecesPerPass && c.next < c.backlog.size() && !c.awaitingCore; ++handled) {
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
    if (c.awaitingCore)
        return false; // it goes on when the core answers
    // True while pieces remain or more may be read; otherwise the junk run is ended here, so a run
    // ends with the input that held it.
    if (c.next < c.backlog.size() || c.moreToRead)
        return true;
    clearBacklog();
    endJunkRun(c);
    return false;
}

void ConnectionWorker::pauseInput(Connection &c)
{
    if (c.paused)
        return;
    c.paused = true;
    // Until the next message is due, but often enough that a flood keeps its run of drops
    // going (and is closed) whatever the rate.
    const double dueMs = std::ceil((1 - c.budget.tokens) * 1000 / m_options.messageRate);
    // For example rate 10 a second with 0.3 tokens left gives ceil(0.7 × 1000 / 10) = 70 ms; the
    // clamp keeps the wait at least 1 ms. The timer refers to the connection by id and does
    // nothing if it is gone.
    const int waitMs = int(std::clamp(dueMs, 1.0, double(OverBudgetPauseMs / 2)));
    QTimer::singleShot(waitMs, this, [this, id = c.id] {
        if (Connection *p = find(id)) {
            p->paused = false;
            serve(*p);
        }
        settle();
    });
}

// EPOLLIN is wanted only while input can be handled now; paused, core-waiting and busy connections
// are left out so epoll does not report data they will not read yet. EPOLLOUT is wanted only while
// a send would block. Without a change, no epoll_ctl call is made.
void ConnectionWorker::updateInterest(Connection &c)
{
    // Unwatched connections were taken out of the set in onReady after a hang-up and are never
    // changed again.
    if (c.fd < 0 || !c.watched)
        return;
    quint32 wanted = 0;
    if (c.stage != Stage::Closed && !c.peerGone && !c.paused && !c.awaitingCore && !c.inService)
        wanted |= EPOLLIN;
    if (c.waitWritable)
        wanted |= EPOLLOUT;
    if (wanted == c.interest)
        return;
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = c.id;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, c.fd, &event);
    c.interest = wanted;
}

// Each open connection gets at most one of these actions a sweep, in this order. Idle and login
// timeouts close gently and still send queued answers, while a message left incomplete is aborted
// at once.
void ConnectionWorker::sweepDeadlines()
{
    const qint64 idleMs = qint64(m_options.idleTimeoutSeconds) * 1000;
    const qint64 loginMs = qint64(m_options.loginTimeoutSeconds) * 1000;
    const qint64 frameMs = qint64(m_options.frameTimeoutSeconds) * 1000;
    const qint64 now = m_clock.elapsed();
    for (auto &[id, connection] : m_connections) {
        Connection &c = *connection;
        if (c.stage == Stage::Closed) {
            // A gently closing connection whose output did not drain within CloseLingerMs is
            // released, its remaining output discarded.
            if (c.fd >= 0 && c.closingSinceMs >= 0 && now - c.closingSinceMs > CloseLingerMs)
                release(c);
            continue;
        }
        if (now - c.lastReceivedMs > idleMs)
            closeConnection(c, u"nothing received for " + secondsText(m_options.idleTimeoutSeconds) + u": closing");
        else if (c.waitingForLogin && now - c.connectedMs > loginMs)
            closeConnection(c, u"not logged in within " + secondsText(m_options.loginTimeoutSeconds) + u": closing");
        else if (c.withoutMessageMs >= 0 && now - c.withoutMessageMs > frameMs)
            abortConnection(c, u"no complete message for " + secondsText(m_options.frameTimeoutSeconds) + u": closing");
        else if (c.overBudget > 0 && now - c.overBudgetLastMs >= OverBudgetPauseMs)
            endOverBudgetRun(c);
    }
}

// ---- Messages ----

void ConnectionWorker::handlePiece(Connection &c, const QString &piece)
{
    m_stats.messagesIn.fetch_add(1, std::memory_order_relaxed);
    const OutboundKind kind = ClassifyOutbound(piece);
    // A piece of no known kind that is blank apart from its last two characters is empty junk:
    // counted, never logged one by one.
    if (kind == OutboundKind::Unknown && QStringView(piece).chopped(2).trimmed().isEmpty()) {
        noteJunk(c, Junk::Empty, piece, {});
        return;
    }
    if (kind == OutboundKind::Unknown) {
        noteJunk(c, Junk::Unknown, piece, QStringLiteral("ignored: not a known message"));
        return;
    }
    // A known message: whatever input is held now began after it.
    c.withoutMessageMs = -1;
    // Only identification, the login answer and log-off are taken before login; any other known
    // message is junk until then.
    const bool needsLogin = kind != OutboundKind::CodAutentificare && kind != OutboundKind::Autentificare &&
                            kind != OutboundKind::Deconectare;
    if (needsLogin && c.stage != Stage::LoggedIn) {
        noteJunk(c, Junk::NotLoggedIn, piece, QStringLiteral("ignored: not logged in"));
        return;
    }
    // A real message ends any junk run before it, so the line that counts the run comes before
    // this message in the log.
    endJunkRun(c);
    LogMessage(c.peer, direction::Received, piece);
    switch (kind) {
    case OutboundKind::CodAutentificare:
        handleIdentification(c, piece);
        return;
    case OutboundKind::Autentificare:
        handleLoginAnswer(c, piece);
        return;
    case OutboundKind::Deconectare:
        closeConnection(c, QStringLiteral("log-off"));
        return;
    case OutboundKind::Ack:
        send(c, m_ackText, m_ack);
        return;
    case OutboundKind::NumarMasini:
        send(c, m_carListText, m_carList);
        return;
    case OutboundKind::Gps:
        LogMessage(c.peer, direction::Event, u"device position " + TagField(2, piece) + u',' + TagField(3, piece));
        return;
    case OutboundKind::AcceptareTaxi:
    case OutboundKind::ConfirmareTaxi:
        logEvent(c, (kind == OutboundKind::AcceptareTaxi ? QStringLiteral("car accepted: ")
                                                         : QStringLiteral("car confirmed: ")) +
                        TagField(1, piece));
        return;
    default:
        handOver(c, kind, piece);
    }
}

// The waiting flag stops the connection's passes and its reading until answer() brings the core's
// reply; the request carries the worker index and connection id so the reply can come back here.
void ConnectionWorker::handOver(Connection &c, OutboundKind kind, const QString &piece)
{
    c.awaitingCore = true;
    Q_EMIT request(CoreRequest{{m_index, c.id}, c.hardwareKey, c.peer, kind, piece});
}

// An identification whose field 1 is not "1", or that has no key, gets a newly made key and no
// challenge. With assignKeys set, the first identification of a connection gets one even with a
// key, and the next then goes on to the challenge. Otherwise phone, key and a fresh challenge are
// kept to check the login answer.
void ConnectionWorker::handleIdentification(Connection &c, const QString &piece)
{
    if (c.stage == Stage::Refused)
        return;
    // Identifying again after login ends the logged-in state first, so loggedOut is emitted before
    // any new login.
    leaveLoggedIn(c);
    const QString key = TagField(3, piece).trimmed();
    const bool withoutKey = TagField(1, piece) != u"1" || key.isEmpty();
    if (withoutKey || (m_options.assignKeys && !c.keyAssigned)) {
        // The device adopts the key and identifies again with it.
        c.keyAssigned = true;
        c.stage = Stage::Identifying;
        send(c, msg::HardwareKey(Md5Hex(TimeStampId())));
        return;
    }
    c.phone = TagField(2, piece);
    c.hardwareKey = key;
    c.challenge = randomChallenge();
    c.stage = Stage::Challenged;
    send(c, msg::Challenge(c.challenge));
}

// The answer must name the same key and carry the expected hash, compared without regard to case;
// it is taken only right after a challenge, so a second answer after a login is ignored.
void ConnectionWorker::handleLoginAnswer(Connection &c, const QString &piece)
{
    if (c.stage != Stage::Challenged) {
        logEvent(c, QStringLiteral("ignored: no challenge pending"));
        return;
    }
    const QString expected = LoginHash(m_credential, c.phone, c.hardwareKey, c.challenge);
    const bool right =
        TagField(1, piece) == c.hardwareKey && TagField(2, piece).compare(expected, Qt::CaseInsensitive) == 0;
    if (!right) {
        // The refusal is sent now and the close comes RefusedLoginCloseMs later, so the peer can
        // receive it; meanwhile Refused makes further identifications do nothing.
        c.stage = Stage::Refused;
        send(c, msg::EroareAutentificare());
        QTimer::singleShot(RefusedLoginCloseMs, this, [this, id = c.id] {
            if (Connection *p = find(id))
                closeConnection(*p, QStringLiteral("login refused: closing"));
            settle();
        });
        return;
    }
    c.stage = Stage::LoggedIn;
    if (c.waitingForLogin) {
        // From its first login on, the connection is held to its message budget.
        stopWaitingForLogin(c);
        // The bucket starts full, so a device can send messageBurst messages at once right after
        // login.
        c.budget = TokenBucket::full(m_clock.elapsed(), m_options.messageBurst);
    }
    logEvent(c, u"logged in: device " + c.hardwareKey + u", phone " + c.phone);
    send(c, msg::AcceptareAutentificare(ServerProof(m_credential, c.hardwareKey, c.challenge)));
    // The map keys are sent only when exactly three are configured.
    if (m_options.mapKeys.size() == 3)
        send(c, msg::RefreshMapKey(m_options.mapKeys.at(0), m_options.mapKeys.at(1), m_options.mapKeys.at(2)));
    if (!m_options.defaultMap.isEmpty())
        send(c, msg::RefreshMapDef(m_options.defaultMap));
    // announced records that loggedIn was emitted, so leaveLoggedIn emits loggedOut once for it.
    c.announced = true;
    ++m_stats.loggedIn;
    Q_EMIT loggedIn({m_index, c.id}, c.hardwareKey, c.phone, c.peer);
}

void ConnectionWorker::leaveLoggedIn(Connection &c)
{
    if (!c.announced)
        return;
    c.announced = false;
    --m_stats.loggedIn;
    Q_EMIT loggedOut({m_index, c.id});
}

// Consecutive pieces of one kind form a run; a different kind ends the previous run first. Only
// the first JunkLoggedInFull pieces of a run that is not empty are logged in full, the rest are
// counted; a run reaching JunkRunLogged is written out and counting starts over.
void ConnectionWorker::noteJunk(Connection &c, Junk kind, const QString &piece, const QString &reason)
{
    if (c.junk != kind)
        endJunkRun(c);
    c.junk = kind;
    ++c.junkCount;
    if (kind != Junk::Empty && c.junkCount <= JunkLoggedInFull) {
        LogLine(c.peer, direction::Received, piece);
        logEvent(c, reason);
    }
    if (c.junkCount >= JunkRunLogged)
        endJunkRun(c);
}

// Clears the run before logging, so the count starts over for the next piece even when nothing is
// written.
void ConnectionWorker::endJunkRun(Connection &c)
{
    const Junk kind = c.junk;
    const qint64 count = c.junkCount;
    c.junk = Junk::None;
    c.junkCount = 0;
    switch (kind) {
    case Junk::None:
        return;
    case Junk::Empty:
        logEvent(c, CountText(count) + (count == 1 ? u" empty message dropped" : u" empty messages dropped"));
        return;
    case Junk::Unknown:
        if (count > JunkLoggedInFull)
            logEvent(c, CountText(count - JunkLoggedInFull) + u" more unknown messages ignored");
        return;
    case Junk::NotLoggedIn:
        if (count > JunkLoggedInFull)
            logEvent(c, CountText(count - JunkLoggedInFull) + u" more messages ignored: not logged in");
        return;
    }
}

// Drops are grouped into runs; a gap of OverBudgetPauseMs without drops ends a run and logs it. A
// run that lasts floodTimeoutSeconds aborts the connection: with 10 s, a run starting at 5000 ms
// closes it on a drop at 15000 ms.
void ConnectionWorker::noteOverBudget(Connection &c, qint64 count)
{
    const qint64 now = m_clock.elapsed();
    m_stats.overBudget.fetch_add(count, std::memory_order_relaxed);
    if (c.overBudget > 0 && now - c.overBudgetLastMs >= OverBudgetPauseMs)
        endOverBudgetRun(c);
    if (c.overBudget == 0)
        c.overBudgetSinceMs = now;
    c.overBudget += count;
    c.overBudgetLastMs = now;
    if (now - c.overBudgetSinceMs >= qint64(m_options.floodTimeoutSeconds) * 1000)
        abortConnection(c, u"over the message budget for " + secondsText(m_options.floodTimeoutSeconds) + u": closing");
}

void ConnectionWorker::endOverBudgetRun(Connection &c)
{
    const qint64 count = c.overBudget;
    if (count == 0)
        return;
    c.overBudget = 0;
    logEvent(c, CountText(count) + (count == 1 ? u" message" : u" messages") + u" over the budget of " +
                    QString::number(m_options.messageRate) + u" a second (" + QString::number(m_options.messageBurst) +
                    u" at once) dropped");
}

// ---- Output ----

void ConnectionWorker::sendTo(quint64 id, const QByteArray &bytes)
{
    // Output from outside a pass is queued and flushed at once; an unknown id is ignored.
    if (Connection *c = find(id)) {
        sendBytes(*c, bytes);
        if (c->fd >= 0) {
            flush(*c);
            updateInterest(*c);
        }
    }
    settle();
}

// The core's reply is queued before the rest of the input is served, so answers leave in the order
// of the messages.
void ConnectionWorker::answer(quint64 id, const QByteArray &bytes)
{
    if (Connection *c = find(id)) {
        c->awaitingCore = false;
        sendBytes(*c, bytes);
        // The rest of its input, and the end of a peer that closed meanwhile.
        serve(*c);
        if (c->fd >= 0) {
            flush(*c);
            updateInterest(*c);
        }
    }
    settle();
}

void ConnectionWorker::close(quint64 id, const QString &reason)
{
    if (Connection *c = find(id))
        closeConnection(*c, reason);
    settle();
}

// Each connection is closed gently and still sends its queued output.
void ConnectionWorker::closeAll(const QString &reason)
{
    for (auto &[id, c] : m_connections)
        closeConnection(*c, reason);
    settle();
}

// The answer is kept as text for the log and as bytes to send, both set together.
void ConnectionWorker::setCarList(const QString &answer)
{
    m_carListText = answer;
    m_carList = answer.toUtf8();
}

void ConnectionWorker::send(Connection &c, const QString &text, const QByteArray &bytes)
{
    if (c.stage == Stage::Closed)
        return;
    LogMessage(c.peer, direction::Sent, text);
    sendBytes(c, bytes);
}

// The bytes only join the queue and its count; flush sends them and carries the count into the
// shared total.
void ConnectionWorker::sendBytes(Connection &c, const QByteArray &bytes)
{
    if (c.stage == Stage::Closed || c.peerGone || bytes.isEmpty())
        return;
    m_stats.messagesOut.fetch_add(1, std::memory_order_relaxed);
    c.out.push_back(bytes);
    c.queued += bytes.size();
}

// Sends the queue with sendmsg, up to PiecesPerWrite pieces at a time, the first from outOffset
// on; MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE. Afterwards the limits on
// unsent bytes, for this connection and for all workers, are checked.
void ConnectionWorker::flush(Connection &c)
{
    if (c.fd < 0)
        return;
    while (!c.waitWritable && !c.out.empty()) {
        std::array<iovec, PiecesPerWrite> pieces;
        int used = 0;
        for (auto it = c.out.begin(); it != c.out.end() && used < PiecesPerWrite; ++it, ++used) {
            const qsizetype skip = used == 0 ? c.outOffset : 0;
            pieces[size_t(used)].iov_base = const_cast<char *>(it->constData() + skip);
            pieces[size_t(used)].iov_len = size_t(it->size() - skip);
        }
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = size_t(used);
        const ssize_t n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            c.waitWritable = true;
            break;
        }
        if (n < 0) {
            // The peer is gone: what it sent before is still handled, answers are not.
            c.out.clear();
            c.outOffset = 0;
            c.queued = 0;
            noteUnsent(c);
            if (c.stage == Stage::Closed) {
                release(c);
                return;
            }
            c.peerGone = true;
            if (!c.inService && !c.awaitingCore)
                finishIfGone(c);
            return;
        }
        m_stats.bytesOut.fetch_add(n, std::memory_order_relaxed);
        c.queued -= n;
        qsizetype left = n;
        // For example pieces of 100 and 50 bytes, outOffset 30 and n = 90: the first has 70 left
        // and is popped, and the other 20 bytes set the offset into the second.
        while (left > 0) {
            const qsizetype rest = c.out.front().size() - c.outOffset;
            if (left < rest) {
                c.outOffset += left;
                break;
            }
            left -= rest;
            c.out.pop_front();
            c.outOffset = 0;
        }
    }
    noteUnsent(c);
    // A gently closed connection is released once its last byte is out.
    if (c.out.empty() && c.stage == Stage::Closed && c.closingSinceMs >= 0) {
        release(c); // closed once everything was sent
        return;
    }
    // A single connection may hold up to MaxPendingOutput unsent bytes; above that it is dropped
    // together with its output.
    if (c.unsent > MaxPendingOutput) {
        abortConnection(c, QStringLiteral("peer does not read its answers: dropped"));
        return;
    }
    if (m_shared.unsentTotal.load(std::memory_order_relaxed) > MaxTotalPendingOutput)
        enforceOutputBudget();
}

// Adds only the change to the shared total; for example 300 bytes noted before and 100 queued now
// subtract 200.
void ConnectionWorker::noteUnsent(Connection &c)
{
    const qint64 now = c.queued;
    m_shared.unsentTotal.fetch_add(now - c.unsent, std::memory_order_relaxed);
    c.unsent = now;
}

void ConnectionWorker::enforceOutputBudget()
{
    // Each thread drops its own heaviest non-readers until all of them together fit again.
    while (m_shared.unsentTotal.load(std::memory_order_relaxed) > MaxTotalPendingOutput) {
        Connection *heaviest = nullptr;
        for (const auto &[id, c] : m_connections) {
            if (c->stage != Stage::Closed && (!heaviest || c->unsent > heaviest->unsent))
                heaviest = c.get();
        }
        // With nothing unsent here, the excess is held by other workers and left to them.
        if (!heaviest || heaviest->unsent == 0)
            return;
        abortConnection(*heaviest,
                        u"peer does not read its answers (" + CountText(heaviest->unsent) +
                            u" bytes waiting, the most while all answers waiting exceed the budget): dropped");
    }
}

// ---- Endings ----

void ConnectionWorker::retire(Connection &c)
{
    // Ends the open logs, gives back the login-wait count and announces the logout before marking
    // the connection closed; the descriptor stays open until release().
    endJunkRun(c);
    endOverBudgetRun(c);
    stopWaitingForLogin(c);
    leaveLoggedIn(c);
    c.stage = Stage::Closed;
}

void ConnectionWorker::stopWaitingForLogin(Connection &c)
{
    if (c.waitingForLogin) {
        c.waitingForLogin = false;
        m_shared.waitingForLogin.fetch_sub(1);
    }
}

// Finishes a gone peer only once nothing it sent is left to handle and no core reply is awaited;
// servePass and answer() through serve come back here once that holds.
void ConnectionWorker::finishIfGone(Connection &c)
{
    if (!c.peerGone || c.awaitingCore || c.next < c.backlog.size() || c.fd < 0)
        return;
    if (c.stage != Stage::Closed)
        retire(c);
    release(c);
}

// The connection stops taking input at once but its queued output is still sent: flush releases it
// when the queue is empty, sweepDeadlines after CloseLingerMs.
void ConnectionWorker::closeConnection(Connection &c, const QString &reason)
{
    if (c.stage == Stage::Closed)
        return;
    retire(c);
    logEvent(c, reason);
    c.closingSinceMs = m_clock.elapsed();
    flush(c); // closes it once the output is out
}

void ConnectionWorker::abortConnection(Connection &c, const QString &reason)
{
    // A connection already closing gently but still holding its descriptor is released without a
    // second log line.
    if (c.stage == Stage::Closed && c.fd < 0)
        return;
    if (c.stage != Stage::Closed) {
        retire(c);
        logEvent(c, reason);
    }
    ++m_stats.dropped;
    release(c);
#if defined(__GLIBC__)
    // Unread answers or a long partial message were large and short-lived: hand their memory
    // back to the system once the socket is gone, instead of keeping the peak for good.
    QTimer::singleShot(0, this, [] { malloc_trim(0); });
#endif
}

// Unsent bytes leave the shared total and the id goes to m_retired; the object lives until
// settle(), so callers holding it can still check fd.
void ConnectionWorker::release(Connection &c)
{
    if (c.fd < 0)
        return;
    ::close(c.fd); // leaves the epoll set with it
    c.fd = -1;
    c.out.clear();
    c.outOffset = 0;
    c.queued = 0;
    noteUnsent(c);
    --m_stats.open;
    ++m_stats.closed;
    logEvent(c, QStringLiteral("disconnected"));
    m_retired.push_back(c.id);
}

} // namespace taxi::dispatch
