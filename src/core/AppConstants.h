#pragma once

#include <QString>

// Fixed facts of this build of the client.
namespace taxi::app {

inline const QString AppTitle = QStringLiteral("Ravocab Taxi");
inline const QString AppVersion = QStringLiteral(TAXI_APP_VERSION);
inline const QString CountryName = QStringLiteral("ROMANIA");
// Home city; also names the city data folder under DATA.
inline const QString CityName = QStringLiteral("VELMORA");
// Device-type code sent to the dispatch: this is the desktop build.
inline const QString DeviceType = QStringLiteral("0");

inline constexpr int MaxDispatches = 10;
inline constexpr int HomeRadius = 1000000; // metres
inline constexpr int MinZoom = 10;
inline constexpr int MaxZoom = 18;
inline constexpr int StartZoom = 16;

} // namespace taxi::app
