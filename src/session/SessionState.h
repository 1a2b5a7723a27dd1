#pragma once

#include "core/AppConstants.h"
#include "core/DataPaths.h"
#include "core/DeploymentConfig.h"
#include "core/Geo.h"
#include "protocol/Framing.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace taxi {

// Message channel of one dispatch slot. Owned by the user-interface thread; workers reach it
// only through the hand-off steps.
struct TTCPCon {
    bool Started = false;         // a worker runs for this slot and has confirmed its identity
    bool Valid = false;           // the slot has a host and a port
    QString Guid;                 // identity of the current worker
    int Client = 0;               // the slot's own index
    bool Activ = false;           // the channel may run
    bool Connected = false;       // socket reported "CONNECT" and not yet "DISCONNECT"
    bool sxComandaActiva = false; // the order under way was sent to this dispatch
    qint64 LastEvent = 0;
    QString BufferIn;          // received text not yet handled
    QString BufferOut;         // data messages, released after authentication
    QString BufferOutProtocol; // protocol messages, released at once
    bool DataIn = false;
    int DataType = 0;
    bool sxSocketConnected = false; // the connection is wanted
    bool sxDeconectareVerificaCmd = true;
    bool sxProtocol = false; // authenticated on the current connection
    bool sxDisconnect = false;
    bool sxComandaRecuperata = false;
    bool sxVerificaCmd = true;
    qint64 sxLastCheck = 0;
    qint64 sxLastACK = 0;
    qint64 sxTryAck = 0;
    qint64 sxDelayDisconnect = 0;
    // The planned drop ends one ride, not the passenger's use of the dispatch: it connects again.
    bool ReconnectAfterDrop = false;
    QString sxCodAutentificare;
    QString sxCarsData;
    bool sxCautaMasini = false;
    QString sxMasiniSelectate;
    // Incomplete message after the last end mark of the received text; completed by the next
    // delivery, cleared when the connection drops.
    MessageSplitter Framing;
    // Complete messages not yet handled: a pass handles at most MaxInboundPerPass of them and
    // leaves the rest for the next one, so a flood from one dispatch never holds the window.
    QStringList PendingPieces;
    static constexpr int MaxInboundPerPass = 256;
    static constexpr qint64 InboundPassBudgetMs = 8;
    // Beyond this many waiting messages the oldest are dropped (a dispatch flooding the client).
    static constexpr int MaxPendingPieces = 65536;
};

struct TWEBCon : TTCPCon {
    QByteArray BinaryIn;
    QByteArray BinaryOut;
};

struct THTTPCon {
    bool Valid = false;
    bool Started = false;
    QString Guid;
    bool Activ = false;
    int Client = 0;
    qint64 LastEvent = 0;
    QString BufferIn;  // results not yet handled
    QString BufferOut; // queued request descriptors
    bool DataIn = false;
    qint64 sxLastCheck = 0;
};

struct TInternet {
    bool Started = false;
    QString Domain;
    int Port = 0;
    QString Guid;
    bool Activ = false;
    qint64 LastEvent = 0;
    qint64 LastInternet = 0;
    quint32 DelayInternet = 0;
    bool IPV6 = false;
    qint64 sxLastCheck = 0;
    bool ExistInternet = false;
};

// What the session needs to know of the order: the application mode (1 browsing, 2 order being
// prepared, 3 order under way), the order state code and the assigned car. The order machine
// owns these and hands them over whenever they change.
struct OrderStatus {
    int appMode = 1;
    QString state;
    QString carId;
};

// Intervals of the main loop and the workers; tests shorten them.
struct Timing {
    qint64 pulse = 200;                // one main-loop pass
    qint64 workerRestart = 5000;       // start a missing worker
    qint64 connectivity = 5000;        // background suspension and reachability verdict
    qint64 background = 300000;        // suspend connections after this long in the background
    qint64 plannedDrop = 2000;         // drop after the last message left
    qint64 scheduleCheck = 30000;      // scheduled orders
    qint64 firstScheduleDelay = 20000; // the first check comes scheduleCheck - this after start
    qint64 keepAlive = 30000;          // one ACK per connected dispatch
    int maxUnansweredKeepAlives = 5;
    qint64 resumeKeepAliveBack = 15000; // sxLastACK set this far back on resume
    qint64 supervisorCycle = 100;       // TCP and WebSocket supervisors
    qint64 httpSupervisorCycle = 200;
    qint64 supervisorStopDelay = 500; // after stopping its thread
    // Worker-side intervals (passed to the thread objects).
    int socketCycle = 100;
    int reconnectInterval = 3000;
    int connectTimeout = 3000;
    int readTimeout = 1000;
    int probeCheckInterval = 5000;
    int probeCheckConnect = 1000;
    int httpCycle = 200;
    int httpConnectTimeout = 3000;
    int httpResponseTimeout = 3000;
};

// The session's working state: the dispatch table, the connection records and what the login
// and the keep-alives need. Owned by the session on the user-interface thread; everyone else
// reads it through DispatchSession's getters.
struct SessionState {
    DeploymentConfig config; // dispatch table and services
    DataPaths paths;
    Timing timing;

    int DispatchCount = 0;
    std::array<TTCPCon, app::MaxDispatches + 1> TcpCon; // slot i at index i; index 0 unused
    std::array<TWEBCon, app::MaxDispatches + 1> WebCon;
    std::array<THTTPCon, app::MaxDispatches + 1> HttpCon;
    TInternet InternetState;

    bool AppRunning = false;         // cleared when the application closes: supervisors stop
    bool NetworkEnabled = false;     // valid personal data: nothing is sent or connected without
    bool AppActive = true;           // the window is in front
    qint64 BackgroundSince = -1;     // tick of leaving the window; 0: back in front, -1: handled
    bool InternetOk = false;         // the last verdict the session acted on
    bool ConnectivityWatched = true; // verdicts are acted on (the map screen shows)
    int Language = 1;                // 0 Romanian, 1 English (sent at login)
    QString HardwareKey;
    QString PhoneNumber;
    QString PersonalMail; // e-mail entry of the personal data (login flag)
    int ActiveDispatch = 1;
    QString MapKeysDigest; // identification: the map keys the client holds
    QString DefaultMap = QStringLiteral("10");
    bool CarsSelected = false; // the passenger picked cars: no car lists
    OrderStatus Order;
    qint64 LastConnectivityCheck = 0;
    qint64 LastScheduleCheck = 0;

    [[nodiscard]] const DispatchConfig &dispatch(int slot) const { return config.dispatch(slot); }
    [[nodiscard]] static bool isSlot(int slot) { return slot >= 1 && slot <= app::MaxDispatches; }
    // The dispatch serving the order under way: the lowest slot holding it, 0 when none.
    [[nodiscard]] int ExistaComandaActiva() const;
    // Car lists are asked for and handed on: no cars picked and no order under way.
    [[nodiscard]] bool CarListsWanted() const { return !CarsSelected && Order.appMode != 3; }
};

} // namespace taxi
