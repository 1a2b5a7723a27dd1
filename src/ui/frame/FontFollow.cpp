#include "ui/frame/FontFollow.h"

#include <QWidget>

namespace taxi::layout {

void PassFontOn(QWidget *window)
{
    if (!window)
        return;
    // findChildren lists a parent before its children.
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->styleSheet().isEmpty() && !w->isWindow())
            w->setStyleSheet(w->styleSheet());
    }
}

} // namespace taxi::layout
