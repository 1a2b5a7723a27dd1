// Connections and login of the client core: when a dispatch connection is wanted, the two
// send queues, the challenge login and the planned end of a connection.

#include "core/TextHelpers.h"
#include "core/Ticks.h"
#include "protocol/Login.h"
#include "protocol/Messages.h"
#include "session/DispatchSession.h"

namespace taxi {

// Only the records change here: each valid slot not yet wanted becomes wanted. A sxClient of 0
// selects every slot, and 1..MaxDispatches selects one.
void DispatchSession::Connect(int sxClient)
{
    if (!m_state.NetworkEnabled || sxClient < 0 || sxClient > app::MaxDispatches)
        return;
    const qint64 now = Tick();
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        if (sxClient != 0 && sxClient != i)
            continue;
        TTCPCon &con = m_state.TcpCon[std::size_t(i)];
        if (!con.Valid || con.sxSocketConnected)
            continue;
        // Clearing the drop flags and restarting the ACK time gives the connection a fresh
        // keep-alive window from now.
        con.sxSocketConnected = true;
        con.sxDisconnect = false;
        con.sxDelayDisconnect = 0;
        con.sxLastACK = now;
    }
}

// Unlike Connect, this works without NetworkEnabled and on invalid slots too. It clears
// sxProtocol, so a later connection must log in again.
void DispatchSession::Disconnect(int sxClient)
{
    if (sxClient < 0 || sxClient > app::MaxDispatches)
        return;
    const qint64 now = Tick();
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        if (sxClient != 0 && sxClient != i)
            continue;
        TTCPCon &con = m_state.TcpCon[std::size_t(i)];
        con.sxSocketConnected = false;
        con.sxDisconnect = true;
        con.sxProtocol = false;
        con.sxDelayDisconnect = 0;
        con.sxLastACK = now;
    }
}

void DispatchSession::SuspendConnection(bool sxVal)
{
    if (!m_state.NetworkEnabled)
        return;
    // Backdating the last ACK by resumeKeepAliveBack makes each resumed connection's keep-alive
    // fall due sooner than a full interval.
    const qint64 back = Tick() - m_state.timing.resumeKeepAliveBack;
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        TTCPCon &con = m_state.TcpCon[std::size_t(i)];
        if (!con.Activ || !con.Valid)
            continue;
        con.sxSocketConnected = sxVal;
        con.sxLastACK = back;
    }
    // The signal fires only on suspension, after the records already show the slots as unwanted.
    if (!sxVal)
        Q_EMIT connectionsSuspended();
}

namespace {

// The common rule of both send queues. Returns the slots written to.
template <typename Append>
QList<int> queueText(SessionState &state, int sxClient, const QString &text, bool disconnect, Append append)
{
    QList<int> written;
    // A disabled network, empty text or an out-of-range slot queues nothing and returns an empty
    // list, so no channel is woken.
    if (!state.NetworkEnabled || text.isEmpty() || sxClient < 0 || sxClient > app::MaxDispatches)
        return written;
    const qint64 now = Tick();
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        if (sxClient != 0 && sxClient != i)
            continue;
        TTCPCon &con = state.TcpCon[std::size_t(i)];
        if (!con.Valid)
            continue;
        append(con);
        // Queuing text also marks the slot wanted, even if it was not connected before.
        con.sxSocketConnected = true;
        // The flag is overwritten on every send, so a later plain send cancels a drop requested by
        // an earlier one.
        con.sxDisconnect = disconnect;
        if (disconnect)
            con.sxLastACK = now;
        written << i;
    }
    return written;
}

} // namespace

void DispatchSession::NetClientSend(int sxClient, const QString &text, bool disconnect)
{
    // Ordinary messages go to BufferOut, which survives a drop; protocol text goes to
    // BufferOutProtocol, which OnNetClientDisconnect empties.
    const QList<int> written =
        queueText(m_state, sxClient, text, disconnect, [&text](TTCPCon &con) { con.BufferOut += text; });
    for (int i : written)
        wakeChannel(i);
}

void DispatchSession::NetClientProtocol(int sxClient, const QString &text, bool disconnect)
{
    const QList<int> written =
        queueText(m_state, sxClient, text, disconnect, [&text](TTCPCon &con) { con.BufferOutProtocol += text; });
    for (int i : written)
        wakeChannel(i);
}

QString DispatchSession::IdentificationMessage() const
{
    // With an empty HardwareKey the builder returns the no-device-key form.
    return msg::CodAutentificare(m_state.PhoneNumber, m_state.HardwareKey, m_state.MapKeysDigest, m_state.DefaultMap);
}

void DispatchSession::OnNetClientConnect(int sxClient)
{
    if (!SessionState::isSlot(sxClient))
        return;
    TTCPCon &con = m_state.TcpCon[std::size_t(sxClient)];
    // A new connection starts with zero retries, a fresh ACK time and empty framing, then queues
    // the identification as the first login step.
    con.sxTryAck = 0;
    con.sxLastACK = Tick();
    con.Framing.clear();
    con.PendingPieces.clear();
    NetClientProtocol(sxClient, IdentificationMessage());
}

