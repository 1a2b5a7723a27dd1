#include "mapview/MapHitTest.h"

namespace taxi::map {

int HitTest(std::span<const HitBox> boxes, QPoint p)
{
    const HitBox *best = nullptr;
    for (const HitBox &b : boxes) {
        // >= so that a later box of equal z wins.
        if (b.rect.contains(p) && (!best || b.z >= best->z))
            best = &b;
    }
    return best ? best->id : -1;
}

QRect AnchoredBox(QPoint screenPos, QPoint anchor, QSize size)
{
    return {screenPos - anchor, size};
}

} // namespace taxi::map
