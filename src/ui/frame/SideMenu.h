#pragma once

#include "ui/frame/Navigation.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace taxi {

// The side menu MeniuPrincipal: four section headers (HLabel1..4) and twelve items
// (MLabel1..12), each item carrying its number as the "tag" property. Captions come from the
// window's caption table; visibility is recomputed each time the menu is opened.
class SideMenu : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SideMenu)

public:
    explicit SideMenu(QWidget *parent = nullptr);

    void updateVisibility(const nav::MenuContext &context);
    [[nodiscard]] QAbstractButton *item(int tag) const;
    // Fully open: placed at x = 0 and shown.
    [[nodiscard]] bool isOpen() const { return isVisible() && x() == 0; }

Q_SIGNALS:
    void itemClicked(int tag);

private:
    QList<QAbstractButton *> m_items; // index tag - 1
};

} // namespace taxi
