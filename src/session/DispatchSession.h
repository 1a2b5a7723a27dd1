#pragma once

#include "session/HttpChannel.h"
#include "session/SessionState.h"

#include <QObject>
#include <QPointer>

class QTimer;

namespace taxi {

class Supervisor;
class MessageChannelSupervisor;
class TcpSupervisor;
class WebSupervisor;
class HttpSupervisor;
class ProbeSupervisor;

// The dispatch session: the dispatch table and connection records, the login with every
// dispatch, the workers' supervisors and the main loop. Lives on the user-interface thread and
// needs no widget. What the dispatches send reaches the rest of the application as typed
// signals; what it needs from the rest comes in through the setters below. Nobody else writes
// its state.
//
// Its operations are grouped by file:
//   DispatchSession.cpp    set-up, pulse, closing, the inputs from other services
//   MainLoop.cpp           DoTimer, connectivity
//   ConnectionControl.cpp  Connect, Disconnect, send queues, login
//   InboundDispatcher.cpp  OnNetClientReceive
//   HttpChannel.cpp        typed HTTP requests and their results
//   Supervisors.cpp        StartSockTCP, StartSockWEB, StartHttpRequest, StartInternetCheck
class DispatchSession : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DispatchSession)

public:
    DispatchSession(DeploymentConfig config, DataPaths paths, QObject *parent = nullptr);
    ~DispatchSession() override;

    [[nodiscard]] const SessionState &state() const { return m_state; }
    // Replaces the intervals (tests shorten them); call before Start().
    void setTiming(const Timing &timing) { m_state.timing = timing; }
    // Without workers the session only keeps its records (tests of the pure logic).
    void setWorkersEnabled(bool enabled) { m_workersEnabled = enabled; }

    // --- Set-up (DispatchSession.cpp)
    // Resets the records, applies the dispatch table, reads the device key, marks the valid
    // channels active and starts the first reachability probe.
    void Initialise();
    // Sets NetworkEnabled from the personal data and remembers the phone and e-mail for logins.
    void SetPersonalData(const QString &name, const QString &phone, const QString &mail);
    void StartThread(); // the pulse that runs DoTimer
    void StopThread();
    // Clears every channel and AppRunning: workers end within one cycle.
    void CloseApp();

    // --- What other services tell the session
    void setLanguage(int language) { m_state.Language = language; }
    // The window came to the front (true) or went to the background (false).
    void setAppActive(bool active);
    // Internet verdicts are acted on only while this is set (the map screen shows).
    void setConnectivityWatched(bool watched) { m_state.ConnectivityWatched = watched; }
    // The map keys' digest and the map code sent with the identification.
    void setMapIdentity(const QString &keysDigest, const QString &defaultMap);
    void setCarsSelected(bool selected) { m_state.CarsSelected = selected; }
    void setOrderStatus(const OrderStatus &status)
    {
        m_state.Order = status;
        quicken();
    }
    // Marks whether dispatch `slot` holds the order under way.
    void setHoldsOrder(int slot, bool holds);
    // Answers a dispatch's request for the device position.
    void SendDevicePosition(int client, double lat, double lon);
    // Fresh car lists soon: every connected dispatch is marked as searching and its keep-alive
    // (which asks for the list) falls due within 5 s.
    void CautaMasini();
    // Makes the next free-car query of every connected dispatch due soon (a pickup point was
    // fixed or its address found).
    void VerificaTaxi();

    // --- Main loop (MainLoop.cpp)
    void DoTimer();
    // Takes the probe's verdict now (the start sequence does not wait for the next pass).
    bool RefreshInternetVerdict();

    // --- Connections and login (ConnectionControl.cpp)
    void Connect(int sxClient);
    void Disconnect(int sxClient);
    void SuspendConnection(bool sxVal);
    void NetClientSend(int sxClient, const QString &text, bool disconnect = false);
    void NetClientProtocol(int sxClient, const QString &text, bool disconnect = false);
    void OnNetClientConnect(int sxClient);
    void OnNetClientDisconnect(int sxClient);
    // Planned end: a log-off message now, the drop 2 s later.
    void EndConnection(int sxClient);
    // The passenger finished the order at `slot`: `text` goes out, and the connection is dropped
    // `dropAfter` ms later (then opened again for browsing); while a message still waits for its
    // answer the connection stays until that window ends.
    void finishOrderAt(int slot, const QString &text, qint64 dropAfter);
    // A message went out to `slot`: its connection stays at least `ms` after the order ends.
    void keepForAnswer(int slot, qint64 ms);
    [[nodiscard]] QString IdentificationMessage() const;
    // The dispatch serving the order under way, 0 when none.
    [[nodiscard]] int ExistaComandaActiva() const { return m_state.ExistaComandaActiva(); }

    // --- Inbound messages (InboundDispatcher.cpp)
    void OnNetClientReceive(int sxClient, const QString &sxData);
    void OnNetClientSocketWEBReceive(int sxClient, const QString &sxData);

    // --- HTTP requests (HttpChannel.cpp): queued on the channel of dispatch `client`; the
    // answer comes back as httpResult with the same kind and context.
    bool Request(int client, HttpKind kind, const QString &url, const QString &context = QString());

    // --- Workers (Supervisors.cpp)
    void StartSockTCP(const QString &sxDomain, int sxPort, const QString &sxIDGuid, int sxID);
    void StartSockWEB(const QString &sxDomain, int sxPort, const QString &sxIDGuid, int sxID);
    void StartHttpRequest(int sxID, const QString &sxIDGuid);
    void StartInternetCheck(const QString &sxDomain, int sxPort, const QString &sxIDGuid);
    // Hand-off steps: act only while the identity still matches the slot's record.
    void SocketTCPConnect(int sxID, const QString &sxGuide);
    void SocketTCPDisconnect(int sxID, const QString &sxGuide);
    void SocketTCPMessage(int sxID, const QString &sxGuide, const QString &sxMsg);
    void SocketWEBConnect(int sxID, const QString &sxGuide);
    void SocketWEBDisconnect(int sxID, const QString &sxGuide);
    void SocketWEBMessage(int sxID, const QString &sxGuide, const QString &sxMsg);
    void SocketWEBBinary(int sxID, const QString &sxGuide, const QByteArray &binary);
    void HttpRequestMessage(int sxID, const QString &sxGuide, const QString &sxMsg);

    [[nodiscard]] static QString NewGuid(); // Md5Hex(TimeStampId + tick)

