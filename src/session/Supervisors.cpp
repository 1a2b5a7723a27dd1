/*
 * Runs one supervisor per worker thread on the user-interface thread and implements the session's
 * start and hand-off steps. A Start call checks the slot and identity and creates a supervisor,
 * whose constructor configures a worker and passes it to begin, which starts it and queues the
 * first cycle. Each cycle checks that its record is still active and holds the supervisor's
 * identity, hands received text and connect or disconnect events to the session, and moves queued
 * outgoing text to the worker. The hand-off steps check slot and identity again before they touch
 * a record. When a cycle fails or the application closes, the supervisor stops its worker, waits
 * the stop delay, calls finish and deletes itself.
 */
#include "session/Supervisors.h"

#include "core/Ticks.h"
#include "net/HttpRequest.h"
#include "net/Internet.h"
#include "net/SocketTCP.h"
#include "net/SocketWEB.h"
#include "session/DispatchSession.h"

namespace taxi {

Supervisor::Supervisor(DispatchSession &core, int id, QString guid, int cycleMs)
    : QObject(&core)
    , m_core(core)
    , m_id(id)
    , m_guid(std::move(guid))
{
    // Single-shot: runCycle restarts the timer after each cycle only while hasWork is true, so an
    // idle supervisor costs nothing until it is woken.
    m_timer.setInterval(cycleMs);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Supervisor::runCycle);
}

Supervisor::~Supervisor() = default; // the worker handle stops its worker without waiting

void Supervisor::begin(std::unique_ptr<WorkerThread> worker)
{
    m_worker = std::move(worker);
    // Connected before the worker starts, so activity from its very first moments also wakes the
    // supervisor.
    connect(m_worker.get(), &WorkerThread::activity, this, &Supervisor::wake);
    m_worker->StartEx();
    // The first cycle is queued rather than run inline; begin is called from the subclass
    // constructor, and the queued run happens once construction is over, so the overridden cycle
    // is the one that runs.
    wake();
}

void Supervisor::wake()
{
    // Any number of wakes before the queued call runs produce a single cycle; after stop no more
    // cycles are queued.
    if (m_stopping || m_wakePending)
        return;
    m_wakePending = true;
    QMetaObject::invokeMethod(this, &Supervisor::runCycle, Qt::QueuedConnection);
}

void Supervisor::runCycle()
{
    // Cleared before the cycle, so a wake raised during the cycle (for example by a hand-off that
    // queues text) queues one more run.
    m_wakePending = false;
    if (m_stopping)
        return;
    // cycle returns false when the record was deactivated or taken over by another identity;
    // AppRunning is cleared when the application closes.
    if (!cycle() || !m_core.records().AppRunning) {
        stop();
        return;
    }
    // With text still queued the next cycle follows after the timer interval (100 ms with the
    // default supervisorCycle) even without a wake.
    if (hasWork())
        m_timer.start();
    else
        m_timer.stop();
}

void Supervisor::stop()
{
    // Set first, so pending wakes and an already queued runCycle return without touching the
    // record.
    m_stopping = true;
    m_timer.stop();
    if (m_worker)
        m_worker->StopEx();
    // finish and deletion wait supervisorStopDelay (500 ms by default) after StopEx; the
    // supervisor is the lambda's context object.
    QTimer::singleShot(int(m_core.records().timing.supervisorStopDelay), this, [this] {
        finish();
        deleteLater();
    });
}

// --- Message channels (TCP and WebSocket)

namespace {

// Builds a TCP or WebSocket worker with the session's timings and the probe's IPv6 verdict;
// sending and receiving start enabled only when the connection is wanted and the personal data are
// valid, and each cycle updates that switch afterwards.
template <typename Socket>
std::unique_ptr<Socket> makeSocket(const SessionState &state, const TTCPCon &con, const QString &host, int port)
{
    const Timing &t = state.timing;
    auto socket = std::make_unique<Socket>();
    socket->SetDomainName(host);
    socket->SetDomainPort(port);
    socket->SetUseIPv6(state.InternetState.IPV6);
    socket->SetCycleInterval(t.socketCycle);
    socket->SetReconnectInterval(t.reconnectInterval);
    socket->SetConnectTimeout(t.connectTimeout);
    socket->SetReadTimeout(t.readTimeout);
    socket->SetSendReceive(con.sxSocketConnected && state.NetworkEnabled);
    return socket;
}

} // namespace

