#pragma once

#include <QString>

class QObject;
class QWidget;

namespace taxi::access {

// The dynamic property that names a picture button's picture (IconSet name). A button
// carrying it is named by the word for its action, so its name follows its picture.
inline constexpr char PictureProperty[] = "image";

// The word for the action of a picture button showing `picture`, in `language`; empty for a
// picture that has no word.
[[nodiscard]] QString PictureActionName(const QString &picture, int language);

// The name of a read-only box, of the map or of a part of the window, by object name ("LInfo",
// "LTips", "Numartaxi", "Harta", "LayoutToolBar", "MeniuPrincipal", the screens); empty for any
// other object.
[[nodiscard]] QString ReadoutName(const QString &objectName, int language);

// Names every control under `root` (and `root` itself) that a passenger can operate or read:
// picture buttons by their picture's word, buttons and check boxes by their caption (or the
// caption label inside them), text fields by their label (QLabel::buddy) or placeholder, the
// read-only boxes by their fixed name. A name given by hand (one that the last pass did not set)
// is kept; names set here follow captions on every pass. Buttons also learn to answer Enter.
// Run on every language switch and screen change. Returns the number of controls named.
int NameControls(QWidget *root, int language);

// A read-only box's current text as its accessible description; a screen reader is told when it
// changes.
void SetLiveText(QWidget *box, const QString &text);

// Draws a ring around whichever control of `window` has the keyboard focus, over every
// style sheet, so the focus is always visible.
void InstallFocusRing(QWidget *window);

// Moves the keyboard focus to the first control in Tab order inside `container` unless the focus
// already lies inside it; returns the focused widget (nullptr when there is none to take it).
QWidget *FocusFirstIn(QWidget *container);

} // namespace taxi::access
