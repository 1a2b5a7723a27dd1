// The main loop: one pass about every 200 ms on the user-interface thread. It restarts missing
// workers, delivers what they received, follows the internet verdict and the window's
// background state, drops connections whose planned end has come, sends keep-alives and runs
// the periodic duties of the order under way.

#include "session/DispatchSession.h"

#include "core/Ticks.h"
#include "protocol/Messages.h"

#include <QTimer>

namespace taxi {

void DispatchSession::deliverSoon()
{
    if (m_deliveryPending)
        return;
    m_deliveryPending = true;
    QMetaObject::invokeMethod(this, &DispatchSession::deliverReceived, Qt::QueuedConnection);
}

void DispatchSession::deliverReceived()
{
    m_deliveryPending = false;
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        THTTPCon &http = m_state.HttpCon[std::size_t(i)];
        if (!http.Activ || !http.Started || !http.DataIn)
            continue;
        http.DataIn = false;
        if (!http.BufferIn.isEmpty())
            deliverHttpResults(i, std::exchange(http.BufferIn, QString()));
    }
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        TTCPCon &tcp = m_state.TcpCon[std::size_t(i)];
        if (!tcp.Valid || !tcp.Activ || (!tcp.DataIn && tcp.PendingPieces.isEmpty()))
            continue;
        tcp.DataIn = false;
        if (!tcp.BufferIn.isEmpty() || !tcp.PendingPieces.isEmpty())
            OnNetClientReceive(i, std::exchange(tcp.BufferIn, QString()));
    }
    // What was received may have ended or replaced a connection: supervisors follow at once.
    wakeSupervisors();
}

bool DispatchSession::RefreshInternetVerdict()
{
    SessionState &s = m_state;
    const bool online = s.InternetState.ExistInternet;
    if (online && !s.InternetOk) {
        s.InternetOk = true;
        Q_EMIT internetRestored();
    } else if (!online) {
        s.InternetOk = false;
    }
    return online;
}

void DispatchSession::DoTimer()
{
    SessionState &s = m_state;
    const Timing &t = s.timing;
    qint64 now = Tick();

    // 1. Reachability probe.
    if (!s.InternetState.Started && now - s.InternetState.sxLastCheck > t.workerRestart && s.InternetState.Activ) {
        s.InternetState.sxLastCheck = now;
        s.InternetState.Guid = NewGuid();
        StartInternetCheck(QString(), 0, s.InternetState.Guid);
    }

    // 2. Workers and deliveries.
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const auto slot = std::size_t(i);
        now = Tick();

        THTTPCon &http = s.HttpCon[slot];
        if (http.Activ) {
            if (!http.Started && now - http.sxLastCheck > t.workerRestart) {
                http.Guid = NewGuid();
                http.sxLastCheck = now;
                StartHttpRequest(i, http.Guid);
            } else if (http.DataIn) {
                http.DataIn = false;
                if (!http.BufferIn.isEmpty()) {
                    const QString results = std::exchange(http.BufferIn, QString());
                    deliverHttpResults(i, results);
                }
            }
        }

        TTCPCon &tcp = s.TcpCon[slot];
        if (tcp.Valid && tcp.Activ) {
            if (!tcp.Started && now - tcp.sxLastCheck > t.workerRestart) {
                // A worker that vanished without reporting its drop leaves a stale connection
                // state behind; the new worker starts from a clean one.
                if (tcp.Connected) {
                    tcp.Connected = false;
                    OnNetClientDisconnect(i);
                }
                tcp.Guid = NewGuid();
                tcp.sxLastCheck = now;
                StartSockTCP(s.dispatch(i).host, s.dispatch(i).tcpPort, tcp.Guid, i);
            } else if (tcp.DataIn || !tcp.PendingPieces.isEmpty()) {
                tcp.DataIn = false;
                if (!tcp.BufferIn.isEmpty() || !tcp.PendingPieces.isEmpty())
                    OnNetClientReceive(i, std::exchange(tcp.BufferIn, QString()));
            }
        }

        TWEBCon &web = s.WebCon[slot];
        if (web.Valid && web.Activ) {
            if (!web.Started && now - web.sxLastCheck > t.workerRestart) {
                web.Guid = NewGuid();
                web.sxLastCheck = now;
                StartSockWEB(s.dispatch(i).host, s.dispatch(i).tcpPort, web.Guid, i);
            } else if (web.DataIn) {
                web.DataIn = false;
                if (!web.BufferIn.isEmpty()) {
                    const QString received = std::exchange(web.BufferIn, QString());
                    OnNetClientSocketWEBReceive(i, received);
                }
            }
        }
    }

    // 3. Background suspension and the internet verdict.
    now = Tick();
    if (now - s.LastConnectivityCheck > t.connectivity) {
        s.LastConnectivityCheck = now;
        if (s.Order.appMode != 3) {
            if (!s.AppActive && s.BackgroundSince > 0 && now - s.BackgroundSince > t.background) {
                SuspendConnection(false);
                s.BackgroundSince = -1;
            } else if (s.AppActive && s.BackgroundSince == 0) {
                SuspendConnection(true);
                s.BackgroundSince = -1;
            }
        }
        if (s.ConnectivityWatched) {
            const bool wasOnline = s.InternetOk;
            Q_EMIT internetVerdict(s.InternetState.ExistInternet);
            if (RefreshInternetVerdict() && !wasOnline)
                Connect(0); // back online: every dispatch is wanted again
        }
    }

    // 4. Planned drops (never the dispatch holding the order).
    now = Tick();
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        TTCPCon &con = s.TcpCon[std::size_t(i)];
        if (!con.Connected || con.sxComandaActiva)
            continue;
        if ((con.sxDelayDisconnect != 0 && now > con.sxDelayDisconnect) ||
            (con.sxDisconnect && now - con.sxLastACK > t.plannedDrop))
            Disconnect(i);
    }

    // 5. Scheduled orders.
    if (now - s.LastScheduleCheck > t.scheduleCheck) {
        s.LastScheduleCheck = now;
        Q_EMIT scheduleCheckDue();
    }

    // 6. Keep-alives.
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        TTCPCon &con = s.TcpCon[std::size_t(i)];
        if (!con.Connected || now - con.sxLastACK < t.keepAlive)
            continue;
        con.sxLastACK = now;
        ++con.sxTryAck;
        if (con.sxTryAck > t.maxUnansweredKeepAlives) {
            con.sxDisconnect = true;
            con.sxProtocol = false;
            con.sxTryAck = 0;
            continue;
        }
        if (con.sxComandaActiva) {
            NetClientSend(i, msg::AckOrder(s.HardwareKey, s.Order.state));
        } else {
            const bool browsing = s.CarListsWanted() && s.AppActive;
            NetClientSend(i, browsing ? msg::AckWithCarList() : msg::Ack());
            con.sxCautaMasini = false;
        }
    }

    // Supervisors check their records once a pass; the next pass comes sooner while busy.
    wakeSupervisors();
    if (m_pulse && m_pulse->isActive() && m_pulse->interval() != pulseInterval())
        m_pulse->setInterval(pulseInterval());

    Q_EMIT pulse(now);
}

} // namespace taxi