MessageChannelSupervisor::MessageChannelSupervisor(DispatchSession &core, int id, const QString &guid)
    : Supervisor(core, id, guid, int(core.records().timing.supervisorCycle))
{
}

bool MessageChannelSupervisor::cycle()
{
    TTCPCon &con = record();
    // A slot or identity mismatch means this worker was replaced, so the supervisor stops and its
    // output is never handed on.
    if (!con.Activ || con.Guid != m_guid || con.Client != m_id)
        return false;
    con.LastEvent = Tick();
    con.Started = true;
    // Recomputed every cycle, so clearing sxSocketConnected or NetworkEnabled switches the worker
    // off within one cycle.
    const bool wanted = con.sxSocketConnected && m_core.records().NetworkEnabled;

    m_worker->SetSendReceive(wanted);
    // Text is handed over before the event, so a message that arrived just before a disconnect
    // still reaches the record while it reads as connected.
    if (const QString incoming = m_worker->ReadBufferIn(); !incoming.isEmpty())
        handMessage(incoming);
    if (const QString event = m_worker->ReadEvents(); !event.isEmpty()) {
        // Events are acted on only when they change the record's state: a second CONNECT while
        // Connected, or a DISCONNECT while not connected, is ignored.
        if (event == u"CONNECT" && !con.Connected)
            handConnect();
        else if (event == u"DISCONNECT" && con.Connected)
            handDisconnect();
    }
    collectMore();

    // At most one batch per cycle, the protocol queue first; the data queue only after login.
    // The hand-offs above may have replaced the record's identity: check it again.
    if (con.Guid == m_guid && con.sxSocketConnected && m_core.records().NetworkEnabled) {
        // While sxProtocol is false the data queue stays put, and hasWork keeps the timer cycling
        // until login releases it.
        if (!con.BufferOutProtocol.isEmpty())
            m_outgoing = std::exchange(con.BufferOutProtocol, QString());
        else if (!con.BufferOut.isEmpty() && con.sxProtocol)
            m_outgoing = std::exchange(con.BufferOut, QString());
    }
    if (!m_outgoing.isEmpty()) {
        if (m_core.records().NetworkEnabled)
            m_worker->WriteBufferOut(m_outgoing);
        // The batch is cleared whether or not it was written, so it is never sent twice.
        m_outgoing.clear();
    }
    return true;
}

bool MessageChannelSupervisor::hasWork()
{
    // Text still queued, or a link wanted but not up yet (the worker is connecting).
    const TTCPCon &con = record();
    const bool wanted = con.sxSocketConnected && m_core.records().NetworkEnabled;
    // Wanted but not connected keeps the timer running, so the worker's CONNECT event is picked up
    // within one cycle while it connects.
    return !con.BufferOutProtocol.isEmpty() || !con.BufferOut.isEmpty() || (wanted && !con.Connected);
}

void MessageChannelSupervisor::finish()
{
    TTCPCon &con = record();
    // Only while the record still carries this identity: a replaced supervisor leaves the new
    // worker's Started and Connected alone.
    if (con.Guid == m_guid) {
        handDisconnect();
        con.Started = false;
    }
}

TcpSupervisor::TcpSupervisor(DispatchSession &core, int id, const QString &guid, const QString &host, int port)
    : MessageChannelSupervisor(core, id, guid)
{
    // The socket starts from the record's sxSocketConnected as it stands at construction.
    begin(makeSocket<TSocketTCPThread>(core.records(), record(), host, port));
}

