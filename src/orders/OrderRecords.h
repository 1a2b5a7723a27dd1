#pragma once

#include "orders/OrderComposer.h"

#include <QDateTime>
#include <QString>

// The records the order service stores: a history entry, a message and a scheduled order.
// Every value passes through the same neutralisation as the messages' values, so that a value
// holding a tag such as "[104]" can never shift the fields of its record when read back.
namespace taxi::orders {

// How the order of a history row ended, stored in [111] as a digit. A row written before the
// outcome was kept has no [111] value: its outcome is None and it shows none.
enum class HistoryOutcome {
    None,
    UnderWay,             // "1": a car serves it, the order has not ended
    Finished,             // "2": state "4" from the dispatch, or the passenger's finish
    CancelledByPassenger, // "3": the passenger cancelled it (state "9" of the passenger)
    EndedByDispatch,      // "4": state "8", or a "9" that the dispatch reported
};

// The history record: "[101]" when "[102]" car-short "[103]" street … "[110]" lon, then with an
// outcome "[111]" outcome "[112]", without one the closing "[111]" of the older rows. Fields
// [101] … [110] read the same in both forms.
[[nodiscard]] QString HistoryRecord(const QDateTime &when, const QString &car, const QString &shortName,
                                    const OrderAddress &address, double lat, double lon,
                                    HistoryOutcome outcome = HistoryOutcome::None);
[[nodiscard]] HistoryOutcome HistoryOutcomeOf(const QString &record);
// A stored history record with the car that serves the order, or with its outcome, changed; an
// older record gains the outcome field. The other fields stay as they are.
[[nodiscard]] QString WithHistoryCar(const QString &record, const QString &car, const QString &shortName);
[[nodiscard]] QString WithHistoryOutcome(const QString &record, HistoryOutcome outcome);

// Message kinds: 1 to the driver, 2 to the dispatch, 3 from the driver, 4 from the dispatch.
// "[101]" kind "[102]" when "[103]" text "[104]" car "[105]".
[[nodiscard]] QString MessageRecord(int kind, const QDateTime &when, const QString &text, const QString &car);

// The scheduled order: the order body [1]..[22], [23] when it was made, [24] hour, [25] minute.
[[nodiscard]] QString ScheduleRecord(const msg::OrderFields &order, const QDateTime &made, int hour, int minute);
// The record that means "nothing scheduled".
[[nodiscard]] QString EmptyScheduleRecord();

} // namespace taxi::orders
