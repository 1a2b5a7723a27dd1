/*
 * Sends and receives the passenger's text messages for the order under way and keeps them in the
 * inbox. A send needs the slot that ExistaComandaActiva reports (0 means no dispatch holds the
 * order). The message goes to the assigned car as MesajTaxi, or to the dispatch as MesajDispecerat
 * with the stored personal data. Incoming pieces pass through receive, which either raises a
 * notice or stores the message and asks the screens to show it.
 */
#include "orders/Messenger.h"

#include "core/TextHelpers.h"
#include "orders/OrderMachine.h"
#include "orders/OrderRecords.h"
#include "protocol/Messages.h"
#include "session/DispatchSession.h"

namespace taxi::orders {

namespace {
// A received text longer than this is cut: the inbox keeps short notes, not documents.
constexpr qsizetype MaxMessageText = 4096;
} // namespace

Messenger::Messenger(DispatchSession &session, OrderMachine &orders, QString inboxPath, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_orders(orders)
    , m_inbox(std::move(inboxPath))
{
}

QDateTime Messenger::wallNow() const
{
    // A clock set through setWallClock replaces the system time for every timestamp written to the
    // inbox.
    return m_wallClock ? m_wallClock() : QDateTime::currentDateTime();
}

bool Messenger::dispatchHoldsOrder() const
{
    return m_session.ExistaComandaActiva() != 0;
}

bool Messenger::canSend() const
{
    return !m_orders.carId().isEmpty() && dispatchHoldsOrder();
}

Messenger::SendResult Messenger::send(const QString &text, bool toDriver)
{
    if (text.trimmed().isEmpty())
        return SendResult::Empty;
    // The slot of the dispatch holding the order is both the check and the target of the send.
    const int d = m_session.ExistaComandaActiva();
    if (d == 0)
        return SendResult::NoOrder;
    // The answer may come after the ride: the connection stays ten minutes for it.
    m_session.keepForAnswer(d, AnswerWindowMs);
    const QString car = m_orders.carId();
    int row = 0;
    // Kind 1 goes to the driver and needs a known car. Without a car the text goes to the dispatch
    // as kind 2, even when toDriver is set.
    if (toDriver && !car.isEmpty()) {
        row = m_inbox.append(MessageRecord(1, wallNow(), text, car));
        m_session.NetClientSend(d, msg::MesajTaxi(text, car));
    } else {
        row = m_inbox.append(MessageRecord(2, wallNow(), text, QString()));
        m_session.NetClientSend(
            d, msg::MesajDispecerat(text, m_personal.name, m_personal.phone, m_personal.mail, m_personal.other));
    }
    Q_EMIT inboxChanged(row);
    // The message is already on the network here, so a failed store (row 0) changes only the
    // result.
    return row > 0 ? SendResult::Sent : SendResult::SentNotStored;
}

bool Messenger::remove(int row)
{
    const bool ok = m_inbox.remove(row);
    if (ok)
        Q_EMIT inboxChanged(0);
    return ok;
}

bool Messenger::clear()
{
    const bool ok = m_inbox.clear();
    Q_EMIT inboxChanged(0);
    return ok;
}

void Messenger::receive(int client, const QString &piece, int kind)
{
    // The prefix is non-empty only with several dispatches. The text is cut before the prefix is
    // added, so a stored text can exceed MaxMessageText.
    const QString text = m_orders.NumeFirmaMesaj(client) + TagField(1, piece).left(MaxMessageText);
    if (TagField(2, piece) == u"2") {
        // A driver notice (kind 3) is shown without the company prefix. Notices are sounded but
        // never stored.
        Q_EMIT infoRequested(kind == 3 ? TagField(1, piece).left(MaxMessageText) : text);
        Q_EMIT soundRequested(Sound::Alert);
        return;
    }
    Q_EMIT soundRequested(Sound::Beep);
    // Driver messages record the current car; dispatch messages leave the car empty.
    const int row = m_inbox.append(MessageRecord(kind, wallNow(), text, kind == 3 ? m_orders.carId() : QString()));
    Q_EMIT inboxChanged(row);
    Q_EMIT messageShown(text);
}

void Messenger::onDriverMessage(int client, const QString &piece)
{
    // Driver messages count only from a slot holding the order; dispatch messages need just a
    // valid slot.
    if (!SessionState::isSlot(client) || !m_session.state().TcpCon[std::size_t(client)].sxComandaActiva)
        return;
    receive(client, piece, 3);
}

void Messenger::onDispatchMessage(int client, const QString &piece)
{
    if (!SessionState::isSlot(client))
        return;
    receive(client, piece, 4);
}

} // namespace taxi::orders