TTCPCon &TcpSupervisor::record()
{
    // The slot number is the array index; index 0 is never a slot.
    return m_core.records().TcpCon[std::size_t(m_id)];
}

void TcpSupervisor::handConnect()
{
    m_core.SocketTCPConnect(m_id, m_guid);
}

void TcpSupervisor::handDisconnect()
{
    m_core.SocketTCPDisconnect(m_id, m_guid);
}

void TcpSupervisor::handMessage(const QString &text)
{
    m_core.SocketTCPMessage(m_id, m_guid, text);
}

WebSupervisor::WebSupervisor(DispatchSession &core, int id, const QString &guid, const QString &host, int port)
    : MessageChannelSupervisor(core, id, guid)
{
    begin(makeSocket<TSocketWEBThread>(core.records(), record(), host, port));
}

TTCPCon &WebSupervisor::record()
{
    // The WebSocket record is used through its TTCPCon base, so the shared cycle handles both
    // channel kinds.
    return m_core.records().WebCon[std::size_t(m_id)];
}

void WebSupervisor::handConnect()
{
    m_core.SocketWEBConnect(m_id, m_guid);
}

void WebSupervisor::handDisconnect()
{
    m_core.SocketWEBDisconnect(m_id, m_guid);
}

void WebSupervisor::handMessage(const QString &text)
{
    m_core.SocketWEBMessage(m_id, m_guid, text);
}

void WebSupervisor::collectMore()
{
    // Only the last binary frame received since the previous cycle is kept.
    if (const QByteArray binary = static_cast<TSocketWEBThread *>(m_worker.get())->ReadBinary(); !binary.isEmpty())
        m_core.SocketWEBBinary(m_id, m_guid, binary);
}

// --- HTTP request channel

HttpSupervisor::HttpSupervisor(DispatchSession &core, int id, const QString &guid)
    : Supervisor(core, id, guid, int(core.records().timing.httpSupervisorCycle))
{
    const Timing &t = core.records().timing;
    auto http = std::make_unique<THttpRequestThread>();
    http->SetCycleInterval(t.httpCycle);
    http->SetConnectTimeout(t.httpConnectTimeout);
    http->SetResponseTimeout(t.httpResponseTimeout);
    // HTTP workers get no send switch; requests are gated on NetworkEnabled in each cycle instead.
    http->SetServiceUserAgent(core.records().config.serviceUserAgent());
    begin(std::move(http));
}

bool HttpSupervisor::cycle()
{
    THTTPCon &con = m_core.records().HttpCon[std::size_t(m_id)];
    if (!con.Activ || con.Guid != m_guid || con.Client != m_id)
        return false;
    con.LastEvent = Tick();
    con.Started = true;

    if (const QString incoming = m_worker->ReadBufferIn(); !incoming.isEmpty())
        m_core.HttpRequestMessage(m_id, m_guid, incoming);
    (void)m_worker->ReadEvents(); // failures arrive as empty-body results
    if (!con.BufferOut.isEmpty()) {
        // Requests queued while the personal data are invalid are dropped.
        const QString requests = std::exchange(con.BufferOut, QString());
        if (m_core.records().NetworkEnabled)
            m_worker->WriteBufferOut(requests);
    }
    return true;
}

bool HttpSupervisor::hasWork()
{
    // The timer runs only while requests wait; results come in on cycles woken by the worker's
    // activity.
    return !m_core.records().HttpCon[std::size_t(m_id)].BufferOut.isEmpty();
}

void HttpSupervisor::finish()
{
    THTTPCon &con = m_core.records().HttpCon[std::size_t(m_id)];
    // Same identity rule as the message channels: a replaced supervisor does not clear its
    // successor's Started.
    if (con.Guid == m_guid)
        con.Started = false;
}

// --- Internet probe