void DispatchSession::OnNetClientDisconnect(int sxClient)
{
    if (!SessionState::isSlot(sxClient))
        return;
    TTCPCon &con = m_state.TcpCon[std::size_t(sxClient)];
    // A planned drop leaves the connection unwanted; an unplanned one reconnects.
    if (con.sxSocketConnected && (con.sxDelayDisconnect != 0 || con.sxDisconnect) && !con.ReconnectAfterDrop)
        con.sxSocketConnected = false;
    // The one-shot flag is consumed by every drop, planned or not.
    con.ReconnectAfterDrop = false;
    con.sxTryAck = 0;
    con.sxLastACK = 0;
    con.sxDelayDisconnect = 0;
    // Login text belongs to the dropped connection and is discarded; ordinary text in BufferOut
    // waits for the next connection.
    con.BufferOutProtocol.clear();
    con.sxProtocol = false;
    con.sxDisconnect = false;
    con.sxCodAutentificare.clear(); // a proof belongs to one connection's challenge
    con.Framing.clear();            // whole messages received before the drop are still handled
}

// Releases the slot's order, then sends text and plans a drop dropAfter ms from now.
// ReconnectAfterDrop makes that drop keep the slot wanted, as OnNetClientDisconnect shows.
void DispatchSession::finishOrderAt(int slot, const QString &text, qint64 dropAfter)
{
    if (!SessionState::isSlot(slot))
        return;
    setHoldsOrder(slot, false);
    TTCPCon &con = m_state.TcpCon[std::size_t(slot)];
    con.ReconnectAfterDrop = true;
    const qint64 now = Tick();
    // With a deadline at now+5000 and dropAfter 2000, the test holds, so the text goes without the
    // drop flag and the later deadline stays.
    if (con.sxDelayDisconnect > now + dropAfter) {
        // A message waits for its answer: the connection lives until that window ends.
        NetClientSend(slot, text, false);
        return;
    }
    con.sxDelayDisconnect = now + dropAfter;
    NetClientSend(slot, text, true);
}

void DispatchSession::keepForAnswer(int slot, qint64 ms)
{
    // Out-of-range slots are ignored; the new deadline replaces any earlier one, even a later one.
    if (SessionState::isSlot(slot))
        m_state.TcpCon[std::size_t(slot)].sxDelayDisconnect = Tick() + ms;
}

void DispatchSession::EndConnection(int sxClient)
{
    if (!SessionState::isSlot(sxClient))
        return;
    // The deadline is set before the log-off is queued, so the drop flag and the delay are both in
    // place together.
    m_state.TcpCon[std::size_t(sxClient)].sxDelayDisconnect = Tick() + m_state.timing.plannedDrop;
    NetClientProtocol(sxClient, msg::Deconectare(), true);
}

void DispatchSession::handleHardwareKey(int client, const QString &piece)
{
    // A blank or whitespace-only key is replaced by one made locally, so a key is always stored.
    QString key = TagField(1, piece).trimmed();
    if (key.isEmpty())
        key = Md5Hex(TimeStampId());
    m_state.HardwareKey = key;
    // Kept as a one-field record, the form Initialise reads back when no adapter address exists.
    // The identification is then resent with the new key.
    saveRecord(QStringLiteral("HardwareKey.dba"), QStringLiteral("[1]") + key + QStringLiteral("[2]"));
    NetClientProtocol(client, IdentificationMessage());
}

void DispatchSession::handleChallenge(int client, const QString &piece)
{
    const QString challenge = TagField(1, piece);
    const QString credential = m_state.dispatch(client).credential;
    TTCPCon &con = m_state.TcpCon[std::size_t(client)];
    // The proof expected in the acceptance is computed now from the same credential, key and
    // challenge, and is kept until this connection drops.
    con.sxCodAutentificare = ServerProof(credential, m_state.HardwareKey, challenge);
    // Any non-blank address gives "1".
    const QString emailFlag = m_state.PersonalMail.trimmed().isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
    NetClientProtocol(
        client, msg::Autentificare(m_state.HardwareKey,
                                   LoginHash(credential, m_state.PhoneNumber, m_state.HardwareKey, challenge),
                                   m_state.PhoneNumber, emailFlag, QString::number(m_state.Language), app::DeviceType));
}

void DispatchSession::handleLoginAccepted(int client, const QString &piece)
{
    TTCPCon &con = m_state.TcpCon[std::size_t(client)];
    const QString proof = TagField(1, piece);
    // The connection is ended when no challenge was answered on it, the proof differs, or the
    // network was disabled meanwhile.
    if (con.sxCodAutentificare.isEmpty() || proof != con.sxCodAutentificare || !m_state.NetworkEnabled) {
        EndConnection(client);
        return;
    }
    con.sxProtocol = true;
    con.sxComandaRecuperata = false;
    // The recovery query is one-shot; clearing the flag makes later logins skip it.
    if (con.sxVerificaCmd) {
        con.sxVerificaCmd = false;
        NetClientSend(client, msg::VerificaRecuperare(m_state.HardwareKey));
    }
    // A slot holding the order under way asks for that order's state after each login.
    if (con.sxComandaActiva)
        NetClientSend(client, msg::VerificaStareComanda(m_state.HardwareKey, m_state.Order.state));
    if (m_state.CarListsWanted())
        NetClientProtocol(client, msg::NumarMasini());
    Q_EMIT loggedIn(client);
}

} // namespace taxi
