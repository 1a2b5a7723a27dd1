#pragma once

class QWidget;

namespace taxi {

// Restores a minimised window without giving it focus, lifts it above the other windows and
// then activates the application's main window.
void BringToFrontNow(QWidget *window);

// Hides the virtual keyboard when it is shown; true when it was hidden now.
bool HideKeyboard();

} // namespace taxi