ProbeSupervisor::ProbeSupervisor(DispatchSession &core, const QString &guid, const QString &host, int port)
    : Supervisor(core, 0, guid, int(core.records().timing.supervisorCycle))
{
    const Timing &t = core.records().timing;
    const TInternet &probe = core.records().InternetState;
    auto thread = std::make_unique<TInternetThread>();
    // An empty host or a port of 0 falls back to the domain and port kept in InternetState.
    thread->SetDomainName(host.isEmpty() ? probe.Domain : host);
    thread->SetDomainPort(port == 0 ? probe.Port : port);
    thread->SetConnectTimeout(t.connectTimeout);
    thread->SetCheckInterval(t.probeCheckInterval);
    thread->SetCheckConnect(t.probeCheckConnect);
    begin(std::move(thread));
}

bool ProbeSupervisor::cycle()
{
    TInternet &probe = m_core.records().InternetState;
    // The probe has no slot, so only the record's activity and identity decide whether it
    // continues.
    if (!probe.Activ || probe.Guid != m_guid)
        return false;
    probe.LastEvent = Tick();
    probe.Started = true;
    auto *thread = static_cast<TInternetThread *>(m_worker.get());
    // The worker's verdict is copied on every cycle; the IPv6 flag then applies to sockets built
    // later by makeSocket.
    probe.ExistInternet = thread->ExistInternet();
    probe.IPV6 = thread->IPv6Internet();
    probe.DelayInternet = thread->DelayInternet();
    probe.LastInternet = Tick();
    return true;
}

void ProbeSupervisor::finish()
{
    TInternet &probe = m_core.records().InternetState;
    if (probe.Guid == m_guid)
        probe.Started = false;
}

// --- The core's side: starting supervisors and the hand-off steps

void DispatchSession::StartSockTCP(const QString &sxDomain, int sxPort, const QString &sxIDGuid, int sxID)
{
    // Nothing starts when workers are disabled, the slot lies outside 1 to MaxDispatches or the
    // identity is blank.
    if (!m_workersEnabled || !SessionState::isSlot(sxID) || sxIDGuid.trimmed().isEmpty())
        return;
    // Only TCP supervisors are remembered per slot, for wakeChannel; a supervisor it replaces
    // stops by itself at its next cycle on the identity mismatch.
    m_tcpSupervisors[std::size_t(sxID)] = new TcpSupervisor(*this, sxID, sxIDGuid, sxDomain, sxPort);
}

void DispatchSession::wakeChannel(int client)
{
    // Only a supervisor that still holds the record's identity is woken; a replaced one is left to
    // stop.
    if (Supervisor *supervisor = m_tcpSupervisors[std::size_t(client)];
        supervisor && supervisor->guid() == m_state.TcpCon[std::size_t(client)].Guid)
        supervisor->wake();
}

void DispatchSession::wakeSupervisors()
{
    // Supervisors are created as direct children of the session, so this reaches all of them;
    // those already stopping ignore the wake.
    for (Supervisor *supervisor : findChildren<Supervisor *>(Qt::FindDirectChildrenOnly))
        supervisor->wake();
}

void DispatchSession::StartSockWEB(const QString &sxDomain, int sxPort, const QString &sxIDGuid, int sxID)
{
    if (!m_workersEnabled || !SessionState::isSlot(sxID) || sxIDGuid.trimmed().isEmpty())
        return;
    new WebSupervisor(*this, sxID, sxIDGuid, sxDomain, sxPort);
}

void DispatchSession::StartHttpRequest(int sxID, const QString &sxIDGuid)
{
    if (!m_workersEnabled || !SessionState::isSlot(sxID) || sxIDGuid.trimmed().isEmpty())
        return;
    new HttpSupervisor(*this, sxID, sxIDGuid);
}

void DispatchSession::StartInternetCheck(const QString &sxDomain, int sxPort, const QString &sxIDGuid)
{
    // The probe record must already be active, otherwise the new supervisor would stop at its
    // first cycle.
    if (!m_workersEnabled || !m_state.InternetState.Activ || sxIDGuid.trimmed().isEmpty())
        return;
    new ProbeSupervisor(*this, sxIDGuid, sxDomain, sxPort);
}

