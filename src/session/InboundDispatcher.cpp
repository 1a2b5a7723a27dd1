// Everything a dispatch server sends enters here: the received text is cut into messages and
// each is handled by its kind. Login, keep-alive, car lists and map control are handled here;
// order, message and position reports go to the order subsystem through ClientHooks.

#include "session/ClientCore.h"
#include "protocol/Framing.h"
#include "protocol/Messages.h"
#include "core/FixedFormats.h"
#include "core/TextHelpers.h"

namespace taxi {

namespace {

bool isUserChoice(const QString &code) {
    return code == u"1" || code == u"2" || code == u"3";
}

bool isServerImposed(const QString &code) {
    return code == u"10" || code == u"20" || code == u"30";
}

} // namespace

void ClientCore::withdraw(int client) {
    NetClientSend(client, msg::RetragereComanda());
}

void ClientCore::OnNetClientReceive(int sxClient, const QString &sxData) {
    if (!ClientState::isSlot(sxClient))
        return;
    const QStringList pieces = m_state.TcpCon[std::size_t(sxClient)].Framing.feed(sxData);
    for (const QString &piece : pieces) {
        // The record may change under a handler (a drop clears the framing), so look it up anew.
        TTCPCon &con = m_state.TcpCon[std::size_t(sxClient)];
        const bool holdsOrder = con.sxComandaActiva;
        switch (ClassifyInbound(piece)) {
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
            if (m_state.SelectedCars.isEmpty() && (m_state.AppMode == 1 || m_state.AppMode == 2))
                m_hooks->CalculMasiniDisponibile(sxClient);
            break;
        case InboundKind::RefreshMapKey:
            if (sxClient == m_state.MapKeyDispatch)
                handleMapKeys(sxClient, piece);
            break;
        case InboundKind::RefreshMapDef:
            if (sxClient == m_state.MapKeyDispatch)
                handleMapDefault(sxClient, piece);
            break;
        case InboundKind::RecuperareComanda:
            m_hooks->ProcesareRecuperare(sxClient, piece);
            break;
        case InboundKind::AnuntareTaxi:
            if (!holdsOrder || !m_state.OrderCarId.isEmpty())
                withdraw(sxClient);
            else
                m_hooks->OnAnuntareTaxi(sxClient, piece);
            break;
        case InboundKind::StareTaxi:
            if (holdsOrder)
                m_hooks->UpdateStareComanda(sxClient, TagField(1, piece));
            else
                withdraw(sxClient);
            break;
        case InboundKind::MesajTaxi:
            if (holdsOrder)
                m_hooks->OnMesajTaxi(sxClient, piece);
            break;
        case InboundKind::MesajDispecerat:
            m_hooks->OnMesajDispecerat(sxClient, piece);
            break;
        case InboundKind::PozitieTaxi:
            if (holdsOrder)
                m_hooks->OnPozitieTaxi(sxClient, piece);
            else
                withdraw(sxClient);
            break;
        case InboundKind::StareComanda:
            if (holdsOrder)
                m_hooks->OnStareComanda(sxClient, piece);
            else
                withdraw(sxClient);
            break;
        case InboundKind::PozitieGps:
            NetClientSend(sxClient, msg::Gps(m_state.PhoneNumber, m_state.DeviceLat, m_state.DeviceLon));
            break;
        case InboundKind::Unknown:
            break;
        }
    }
}

void ClientCore::OnNetClientSocketWEBReceive(int sxClient, const QString &sxData) {
    // The WebSocket channel carries nothing the client acts on.
    (void)sxClient;
    (void)sxData;
}

void ClientCore::handleMapKeys(int client, const QString &piece) {
    (void)client;
    ClientState &s = m_state;
    s.MapKey1 = TagField(1, piece);
    s.MapKey2 = TagField(2, piece);
    s.MapKey3 = TagField(3, piece);
    saveRecord(QStringLiteral("MapsKey.dba"), QStringLiteral("[1]") + s.MapKey1 + QStringLiteral("[2]") +
                                                  s.MapKey2 + QStringLiteral("[3]") + s.MapKey3 +
                                                  QStringLiteral("[4]"));
    const bool hasKeys = (!s.MapKey1.isEmpty() && !s.MapKey2.isEmpty()) || !s.MapKey3.isEmpty();
    if (hasKeys)
        m_hooks->SetMapProviderRowVisible(isUserChoice(s.DefaultMap));
}

void ClientCore::handleMapDefault(int client, const QString &piece) {
    (void)client;
    ClientState &s = m_state;
    const QString code = TagField(1, piece);
    const bool rowShown = isUserChoice(code);
    m_hooks->SetMapProviderRowVisible(rowShown);
    auto store = [this, &s] {
        saveRecord(QStringLiteral("DefaultMap.dba"),
                   QStringLiteral("[1]") + s.DefaultMap + QStringLiteral("[2]"));
    };
    if (rowShown && isServerImposed(s.DefaultMap)) {
        s.DefaultMap = s.DefaultMap.left(1);
        store();
    }
    if (!s.DefaultMap.isEmpty() && !isServerImposed(code))
        return; // the passenger's choice stands
    if (s.DefaultMap != code) {
        s.DefaultMap = code;
        store();
        m_hooks->SchimbaMap();
    }
}

} // namespace taxi
