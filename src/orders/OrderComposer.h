#pragma once

#include "core/Translate.h"
#include "protocol/Messages.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Composing an order: the ride options, the checks before sending, the confirmation text and
// the order body. Pure functions: no widget, no file, no clock.
namespace taxi::orders {

inline constexpr int OptionCount = 14;

// The six address fields the passenger corrects on the order screen.
struct OrderAddress {
    QString street;
    QString number;
    QString block;
    QString entrance;
    QString landmark;
    QString observations;
    friend bool operator==(const OrderAddress &, const OrderAddress &) = default;
};

// The 14-character options text: "1" for a ticked option, "0" otherwise.
[[nodiscard]] QString OptionsText(const std::array<bool, OptionCount> &ticked);
// Option k (0-based) is ticked exactly when character k of `text` is "1".
[[nodiscard]] std::array<bool, OptionCount> OptionsFromText(const QString &text);
// The option's caption (`option` 1..14) in `language`; empty for any other number.
[[nodiscard]] QString OptionText(int language, int option);

// Why an order cannot go: street empty, neither number, block nor landmark, no coordinates.
// Empty when it may go.
[[nodiscard]] std::optional<TextPair> ValidateOrder(const OrderAddress &address, double lat, double lon);

// The one-line address of the confirmation and the notifications ("Lunga Nr. 5").
[[nodiscard]] QString AddressProgram(int language, const OrderAddress &address);
// The recipients part of the confirmation: the picked cars, or the ticked dispatches' short names.
[[nodiscard]] QString TaxiSelected(int language, const QStringList &selectedCars, const QStringList &dispatchNames);
// The whole confirmation question.
[[nodiscard]] QString ConfirmationText(int language, const OrderAddress &address, const QStringList &selectedCars,
                                       const QStringList &dispatchNames);

// What goes into the order body besides the address.
struct OrderSender {
    QString hardwareKey;
    double deviceLat = 360;
    double deviceLon = 360;
    int language = 1;
    QString name;
    QString phone;
    QString mail;
    QString other;
    QString deviceType = QStringLiteral("0");
};

// Fields [1]..[22] of the order ([23], the picked cars, is set per dispatch).
[[nodiscard]] msg::OrderFields ComposeOrder(const OrderSender &sender, const OrderAddress &address, double lat,
                                            double lon, const QString &options);

// Address fields of a record or message read back ([first]..[first+5]).
[[nodiscard]] OrderAddress AddressFromRecord(const QString &record, int first);

} // namespace taxi::orders
