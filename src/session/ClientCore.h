#pragma once

#include "session/ClientHooks.h"
#include "session/ClientState.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QTimer;

namespace taxi {

class Supervisor;

// The connection core of the client: the dispatch table and connection records, the login
// with every dispatch, the inbound dispatcher, the workers' supervisors and the main loop.
// Lives on the user-interface thread; needs no widget. The window owns one and plugs the
// other subsystems in through ClientHooks.
//
// Its operations are grouped by subsystem:
//   app/ClientCore.cpp           state set-up, pulse, closing
//   app/MainLoop.cpp             DoTimer, CheckConnection
//   protocol/ConnectionControl.cpp  Connect, Disconnect, send queues, login
//   protocol/InboundDispatcher.cpp  OnNetClientReceive
//   net/Supervisors.cpp          StartSockTCP, StartSockWEB, StartHttpRequest, StartInternetCheck
class ClientCore : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClientCore)

public:
    ClientCore(DeploymentConfig config, DataPaths paths, ClientHooks *hooks = nullptr, QObject *parent = nullptr);
    ~ClientCore() override;

    [[nodiscard]] ClientState &state() { return m_state; }
    [[nodiscard]] const ClientState &state() const { return m_state; }
    void setHooks(ClientHooks *hooks);
    // Replaces the intervals (tests shorten them); call before Start().
    void setTiming(const Timing &timing) { m_state.timing = timing; }
    // Without workers the core only keeps its records (tests of the pure logic).
    void setWorkersEnabled(bool enabled) { m_workersEnabled = enabled; }

    // --- State and start-up (ClientCore.cpp)
    // Resets the records, applies the dispatch table, reads the device key and the map settings,
    // marks the valid channels active and starts the first reachability probe.
    void Initialise();
    // Where the map opens: the stored position and zoom, then the home city unless the device
    // is known to be near home; the last address file then holds the home city.
    void ReadStartPosition();
    // Sets NetworkEnabled from the personal data and remembers the phone and e-mail for logins.
    void SetPersonalData(const QString &name, const QString &phone, const QString &mail);
    void StartThread(); // the pulse that runs DoTimer
    void StopThread();
    // Clears every channel and AppRunning: workers end within one cycle.
    void CloseApp();

    // --- Main loop (MainLoop.cpp)
    void DoTimer();
    bool CheckConnection();

    // --- Connections and login (protocol/ConnectionControl.cpp)
    void Connect(int sxClient);
    void Disconnect(int sxClient);
    void SuspendConnection(bool sxVal);
    void NetClientSend(int sxClient, const QString &text, bool disconnect = false);
    void NetClientProtocol(int sxClient, const QString &text, bool disconnect = false);
    void OnNetClientConnect(int sxClient);
    void OnNetClientDisconnect(int sxClient);
    // Planned end: a log-off message now, the drop 2 s later.
    void EndConnection(int sxClient);
    [[nodiscard]] QString IdentificationMessage() const;

    // --- Inbound messages (protocol/InboundDispatcher.cpp)
    void OnNetClientReceive(int sxClient, const QString &sxData);
    void OnNetClientSocketWEBReceive(int sxClient, const QString &sxData);

    // --- Workers (net/Supervisors.cpp)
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

private:
    void handleMapKeys(int client, const QString &piece);
    void handleMapDefault(int client, const QString &piece);
    void handleHardwareKey(int client, const QString &piece);
    void handleChallenge(int client, const QString &piece);
    void handleLoginAccepted(int client, const QString &piece);
    void withdraw(int client);
    // Delivers what the message channels received, at once rather than at the next pass.
    void deliverReceived();
    void deliverSoon();
    // Lets the slot's supervisor move queued text now rather than at its next cycle.
    void wakeChannel(int client);
    void saveRecord(const QString &fileName, const QString &record) const;
    [[nodiscard]] QString readRecord(const QString &fileName) const;

    ClientState m_state;
    ClientHooks m_noHooks;
    ClientHooks *m_hooks = &m_noHooks;
    QTimer *m_pulse = nullptr;
    bool m_workersEnabled = true;
    bool m_deliveryPending = false;
    std::array<QPointer<Supervisor>, app::MaxDispatches + 1> m_tcpSupervisors;
};

} // namespace taxi
