#pragma once

#include <QList>
#include <QSize>

// Sizes of the window's layout, computed from the client size alone.
namespace taxi::layout {

// Layout scale: the shorter side over 320, capped at 1.5, floored at `lowerBound` (0.75 for
// the window, 0.5 for the call screen), then capped at 1.2.
[[nodiscard]] double UiScale(QSize client, double lowerBound = 0.75);

// The side menu: 70 % of the shorter side of the screen container, at most 320 wide.
[[nodiscard]] int MenuWidth(QSize container);

// Rounds to the nearest integer, halves to even (1.5 → 2, 2.5 → 2).
[[nodiscard]] int RoundHalfEven(double value);

// Rows of the call screen: every row (1..10) gets a position whether shown or not.
struct CallRows {
    QList<int> y;    // y of rows 1..10 (index 0 is row 1)
    int height = 50; // height of every row
    int width = 300;
    int x = 0;
};
// `screenHeight` is the height of the screen area below the toolbar, `shown` the number of
// rows with a text (at least 1 is assumed), `clientWidth` the window's client width.
[[nodiscard]] CallRows CallRowLayout(int screenHeight, int shown, int clientWidth);

// Font size scaled to the client height (design height 640), never above `size`.
[[nodiscard]] double ScaledFontSize(double size, int clientHeight);

} // namespace taxi::layout
