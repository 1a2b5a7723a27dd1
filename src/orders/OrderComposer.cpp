/*
 * Pure helpers for composing a taxi order. They turn the ticked ride options into a string of
 * '1'/'0' characters and back, and give option captions in a language. They decide whether an
 * address with coordinates may be sent, and build the one-line address and the confirmation
 * question. ComposeOrder copies sender and address into msg::OrderFields without any check, so
 * ValidateOrder has to decide beforehand. AddressFromRecord reads the same six address fields back
 * from a tagged record.
 */
#include "orders/OrderComposer.h"

#include "core/FixedFormats.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"

namespace taxi::orders {

namespace {

// Entry k is option k+1 for OptionText and character k of the options text.
constexpr TextPair Options[OptionCount] = {
    {u"Mașină străină", u"Luxury cab"},
    {u"Mașină spațioasă", u"Spacious cab"},
    {u"Bagaj mare", u"Big luggage"},
    {u"Client fumător", u"Smoker custumer"},
    {u"Animal cu cușcă", u"Animal with cage"},
    {u"Animal fară cușcă", u"Animal wihout cage"},
    {u"Cu Voucher", u"With voucher"},
    {u"Client VIP", u"VIP customer"},
    {u"Comision", u"Commission"},
    {u"Aer condiționat", u"Air condition"},
    {u"Transport marfă", u"Goods transport"},
    {u"Cursă extenă", u"Extern route"},
    {u"Bon ștampilat", u"Receipt with stamp"},
    {u"Masina combi", u"Combi TAXI"},
};

} // namespace

QString OptionsText(const std::array<bool, OptionCount> &ticked)
{
    QString text;
    for (bool t : ticked)
        text += t ? u'1' : u'0';
    return text;
}

std::array<bool, OptionCount> OptionsFromText(const QString &text)
{
    std::array<bool, OptionCount> ticked{};
    for (int k = 0; k < OptionCount; ++k)
        ticked[std::size_t(k)] = k < text.size() && text.at(k) == u'1';
    return ticked;
}

QString OptionText(int language, int option)
{
    // Option numbers are 1-based, so option 1 reads Options[0].
    if (option < 1 || option > OptionCount)
        return {};
    return GetTranslate(language, Options[option - 1]);
}

std::optional<TextPair> ValidateOrder(const OrderAddress &address, double lat, double lon)
{
    const bool hasNumber = !address.number.trimmed().isEmpty() || !address.block.trimmed().isEmpty() ||
                           !address.landmark.trimmed().isEmpty();
    // Only a coordinate exactly equal to 360, the value used elsewhere for an unknown position,
    // counts as missing.
    if (lat != 360 && lon != 360 && !address.street.trimmed().isEmpty() && hasNumber)
        return std::nullopt;
    // Reasons are checked in order, so an address lacking both street and number reports the empty
    // street. GpsMissing is reached only when the address itself is complete.
    if (address.street.trimmed().isEmpty())
        return texts::StreetEmpty;
    if (!hasNumber)
        return texts::StreetNumberEmpty;
    return texts::GpsMissing;
}

QString AddressProgram(int language, const OrderAddress &a)
{
    QString line = a.street;
    const auto part = [&line](const QString &prefix, const QString &value) {
        // An empty part adds nothing, not even its prefix. Street "Lunga" with only number "5"
        // gives "Lunga", the number prefix and "5".
        if (!value.isEmpty())
            line += prefix + value;
    };
    part(GetTranslate(language, texts::NumberPrefixSpaced), a.number);
    part(QStringLiteral(" Bl. "), a.block);
    part(GetTranslate(language, texts::EntrancePrefixSpaced), a.entrance);
    part(GetTranslate(language, texts::LandmarkPrefixSpaced), a.landmark);
    part(QStringLiteral(" OBS: "), a.observations);
    return line;
}

QString TaxiSelected(int language, const QStringList &selectedCars, const QStringList &dispatchNames)
{
    if (!selectedCars.isEmpty()) {
        QStringList cars;
        for (const QString &car : selectedCars) {
            // Blank car entries are dropped and the rest trimmed, so {" 12", "", "7"} lists as
            // "12, 7".
            if (!car.trimmed().isEmpty())
                cars << car.trimmed();
        }
        return GetTranslate(language, texts::SelectedCarsHeader) + cars.join(QStringLiteral(", "));
    }
    // Dispatch names are used only when no car was picked, and unlike cars they are joined exactly
    // as given.
    return GetTranslate(language, texts::RecipientsHeader) + dispatchNames.join(QStringLiteral(", "));
}

QString ConfirmationText(int language, const OrderAddress &address, const QStringList &selectedCars,
                         const QStringList &dispatchNames)
{
    return GetTranslate(language, texts::SendOrderQuestion) + AddressProgram(language, address) + u'?' +
           TaxiSelected(language, selectedCars, dispatchNames);
}

msg::OrderFields ComposeOrder(const OrderSender &sender, const OrderAddress &address, double lat, double lon,
                              const QString &options)
{
    msg::OrderFields f;
    f.hardwareKey = sender.hardwareKey;
    f.street = address.street;
    f.number = address.number;
    f.block = address.block;
    f.entrance = address.entrance;
    f.landmark = address.landmark;
    f.observations = address.observations;
    // Coordinates go as fixed text with 8 decimals, including the 360 of an unknown device
    // position.
    f.latitude = FormatFixed(lat, 8);
    f.longitude = FormatFixed(lon, 8);
    f.deviceLatitude = FormatFixed(sender.deviceLat, 8);
    f.deviceLongitude = FormatFixed(sender.deviceLon, 8);
    f.language = QString::number(sender.language);
    f.name = sender.name;
    f.phone = sender.phone;
    f.mail = sender.mail;
    f.other = sender.other;
    f.deviceType = sender.deviceType;
    f.options = options;
    return f;
}

OrderAddress AddressFromRecord(const QString &record, int first)
{
    // Six consecutive fields starting at `first`, in the struct's order: street, number, block,
    // entrance, landmark, observations.
    return {TagField(first, record),     TagField(first + 1, record), TagField(first + 2, record),
            TagField(first + 3, record), TagField(first + 4, record), TagField(first + 5, record)};
}

} // namespace taxi::orders
