#pragma once

#include <QStringList>

namespace taxi::city::names {

// Names the generator draws from. All are invented for the demo city or common Romanian
// street names; none of them points at a real place.
[[nodiscard]] const QStringList &StreetBases();    // "Morii", "Mihai Viteazu", ...
[[nodiscard]] const QStringList &BoulevardBases(); // "Eroilor", "Unirii", ...
[[nodiscard]] const QStringList &Districts();      // neighbourhoods, the centre first
[[nodiscard]] const QStringList &Parks();
[[nodiscard]] const QStringList &Banks();
[[nodiscard]] const QStringList &Hospitals();
[[nodiscard]] const QStringList &Restaurants();
[[nodiscard]] const QStringList &PublicBuildings();

} // namespace taxi::city::names
