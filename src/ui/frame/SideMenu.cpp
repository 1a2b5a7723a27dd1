/*
 * Builds the side menu once: a white panel holding a scroll area whose content stacks four section
 * headers and twelve item buttons in tag order, and each click emits itemClicked with that item's
 * tag. m_items keeps the buttons so that updateVisibility can show or hide each one by
 * MenuItemVisible, and item() can return one by its tag.
 */
#include "ui/frame/SideMenu.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taxi {

SideMenu::SideMenu(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MeniuPrincipal"));
    setAttribute(Qt::WA_StyledBackground);
    // The buttons are flat and left-aligned; a focused item gets a yellow fill and a black bar on
    // its left, so the keyboard position stays visible.
    setStyleSheet(
        QStringLiteral("#MeniuPrincipal{background:#FFFFFF;border-right:1px solid #B0B0B0;}"
                       "QLabel[role=\"header\"]{background:#E8E8E8;color:#404040;font-weight:bold;padding:6px 10px;}"
                       "QPushButton{text-align:left;padding:9px 16px;border:none;background:transparent;color:#202020;}"
                       "QPushButton:hover{background:#F0F0F0;}"
                       "QPushButton:focus{background:#FFE082;border-left:4px solid #000000;}"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MeniuScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from item to item
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("MeniuContent"));
    content->setStyleSheet(QStringLiteral("#MeniuContent{background:#FFFFFF;}"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Section n starts before the item whose tag is listed here.
    const int firstOfSection[] = {1, 4, 8, 10};
    int section = 0;
    for (int tag = 1; tag <= nav::MenuItemCount; ++tag) {
        // With firstOfSection {1, 4, 8, 10}, header 1 comes before item 1, header 2 before item 4,
        // header 3 before item 8 and header 4 before item 10. The check section < 4 stops the loop
        // from reading past the array.
        if (section < 4 && tag == firstOfSection[section]) {
            ++section;
            auto *header = new QLabel(content);
            header->setObjectName(QStringLiteral("HLabel") + QString::number(section));
            header->setProperty("role", QStringLiteral("header"));
            layout->addWidget(header);
        }
        auto *button = new QPushButton(content);
        button->setObjectName(QStringLiteral("MLabel") + QString::number(tag));
        button->setProperty("tag", tag);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, tag] { Q_EMIT itemClicked(tag); });
        layout->addWidget(button);
        m_items.append(button);
    }
    // The stretch keeps the items packed at the top when the menu is taller than its content.
    layout->addStretch(1);
    scroll->setWidget(content);
}

void SideMenu::updateVisibility(const nav::MenuContext &context)
{
    for (int tag = 1; tag <= nav::MenuItemCount; ++tag)
        m_items.at(tag - 1)->setVisible(nav::MenuItemVisible(tag, context));
}

QAbstractButton *SideMenu::item(int tag) const
{
    // A tag out of range gives nullptr instead of failing inside at().
    return tag >= 1 && tag <= m_items.size() ? m_items.at(tag - 1) : nullptr;
}

} // namespace taxi
