/*
 * Switches the stack's shown page and slides the new page in by animating its pos property.
 */
#include "ui/frame/SlidingTabs.h"

#include "ui/frame/Dialogs.h"

namespace taxi {

SlidingTabs::SlidingTabs(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("TabControl1"));
}

void SlidingTabs::slideTo(int index, int durationMs)
{
    if (index < 0 || index >= count())
        return;
    const int from = currentIndex();
    QWidget *page = widget(index);
    // Choosing the current page again, or passing a zero duration, sets pos to (0, 0) at once
    // instead of sliding.
    if (index == from || durationMs <= 0) {
        setCurrentIndex(index);
        AnimateProperty(page, "pos", QPoint(0, 0), 0); // also ends a slide still running
        return;
    }
    setCurrentIndex(index);
    page->move(index > from ? width() : -width(), 0);
    AnimateProperty(page, "pos", QPoint(0, 0), durationMs);
}

} // namespace taxi
