// Orders driven by hand from standard input: a tester announces a car, sets any state or sends a
// message, so that every state of the client can be shown.

#include "ControlConsole.h"
#include "DispatchServer.h"

#include "core/FixedFormats.h"

namespace taxi::dispatch {

QString DispatchServer::announceCar(const QString &hardwareKey, const QString &car, int minutes, bool autoAccept)
{
    // Announcing a different car frees the previous one in the fleet. The order is then marked
    // announced with reported state "6". The message is delivered even when the key has no order,
    // and the reply counts the connections reached, e.g. "announce 107 to K1: 2 connection(s)".
    if (Order *order = orderOf(hardwareKey)) {
        if (!order->car.isEmpty() && order->car != car)
            m_fleet.release(order->car);
        order->car = car;
        order->arrivalMinutes = minutes;
        order->stage = OrderStage::Announced;
        order->token = ++m_nextToken; // the simulation of this order stops here
        order->reportedState = QStringLiteral("6");
    }
    const int count = deliver(hardwareKey, msg::AnuntareTaxi(car, QString::number(minutes) + u" min", autoAccept));
    return u"announce " + car + u" to " + hardwareKey + u": " + QString::number(count) + u" connection(s)";
}

QString DispatchServer::enterState(const QString &hardwareKey, const QString &code)
{
    const int count = deliver(hardwareKey, msg::StareTaxi(code));
    // The message goes out before the order is touched. Codes 1, 2 and 3 move the stage, 4 ends
    // the order with 4, and 8 and 9 both end it with 9. Any other code is only recorded.
    if (Order *order = orderOf(hardwareKey)) {
        order->token = ++m_nextToken;
        order->reportedState = code;
        if (code == u"1")
            order->stage = OrderStage::ToPickup;
        else if (code == u"2")
            order->stage = OrderStage::AtPickup;
        else if (code == u"3")
            order->stage = OrderStage::Riding;
        else if (code == u"4" || code == u"8" || code == u"9")
            endOrder(hardwareKey, code == u"4" ? code : QStringLiteral("9"), false);
    }
    return u"state " + code + u" to " + hardwareKey + u": " + QString::number(count) + u" connection(s)";
}

QString DispatchServer::sendText(const QString &hardwareKey, bool fromDriver, bool showOnly, const QString &text)
{
    const int count =
        deliver(hardwareKey, fromDriver ? msg::MesajTaxiIn(text, showOnly) : msg::MesajDispeceratIn(text, showOnly));
    return QStringLiteral("%1 message to %2: %3 connection(s)")
        .arg(fromDriver ? QStringLiteral("driver") : QStringLiteral("dispatch"), hardwareKey)
        .arg(count);
}

QString ControlConsole::handleOrderCommand(const QString &command, const QString &rest)
{
    const QStringList words = rest.split(u' ', Qt::SkipEmptyParts);
    if (command == u"announce" && words.size() >= 2) {
        // The arguments are key, car, optional minutes and an optional auto-accept flag. Minutes
        // default to 5, IntOrDefault's default covers unparsable text, and negative values are
        // clamped to 0. The flag is set only by exactly "1".
        const int minutes = words.size() >= 3 ? std::max(0, IntOrDefault(words.at(2), 5)) : 5;
        const bool autoAccept = words.size() >= 4 && words.at(3) == u"1";
        return m_server.announceCar(words.at(0), words.at(1), minutes, autoAccept);
    }
    if (command == u"state" && words.size() == 2)
        return m_server.enterState(words.at(0), words.at(1));
    const bool driver = command == u"driver" || command == u"notice-driver";
    const bool dispatch = command == u"dispatch" || command == u"notice-dispatch";
    if ((driver || dispatch) && words.size() >= 2) {
        // The text is everything after the key, with its inner spacing kept: "K1  hello  there"
        // gives "hello  there". Commands starting with "notice-" are sent show-only.
        const QString text = rest.mid(rest.indexOf(words.at(0)) + words.at(0).size()).trimmed();
        return m_server.sendText(words.at(0), driver, command.startsWith(u"notice-"), text);
    }
    // Unknown commands and wrong word counts return an empty string.
    return {};
}

} // namespace taxi::dispatch
