#pragma once

#include <QListView>
#include <QListWidget>
#include <QModelIndex>
#include <QShowEvent>

namespace taxi::layout {

// An item view whose entries count as on screen only while the view itself shows. A screen
// reader asks every entry whether it is on screen, and an entry answers from where it would
// stand in its view: without this, the entries of a screen left behind (the schedule's hours,
// the saved addresses) would still be read out over the map.
template <typename View> class ShownEntriesView : public View
{
public:
    using View::View;

    [[nodiscard]] QRect visualRect(const QModelIndex &index) const override
    {
        return this->isVisible() ? View::visualRect(index) : QRect();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        View::showEvent(event);
        // Scrolling to an entry does nothing while the view is hidden: done when it shows.
        if (this->currentIndex().isValid())
            this->scrollTo(this->currentIndex());
    }
};

using ListView = ShownEntriesView<QListView>;
using ListWidget = ShownEntriesView<QListWidget>;

} // namespace taxi::layout
