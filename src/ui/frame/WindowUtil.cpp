/*
 * Window helpers: one restores and raises a window, then raises and activates its top-level
 * window; the other hides the input method's keyboard and reports whether it did.
 */
#include "ui/frame/WindowUtil.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

namespace taxi {

void BringToFrontNow(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized()) {
        // The attribute is on only around showNormal, so the restore alone does not take focus.
        window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        window->showNormal();
        window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    window->raise();
    QWidget *main = window->window();
    main->raise();
    main->activateWindow();
}

bool HideKeyboard()
{
    QInputMethod *input = QGuiApplication::inputMethod();
    if (!input || !input->isVisible())
        return false;
    input->hide();
    return true;
}

} // namespace taxi
