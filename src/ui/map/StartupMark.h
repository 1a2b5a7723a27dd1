#pragma once

#include <QtGlobal>

class QWidget;

namespace taxi {

class ClientServices;

// For measuring start-up: when the environment variable TAXI_MEASURE_STARTUP is set, the client
// writes one line to standard error at each of these moments, the first time only:
//   taxi-client: first map frame: epoch_ns=<wall clock> since_main_ms=<ms>
//   taxi-client: first car list: epoch_ns=<wall clock> since_main_ms=<ms>
//   taxi-client: first map frame with cars: epoch_ns=<wall clock> since_main_ms=<ms>
// (`epoch_ns` lets a script that noted the launch time count from process start). Does nothing
// otherwise. `mainStartedNs` is the wall clock, in ns, when main began.
void WatchStartup(QWidget *window, ClientServices &services, qint64 mainStartedNs);

// The wall clock in nanoseconds since the epoch.
[[nodiscard]] qint64 WallClockNs();

} // namespace taxi
