#pragma once

#include <QFont>
#include <QString>

namespace taxi::layout {

// Height of a list entry: the height its text needs at `font` in a row `width` wide (word wrap)
// plus 40, never less than a tenth of the window's height; so that no line of it is cut off at
// a larger font.
[[nodiscard]] int ListEntryHeight(const QString &text, const QFont &font, int width, int windowHeight);

} // namespace taxi::layout
