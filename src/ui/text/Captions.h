#pragma once

#include "core/Translate.h"

#include <QList>
#include <QString>

class QObject;

namespace taxi {

// Where a caption goes on its control.
enum class CaptionTarget {
    // The visible text: a label's or button's text, a line edit's placeholder, a group
    // box's title, an action's text, a top-level widget's window title.
    Text,
    // The dynamic property "deleteButtonText" of a list view: the caption of the delete
    // button that the list shows for an entry.
    DeleteButton,
};

// One fixed control of the window, named by its object name, with its caption.
struct CaptionEntry {
    const char16_t *objectName;
    TextPair text;
    CaptionTarget target = CaptionTarget::Text;
};

// Every fixed caption of the window, in menu, order button, settings, personal data,
// address, order, message and schedule order.
[[nodiscard]] const QList<CaptionEntry> &CaptionTable();

// The caption of the control `objectName` in `language`; empty for an unknown control.
[[nodiscard]] QString CaptionFor(const QString &objectName, int language);

// Captions every control under `root` (and `root` itself) that the table names, in
// language 0 or 1; any other language leaves every caption unchanged. Controls are found
// by object name, so a window built in any order is re-captioned at once. Returns the
// number of controls captioned.
int Traducere(QObject *root, int language);

// The name of the dynamic property that carries a list's delete-button caption.
inline constexpr char DeleteButtonTextProperty[] = "deleteButtonText";

} // namespace taxi
