#pragma once

#include <QPoint>
#include <QRect>

#include <span>

namespace taxi::map {

// The screen box of something that can be tapped. A box later in the list was drawn later.
struct HitBox {
    int id = -1;
    QRect rect;
    int z = 0;
};

// The id of the topmost box containing p, or -1. Topmost is the highest z; among equal z the
// box drawn last (the latest in the list), as the painter puts it on top.
[[nodiscard]] int HitTest(std::span<const HitBox> boxes, QPoint p);

// Screen box of an icon of `size` whose anchor pixel `anchor` sits on `screenPos`.
[[nodiscard]] QRect AnchoredBox(QPoint screenPos, QPoint anchor, QSize size);

} // namespace taxi::map
