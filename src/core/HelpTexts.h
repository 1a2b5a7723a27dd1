#pragma once

#include <QString>

// The three long texts of the window, in Romanian (language 0) or English (any other
// value). Lines end with CR LF; paragraphs are separated by an empty line.
namespace taxi {

// Help: the car colours, the button pictures, the top and bottom buttons, the main menu,
// and the application's name and version.
[[nodiscard]] QString AjutorText(int language);

// About: the application title, an empty line and the version.
[[nodiscard]] QString DespreText(int language);

// Privacy policy, shown in the agreement dialog: what the client keeps on the device, what
// it sends to the dispatches and to the map services, and why.
[[nodiscard]] QString PoliticaSecuritateText(int language);

} // namespace taxi
