#pragma once

#include "core/PersonalData.h"
#include "core/Sound.h"
#include "orders/RecordLists.h"

#include <QDateTime>
#include <QObject>

#include <functional>

namespace taxi {
class DispatchSession;
}

namespace taxi::orders {

class OrderMachine;

// Messages between the passenger and the driver or the dispatch of the order under way: sends
// them, stores what is sent and received in the inbox, and tells the screens what to show.
class Messenger : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Messenger)

public:
    // After a message the dispatch's connection stays this long, so that its answer arrives.
    static constexpr qint64 AnswerWindowMs = 600000;

    Messenger(DispatchSession &session, OrderMachine &orders, QString inboxPath, QObject *parent = nullptr);

    [[nodiscard]] const MessageStore &inbox() const { return m_inbox; }
    void setPersonal(const PersonalData &data) { m_personal = data; }
    void setWallClock(std::function<QDateTime()> clock) { m_wallClock = std::move(clock); }

    // SentNotStored: the message went out, but the inbox could not keep it (a full disk).
    enum class SendResult { Sent, SentNotStored, Empty, NoOrder };
    // Sends `text` to the driver of the assigned car or to the dispatch holding the order.
    SendResult send(const QString &text, bool toDriver);
    // Whether a message can go now: a car is known and a dispatch holds the order.
    [[nodiscard]] bool canSend() const;
    [[nodiscard]] bool dispatchHoldsOrder() const;

    bool remove(int row);
    bool clear();

    // What a dispatch sent ([1] the text, [2] "2" for a notice that is only shown).
    void onDriverMessage(int client, const QString &piece);
    void onDispatchMessage(int client, const QString &piece);

Q_SIGNALS:
    void infoRequested(const QString &text);
    void soundRequested(taxi::Sound sound);
    // A received message to show in a message box.
    void messageShown(const QString &text);
    // The inbox changed: a new row (0 for a delete or clear).
    void inboxChanged(int row);

private:
    void receive(int client, const QString &piece, int kind);
    [[nodiscard]] QDateTime wallNow() const;

    DispatchSession &m_session;
    OrderMachine &m_orders;
    MessageStore m_inbox;
    PersonalData m_personal;
    std::function<QDateTime()> m_wallClock;
};

} // namespace taxi::orders
