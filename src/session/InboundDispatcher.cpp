// Everything a dispatch server sends enters here: the received text is cut into messages and
// each is handled by its kind. Login, keep-alive, car lists and map control are handled here;
// order, message, position and map-control reports go out as typed signals.

#include "core/FixedFormats.h"
#include "core/TextHelpers.h"
#include "protocol/Framing.h"
#include "protocol/Messages.h"
#include "session/DispatchSession.h"

#include <QElapsedTimer>

#include <utility>

namespace taxi {

void DispatchSession::withdraw(int client)
{
    NetClientSend(client, msg::RetragereComanda());
}

namespace {

// Order states that end the order: never passed over.
bool IsFinalState(const QString &code)
{
    return code == u"4" || code == u"8" || code == u"9";
}

// True when `piece` says nothing that `next`, the message right after it, does not say anew:
// a car position, a car list or a state followed at once by a newer one of its kind. A flood of
// such reports then costs one handling per pass instead of one each.
bool IsSupersededBy(InboundKind kind, const QString &piece, InboundKind nextKind, const QString &next)
{
    if (kind != nextKind)
        return false;
    switch (kind) {
    case InboundKind::PozitieTaxi:
    case InboundKind::NumarMasini:
        return true;
    case InboundKind::StareTaxi:
        return !IsFinalState(TagField(1, piece));
    case InboundKind::StareComanda:
        // The same car: a newer state of the same order (its steps are walked through anyway).
        return !IsFinalState(TagField(1, piece)) && TagField(2, piece) == TagField(2, next);
    default:
        return piece == next && kind == InboundKind::Ack;
    }
}

} // namespace

void DispatchSession::OnNetClientReceive(int sxClient, const QString &sxData)
{
    if (!SessionState::isSlot(sxClient))
        return;
    {
        TTCPCon &con = m_state.TcpCon[std::size_t(sxClient)];
        con.PendingPieces += con.Framing.feed(sxData);
        if (con.PendingPieces.size() > TTCPCon::MaxPendingPieces) {
            qWarning("dispatch %d floods the client: %lld messages dropped", sxClient,
                     qlonglong(con.PendingPieces.size() - TTCPCon::MaxPendingPieces));
            con.PendingPieces.remove(0, con.PendingPieces.size() - TTCPCon::MaxPendingPieces);
        }
    }
    // A pass handles a bounded share, in count and in time; the rest waits for the next pass,
    // after the window's own events.
    QElapsedTimer spent;
    spent.start();
    int handled = 0;
    for (;;) {
        // The record may change under a handler (a drop clears the framing), so look it up anew.
        QStringList &pending = m_state.TcpCon[std::size_t(sxClient)].PendingPieces;
        if (pending.isEmpty())
            return;
        if (handled >= TTCPCon::MaxInboundPerPass || spent.elapsed() >= TTCPCon::InboundPassBudgetMs) {
            deliverSoon();
            return;
        }
        const QString piece = pending.takeFirst();
        const InboundKind kind = ClassifyInbound(piece);
        if (!pending.isEmpty() && IsSupersededBy(kind, piece, ClassifyInbound(pending.first()), pending.first()))
            continue;
        handleInbound(sxClient, kind, piece);
        ++handled;
    }
}

void DispatchSession::handleInbound(int sxClient, InboundKind kind, const QString &piece)
{
    TTCPCon &con = m_state.TcpCon[std::size_t(sxClient)];
    const bool holdsOrder = con.sxComandaActiva;
    switch (kind) {
    case InboundKind::Ack:
        con.sxTryAck = 0;
        break;
    case InboundKind::HardwareKey:
        handleHardwareKey(sxClient, piece);
        break;
    case InboundKind::Autentificare:
        handleChallenge(sxClient, piece);
        break;
    case InboundKind::AcceptareAutentificare:
        handleLoginAccepted(sxClient, piece);
        break;
    case InboundKind::EroareAutentificare:
    case InboundKind::Deconectare:
        EndConnection(sxClient);
        break;
    case InboundKind::NicioComanda:
        if (con.sxDeconectareVerificaCmd && con.sxDelayDisconnect != 0)
            NetClientProtocol(sxClient, msg::Deconectare(), true);
        break;
    case InboundKind::NumarMasini:
        con.sxCarsData = TagField(2, piece);
        if (m_state.CarListsWanted())
            Q_EMIT carListReceived(sxClient, con.sxCarsData);
        break;
    case InboundKind::RefreshMapKey:
        Q_EMIT mapKeysReceived(sxClient, TagField(1, piece), TagField(2, piece), TagField(3, piece));
        break;
    case InboundKind::RefreshMapDef:
        Q_EMIT defaultMapReceived(sxClient, TagField(1, piece));
        break;
    case InboundKind::RecuperareComanda:
        Q_EMIT orderRecovery(sxClient, piece);
        break;
    case InboundKind::AnuntareTaxi:
        if (!holdsOrder || !m_state.Order.carId.isEmpty())
            withdraw(sxClient);
        else
            Q_EMIT carAnnounced(sxClient, piece);
        break;
    case InboundKind::StareTaxi:
        if (holdsOrder)
            Q_EMIT carStateReceived(sxClient, TagField(1, piece));
        else
            withdraw(sxClient);
        break;
    case InboundKind::MesajTaxi:
        if (holdsOrder)
            Q_EMIT driverMessage(sxClient, piece);
        break;
    case InboundKind::MesajDispecerat:
        Q_EMIT dispatchMessage(sxClient, piece);
        break;
    case InboundKind::PozitieTaxi:
        if (holdsOrder)
            Q_EMIT carPositionReceived(sxClient, piece);
        else
            withdraw(sxClient);
        break;
    case InboundKind::StareComanda:
        if (holdsOrder)
            Q_EMIT orderStateReceived(sxClient, piece);
        else
            withdraw(sxClient);
        break;
    case InboundKind::PozitieGps:
        Q_EMIT devicePositionRequested(sxClient);
        break;
    case InboundKind::Unknown:
        break;
    }
}

void DispatchSession::SendDevicePosition(int client, double lat, double lon)
{
    NetClientSend(client, msg::Gps(m_state.PhoneNumber, lat, lon));
}

void DispatchSession::OnNetClientSocketWEBReceive(int sxClient, const QString &sxData)
{
    // The WebSocket channel carries nothing the client acts on.
    (void)sxClient;
    (void)sxData;
}

} // namespace taxi
