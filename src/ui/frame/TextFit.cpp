#include "ui/frame/TextFit.h"

#include <QFontMetrics>

#include <algorithm>

namespace taxi::layout {

int ListEntryHeight(const QString &text, const QFont &font, int width, int windowHeight)
{
    const int line = windowHeight / 10;
    const int needed =
        text.trimmed().isEmpty()
            ? line
            : QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text).height();
    return std::max(line, needed + 40);
}

} // namespace taxi::layout
