#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace taxi::dispatch {

// Everything the server can be told on its command line.
struct DispatchOptions {
    quint16 tcpPort = 8811;  // message channel; 0 picks a free port
    quint16 httpPort = 8080; // address look-ups; 0 picks a free port
    QHostAddress bind{QHostAddress::LocalHost};
    QString passPhrase; // the brand's access pass phrase; only its MD5 is used
    QString shortName;  // brand tag shown in logs and messages
    int cars = 20;      // generated fleet size (when no fleet file is given)
    QString fleetFile;  // lines "callsign,lat,lon,state"
    double centerLatitude = 45.64265;
    double centerLongitude = 25.58868;
    bool assignKeys = false;
    QStringList mapKeys;        // empty, or exactly three keys pushed after login
    QString defaultMap;         // pushed after login when not empty
    double speed = 1.0;         // every delay is divided by it
    bool onCityStreets = false; // cars drive on the streets of the demo city
    quint32 citySeed = 1;       // which demo city
    double cityLatitude = 45.64265;
    double cityLongitude = 25.58868;
    int idleTimeoutSeconds = 90;
    // Limits against peers that misbehave (see --help).
    double messageRate = 5;       // messages per second a logged-in connection may send on average
    int messageBurst = 60;        // messages it may send at once
    int floodTimeoutSeconds = 10; // over its budget this long without a pause: closed
    int frameTimeoutSeconds = 5;  // input without a complete message this long: closed
    int loginTimeoutSeconds = 10; // not logged in this long after connecting: closed
    double connectRate = 50;      // new connections per second from one address
    int connectBurst = 500;       // new connections at once from one address
    // Threads that serve the connections; 0: one per processor core, at most MaxConnectionThreads.
    int connectionThreads = 0;
    // The log: every message too (--log-level debug), or events and a summary only.
    bool logMessages = false;
    QString logFile;                          // empty: standard error
    qint64 logFileBytes = 64LL * 1024 * 1024; // a log file is rotated beyond this size
    int logFilesKept = 4;                     // rotated files kept besides the current one
    int summarySeconds = 60;                  // between two summary lines

    static constexpr int MaxConnectionThreads = 4;
    // The number of connection threads to start.
    [[nodiscard]] int threads() const;

    // MD5 hex of the pass phrase, as the clients hold it.
    [[nodiscard]] QString credential() const;
    // Delay `ms` scaled by the speed, at least 1 ms.
    [[nodiscard]] int scaled(int ms) const;
};

struct ParsedOptions {
    std::optional<DispatchOptions> options; // empty when the program must stop
    int exitCode = 0;                       // when stopping: 0 after --help/--version, 2 on errors
    QString output;                         // help text, version, or the error to print
};

// Parses the arguments (program name first). Never exits the process.
[[nodiscard]] ParsedOptions ParseDispatchOptions(const QStringList &arguments);

} // namespace taxi::dispatch