namespace {

// A hand-off is accepted only from the worker currently assigned: active record, same slot and
// same identity.
template <typename Con> bool matches(const Con &con, int id, const QString &guid)
{
    return con.Activ && con.Client == id && con.Guid == guid;
}

} // namespace

void DispatchSession::SocketTCPConnect(int sxID, const QString &sxGuide)
{
    if (!SessionState::isSlot(sxID) || !matches(m_state.TcpCon[std::size_t(sxID)], sxID, sxGuide))
        return;
    // The record reads as connected before OnNetClientConnect runs and before listeners of
    // connectionChanged hear of it.
    m_state.TcpCon[std::size_t(sxID)].Connected = true;
    OnNetClientConnect(sxID);
    Q_EMIT connectionChanged(sxID, true);
}

void DispatchSession::SocketTCPDisconnect(int sxID, const QString &sxGuide)
{
    if (!SessionState::isSlot(sxID) || !matches(m_state.TcpCon[std::size_t(sxID)], sxID, sxGuide))
        return;
    m_state.TcpCon[std::size_t(sxID)].Connected = false;
    OnNetClientDisconnect(sxID);
    Q_EMIT connectionChanged(sxID, false);
}

void DispatchSession::SocketTCPMessage(int sxID, const QString &sxGuide, const QString &sxMsg)
{
    if (!SessionState::isSlot(sxID) || !matches(m_state.TcpCon[std::size_t(sxID)], sxID, sxGuide))
        return;
    TTCPCon &con = m_state.TcpCon[std::size_t(sxID)];
    // Text is appended as it came; splitting it into complete messages happens when the buffer is
    // handled.
    con.BufferIn += sxMsg;
    con.DataIn = true;
    deliverSoon();
}

void DispatchSession::SocketWEBConnect(int sxID, const QString &sxGuide)
{
    // WebSocket connections only set the flag; unlike TCP, no connect step runs and no signal is
    // emitted.
    if (SessionState::isSlot(sxID) && matches(m_state.WebCon[std::size_t(sxID)], sxID, sxGuide))
        m_state.WebCon[std::size_t(sxID)].Connected = true;
}

void DispatchSession::SocketWEBDisconnect(int sxID, const QString &sxGuide)
{
    if (SessionState::isSlot(sxID) && matches(m_state.WebCon[std::size_t(sxID)], sxID, sxGuide))
        m_state.WebCon[std::size_t(sxID)].Connected = false;
}

void DispatchSession::SocketWEBMessage(int sxID, const QString &sxGuide, const QString &sxMsg)
{
    if (!SessionState::isSlot(sxID) || !matches(m_state.WebCon[std::size_t(sxID)], sxID, sxGuide))
        return;
    TWEBCon &con = m_state.WebCon[std::size_t(sxID)];
    // Unlike the TCP step, no delivery is scheduled; the text waits in BufferIn with DataIn set.
    con.BufferIn += sxMsg;
    con.DataIn = true;
}

void DispatchSession::SocketWEBBinary(int sxID, const QString &sxGuide, const QByteArray &binary)
{
    if (!SessionState::isSlot(sxID) || !matches(m_state.WebCon[std::size_t(sxID)], sxID, sxGuide))
        return;
    TWEBCon &con = m_state.WebCon[std::size_t(sxID)];
    // Replaces rather than appends, so only the latest binary frame is kept.
    con.BinaryIn = binary;
    con.DataIn = true;
}

void DispatchSession::HttpRequestMessage(int sxID, const QString &sxGuide, const QString &sxMsg)
{
    if (!SessionState::isSlot(sxID) || !matches(m_state.HttpCon[std::size_t(sxID)], sxID, sxGuide))
        return;
    THTTPCon &con = m_state.HttpCon[std::size_t(sxID)];
    // Results are appended and delivery is scheduled, as for TCP text.
    con.BufferIn += sxMsg;
    con.DataIn = true;
    deliverSoon();
}

} // namespace taxi
