#pragma once

#include <QStackedWidget>

namespace taxi {

// TabControl1: the ten screens, one shown at a time. A change of screen slides the new one
// in from the side it lies on (higher tabs from the right, lower ones from the left).
class SlidingTabs : public QStackedWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SlidingTabs)

public:
    explicit SlidingTabs(QWidget *parent = nullptr);

    // `durationMs` 0 switches at once.
    void slideTo(int index, int durationMs);
};

} // namespace taxi
