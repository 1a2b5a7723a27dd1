/*
 * Builds the message tab's widgets and hands them to its controller through accessors, holding no
 * message logic of its own. A send block (the text field, two exclusive recipient choices and the
 * send button) sits above a search box and the inbox list, which is backed by a QStandardItemModel
 * owned by the screen. Enter in the text field clicks the send button, and an event filter on the
 * list turns the Delete key into deleteKeyPressed. retranslate sets every caption and copies each
 * one into the accessible name.
 */
#include "ui/screens/messages/MessagesScreen.h"
#include "ui/frame/ShownEntries.h"

#include "ui/frame/ListSearch.h"
#include "ui/frame/TextFit.h"

#include "core/Texts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace taxi {

MessagesScreen::MessagesScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabMessages"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 0);
    m_sendBlock = new QWidget(this);
    m_sendBlock->setObjectName(QStringLiteral("LayoutButoaneMesaj"));
    auto *block = new QVBoxLayout(m_sendBlock);
    block->setContentsMargins(0, 0, 0, 0);
    m_text = new QLineEdit(m_sendBlock);
    m_text->setObjectName(QStringLiteral("EdMesaj"));
    // Typing stops at 500 characters.
    m_text->setMaxLength(500);
    block->addWidget(m_text);
    auto *row = new QHBoxLayout;
    m_toDispatch = new QRadioButton(m_sendBlock);
    m_toDispatch->setObjectName(QStringLiteral("COptMes1"));
    m_toDriver = new QRadioButton(m_sendBlock);
    m_toDriver->setObjectName(QStringLiteral("COptMes2"));
    // The button group, owned by the screen, makes the two recipients exclusive; dispatch is the
    // first choice.
    auto *group = new QButtonGroup(this);
    group->addButton(m_toDispatch);
    group->addButton(m_toDriver);
    m_toDispatch->setChecked(true);
    m_send = new QPushButton(m_sendBlock);
    m_send->setObjectName(QStringLiteral("RButonMesaj"));
    m_send->setMinimumHeight(36);
    m_send->setStyleSheet(
        QStringLiteral("#RButonMesaj{background:#FFC400;border:1px solid #555;border-radius:8px;font-weight:bold;}"));
    row->addWidget(m_toDispatch);
    row->addWidget(m_toDriver);
    row->addWidget(m_send);
    block->addLayout(row);
    layout->addWidget(m_sendBlock);
    // Enter goes through the button's click, so it emits the same clicked signal the controller
    // listens to.
    connect(m_text, &QLineEdit::returnPressed, m_send, &QPushButton::click);

    m_list = new layout::ListView(this);
    m_list->setObjectName(QStringLiteral("ListViewMesaje"));
    m_model = new QStandardItemModel(this);
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(true);
    // Entries as tall as their text at the list's font (the passenger's font) needs.
    m_list->setItemDelegate(new layout::EntryHeightDelegate(m_list));
    // The screen watches the list's events so it can catch Delete in eventFilter.
    m_list->installEventFilter(this);
    // The search box is tied to the list and its tag role, and it is laid out above the list.
    m_search = layout::NewListSearch(m_list, TagRole, QStringLiteral("SearchMesaje"), this);
    layout->addWidget(m_search);
    // Stretch factor 1 gives the list all the spare height.
    layout->addWidget(m_list, 1);
    setTabOrder(m_search, m_list);
    // Captions start in language 1 until the controller calls retranslate with the passenger's
    // language.
    retranslate(1);
}

void MessagesScreen::setSendingVisible(bool visible)
{
    m_sendBlock->setVisible(visible);
}

void MessagesScreen::retranslate(int language)
{
    m_text->setPlaceholderText(GetTranslate(language, texts::WriteMessageHere));
    m_text->setAccessibleName(m_text->placeholderText());
    m_toDispatch->setText(GetTranslate(language, texts::ToDispatch));
    m_toDispatch->setAccessibleName(m_toDispatch->text());
    m_toDriver->setText(GetTranslate(language, texts::ToDriver));
    m_toDriver->setAccessibleName(m_toDriver->text());
    m_send->setText(GetTranslate(language, texts::SendMessage));
    m_send->setAccessibleName(m_send->text());
    m_list->setAccessibleName(GetTranslate(language, texts::MessagesHeader));
    layout::RetranslateListSearch(m_search, language);
}

bool MessagesScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only Delete pressed on the list itself is taken, and returning true consumes it so the view
    // never handles it; every other event goes on to QWidget.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        Q_EMIT deleteKeyPressed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace taxi
