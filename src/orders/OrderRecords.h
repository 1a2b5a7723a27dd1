#pragma once

#include "orders/OrderComposer.h"

#include <QDateTime>
#include <QString>

// The records the order service stores: a history entry, a message and a scheduled order.
// Every value passes through the same neutralisation as the messages' values, so that a value
// holding a tag such as "[104]" can never shift the fields of its record when read back.
namespace taxi::orders {

// "[101]" when "[102]" car-short "[103]" street … "[110]" lon "[111]".
[[nodiscard]] QString HistoryRecord(const QDateTime &when, const QString &car, const QString &shortName,
                                    const OrderAddress &address, double lat, double lon);

// Message kinds: 1 to the driver, 2 to the dispatch, 3 from the driver, 4 from the dispatch.
// "[101]" kind "[102]" when "[103]" text "[104]" car "[105]".
[[nodiscard]] QString MessageRecord(int kind, const QDateTime &when, const QString &text, const QString &car);

// The scheduled order: the order body [1]..[22], [23] when it was made, [24] hour, [25] minute.
[[nodiscard]] QString ScheduleRecord(const msg::OrderFields &order, const QDateTime &made, int hour, int minute);
// The record that means "nothing scheduled".
[[nodiscard]] QString EmptyScheduleRecord();

} // namespace taxi::orders