Q_SIGNALS:
    // A connection of a slot went up or down (after the record was updated).
    void connectionChanged(int client, bool connected);
    // A slot completed its login.
    void loggedIn(int client);

    // The order under way, for a dispatch that holds it (the others are told to withdraw).
    // `piece` is the whole received message.
    void orderRecovery(int client, const QString &piece);
    void carAnnounced(int client, const QString &piece); // only while no car is assigned
    void carStateReceived(int client, const QString &state);
    void driverMessage(int client, const QString &piece);
    void dispatchMessage(int client, const QString &piece);
    void carPositionReceived(int client, const QString &piece);
    void orderStateReceived(int client, const QString &piece);

    // A free-car list of dispatch `client`, while car lists are wanted.
    void carListReceived(int client, const QString &list);
    // Connections were suspended in the background: the fleet is out of date.
    void connectionsSuspended();
    // Map control from a dispatch: new provider keys, a default map code.
    void mapKeysReceived(int client, const QString &key1, const QString &key2, const QString &key3);
    void defaultMapReceived(int client, const QString &code);
    // A dispatch asks where the device is; answer with SendDevicePosition.
    void devicePositionRequested(int client);

    // Each connectivity pass while watched: the probe's verdict.
    void internetVerdict(bool online);
    // The verdict turned from offline to online (every dispatch is wanted again).
    void internetRestored();

    // An HTTP answer (an empty body when the request failed).
    void httpResult(const HttpResult &result);

    // The end of each main-loop pass, for the periodic duties of other services.
    void pulse(qint64 now);
    // Every 30 s: time to look at the scheduled order.
    void scheduleCheckDue();

private:
    friend class Supervisor;
    friend class MessageChannelSupervisor;
    friend class TcpSupervisor;
    friend class WebSupervisor;
    friend class HttpSupervisor;
    friend class ProbeSupervisor;
    // Tests reach the records the way a worker would.
    friend struct SessionTestProbe;

    [[nodiscard]] SessionState &records() { return m_state; }
    void handleHardwareKey(int client, const QString &piece);
    void handleChallenge(int client, const QString &piece);
    void handleLoginAccepted(int client, const QString &piece);
    void withdraw(int client);
    // One inbound message of dispatch `client`, already classified.
    void handleInbound(int client, InboundKind kind, const QString &piece);
    void deliverHttpResults(int client, const QString &results);
    // Delivers what the message channels received, at once rather than at the next pass.
    void deliverReceived();
    void deliverSoon();
    // Lets the slot's supervisor move queued text now rather than at its next cycle.
    void wakeChannel(int client);
    // Runs a cycle of every supervisor soon (each main-loop pass does, as a safety net).
    void wakeSupervisors();
    // The pulse's interval: short while an order or an ordering step runs, longer while idle.
    [[nodiscard]] int pulseInterval() const;
    // Brings the pulse back to its short interval at once when it idles.
    void quicken();
    void saveRecord(const QString &fileName, const QString &record) const;
    [[nodiscard]] QString readRecord(const QString &fileName) const;

    SessionState m_state;
    QTimer *m_pulse = nullptr;
    bool m_workersEnabled = true;
    bool m_deliveryPending = false;
    std::array<QPointer<Supervisor>, app::MaxDispatches + 1> m_tcpSupervisors;
};

} // namespace taxi
