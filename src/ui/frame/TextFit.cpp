/*
 * Computes the height of each list entry from the size of its wrapped text, and supplies those
 * heights to a view through a delegate that measures at the view's own font and viewport width.
 */
#include "ui/frame/TextFit.h"

#include <QAbstractItemView>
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
    // For example, a window 700 high gives a minimum of 70, so text that needs 45 px yields 85.
    // Blank text gets only the minimum.
    return std::max(line, needed + 40);
}

EntryHeightDelegate::EntryHeightDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

QSize EntryHeightDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(Qt::FontRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    const QWidget *viewport = m_view->viewport();
    // The wrap width is the viewport's width less 10, never below 50.
    const int textWidth = std::max(50, viewport->width() - 10);
    const int windowHeight = m_view->window()->height();
    return {0, ListEntryHeight(index.data(Qt::DisplayRole).toString(), m_view->font(), textWidth, windowHeight)};
}

} // namespace taxi::layout
