#pragma once

#include <QString>

// The passenger's favourite and blocked cars: single-record files ("MasiniFavorite.dba",
// "MasiniBlocate.dba") holding car keys ("NUVO,17") as "|" key "|" key "|". A car is on one
// list at most: adding it to one takes it off the other.
namespace taxi::fleet {

inline constexpr auto FavoriteCarsFile = "MasiniFavorite.dba";
inline constexpr auto BlockedCarsFile = "MasiniBlocate.dba";

// Whether `key` is on the list stored at `path`; false when the file cannot be read.
[[nodiscard]] bool CarListContains(const QString &path, const QString &key);
// Adds (`add`) or removes `key` on the list at `path`; an added key leaves the list at
// `otherPath`. Returns false when a file could not be written.
bool CarListSet(const QString &path, const QString &otherPath, const QString &key, bool add);

} // namespace taxi::fleet
