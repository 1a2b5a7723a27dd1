#pragma once

#include <QString>

namespace taxi {

// The application's reverse-DNS id, set by the build: the name of its desktop entry (without
// ".desktop"), its AppStream id and its icon's name in the icon theme. Notifications name it
// so that the desktop groups them under the application.
[[nodiscard]] QString ApplicationId();

// The application's icon, built into the program (the same picture the desktop entry shows).
[[nodiscard]] QString ApplicationIconResource();

} // namespace taxi
