#pragma once

class QWidget;

namespace taxi::layout {

// Hands a changed window font (the passenger's font) on to every widget of the window. Qt does
// not pass a font change through a widget that has a style sheet of its own: each of those is
// styled again, parents before children, which makes it and its children take the new font.
void PassFontOn(QWidget *window);

} // namespace taxi::layout
