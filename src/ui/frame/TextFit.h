#pragma once

#include <QFont>
#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace taxi::layout {

// Height of a list entry: the height its text needs at `font` in a row `width` wide (word wrap)
// plus 40, never less than a tenth of the window's height; so that no line of it is cut off at
// a larger font.
[[nodiscard]] int ListEntryHeight(const QString &text, const QFont &font, int width, int windowHeight);

// Sizes a list's entries by `ListEntryHeight` at the list's current font and width, so that the
// entries follow a font change or a resize as soon as the view lays itself out again. Entries
// with a font of their own (headers) keep the usual size.
class EntryHeightDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit EntryHeightDelegate(QAbstractItemView *view);

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QAbstractItemView *m_view;
};

} // namespace taxi::layout
