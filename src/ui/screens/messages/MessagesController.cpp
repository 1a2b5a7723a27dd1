/*
 * Drives the message screen from the messenger service. It wires the screen's send button, its
 * Delete key and its "to driver" choice to the messenger, and it rebuilds the inbox list whenever
 * the messenger reports a change while the screen is visible. ShowScreenSendMessage readies the
 * screen as it opens and ends by filling the list. CitesteMesaje is the one place the list model
 * is rebuilt, and sending, deleting and the inbox signal all end in it. Each row carries its entry
 * number in TagRole, and the header carries -1, which onDeleteKey relies on to tell real entries
 * apart.
 */
#include "ui/screens/messages/MessagesController.h"

#include "app/ClientServices.h"
#include "core/Texts.h"
#include "ui/frame/Dialogs.h"
#include "ui/screens/messages/MessagesScreen.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>

#include <algorithm>

namespace taxi {

MessagesController::MessagesController(ClientServices &services, MessagesScreen &screen, QWidget *dialogParent,
                                       QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_dialogParent(dialogParent)
{
    connect(m_screen.sendButton(), &QPushButton::clicked, this, &MessagesController::RButonMesajClick);
    connect(&m_screen, &MessagesScreen::deleteKeyPressed, this, &MessagesController::onDeleteKey);
    connect(m_screen.toDriver(), &QRadioButton::clicked, this, [this] {
        // Choosing the driver is undone at once when the dispatch holds no order: the choice falls
        // back to dispatch, and the driver option stays disabled until ShowScreenSendMessage
        // evaluates it again.
        if (!m_services.messenger().dispatchHoldsOrder()) {
            m_screen.toDispatch()->setChecked(true);
            m_screen.toDriver()->setEnabled(false);
            ShowMessage(m_dialogParent, GetTranslate(language(), texts::NoActiveOrder));
        }
    });
    // A hidden screen is not rebuilt; ShowScreenSendMessage rebuilds the list when the screen
    // opens.
    connect(&m_services.messenger(), &orders::Messenger::inboxChanged, this, [this] {
        if (m_screen.isVisible())
            CitesteMesaje();
    });
}

int MessagesController::language() const
{
    return m_services.language();
}

QList<int> MessagesController::tags() const
{
    QList<int> list;
    for (int r = 0; r < m_screen.model()->rowCount(); ++r) {
        // Rows the search hides are skipped, so the result follows what is on screen; a visible
        // header adds -1.
        if (!m_screen.list()->isRowHidden(r))
            list << m_screen.model()->item(r)->data(MessagesScreen::TagRole).toInt();
    }
    return list;
}

void MessagesController::ShowScreenSendMessage()
{
    const orders::Messenger &messenger = m_services.messenger();
    const bool holds = messenger.dispatchHoldsOrder();
    m_screen.retranslate(language());
    // The driver can be written to only when the dispatch holds an order and a car id is known;
    // the radio choice then defaults to the driver, and otherwise to dispatch.
    m_screen.toDriver()->setEnabled(holds && !m_services.orders().carId().isEmpty());
    if (m_screen.toDriver()->isEnabled())
        m_screen.toDriver()->setChecked(true);
    else
        m_screen.toDispatch()->setChecked(true);
    m_screen.text()->clear();
    m_screen.setSendingVisible(holds);
    CitesteMesaje();
    if (holds)
        m_screen.text()->setFocus();
}

void MessagesController::CitesteMesaje()
{
    QStandardItemModel *model = m_screen.model();
    m_screen.search()->clear();
    model->clear();
    const QList<orders::ListEntry> entries = m_services.messenger().inbox().entries(language());
    // With no entries the list stays completely empty, with no header either.
    if (entries.isEmpty())
        return;
    auto *header = new QStandardItem(GetTranslate(language(), texts::MessagesHeader));
    QFont bold = m_screen.list()->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setTextAlignment(Qt::AlignCenter);
    // The tag -1 keeps the header out of deletion, since onDeleteKey refuses tags of 0 or below.
    header->setData(-1, MessagesScreen::TagRole);
    header->setSelectable(false);
    model->appendRow(header);
    for (const orders::ListEntry &e : entries) {
        // CRLF pairs become plain newlines, so "a\r\nb" shows as the two lines "a" and "b"; the
        // same text is set as the accessible text.
        auto *item = new QStandardItem(QString(e.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        item->setData(e.row, MessagesScreen::TagRole);
        item->setAccessibleText(item->text());
        model->appendRow(item);
    }
}

void MessagesController::RButonMesajClick()
{
    const QString text = m_screen.text()->text().trimmed();
    // The messenger judges the trimmed text; the second argument tells it whether the driver is
    // the recipient.
    const auto result = m_services.messenger().send(text, m_screen.toDriver()->isChecked());
    if (result == orders::Messenger::SendResult::Empty) {
        ShowMessage(m_dialogParent, GetTranslate(language(), texts::NoMessage));
        return;
    }
    // Both sent outcomes clear the field and reload the list; SentNotStored then also shows a
    // warning.
    if (result == orders::Messenger::SendResult::Sent || result == orders::Messenger::SendResult::SentNotStored) {
        m_screen.text()->clear();
        m_screen.text()->clearFocus();
        CitesteMesaje();
    }
    if (result == orders::Messenger::SendResult::SentNotStored)
        ShowMessage(m_dialogParent, GetTranslate(language(), texts::MessageNotStored));
}

void MessagesController::StergeToateMesajele()
{
    // The view is emptied directly instead of being rebuilt from the inbox.
    m_services.messenger().clear();
    m_screen.search()->clear();
    m_screen.model()->clear();
}

void MessagesController::onDeleteKey()
{
    const QModelIndex index = m_screen.list()->currentIndex();
    // An invalid index gives an empty value that reads as 0, and the header reads as -1; both fail
    // the test below, as does a failed remove, and the list is then left as it is.
    const int deleted = index.data(MessagesScreen::TagRole).toInt();
    if (!index.isValid() || deleted <= 0 || !m_services.messenger().remove(deleted))
        return;
    CitesteMesaje(); // the rows after it moved up: the list takes their new numbers
}

} // namespace taxi
