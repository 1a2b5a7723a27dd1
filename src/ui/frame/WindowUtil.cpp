#include "ui/frame/WindowUtil.h"

#include <QWidget>

namespace taxi {

void BringToFrontNow(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized()) {
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->showNormal();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    window->raise();
    QWidget *main = window->window();
    main->raise();
    main->activateWindow();
}

} // namespace taxi
