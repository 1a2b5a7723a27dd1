/*
 * Builds the text of each client and server message and reads the client's order message back into
 * OrderFields. Every builder except ComandaAdresa goes through build, which numbers the values as
 * tags [1]..[N], closes with tag N+1 and "^E", and passes each value through SafeValue. SafeValue
 * keeps user text from ending a message early or adding a tag. ComandaAdresa and
 * ParseComandaAdresa walk the order fields by number with field and setField, so the two stay in
 * step through that one numbering.
 */
#include "protocol/Messages.h"

#include "core/FixedFormats.h"
#include "core/TextHelpers.h"
#include "protocol/CarList.h"

#include <QStringList>

#include <initializer_list>

namespace taxi::msg {

namespace {

// Only ASCII 0–9 count, so a tag's number must be ASCII digits.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Drops every run of carets that stands before "E" or "C_". Dropping the whole run (rather
// than one caret) is what keeps "^^E" from turning into a fresh "^E".
QString dropFramingCarets(const QString &value)
{
    QString out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    qsizetype i = 0;
    // For example, "a^^Eb" gives "aEb" and "^C_x" gives "C_x", while "x^y" and "2^3" keep their
    // caret because no E or C_ follows the run.
    while (i < n) {
        if (value[i] != u'^') {
            out += value[i++];
            continue;
        }
        qsizetype end = i;
        while (end < n && value[end] == u'^')
            ++end;
        const bool framing =
            end < n && (value[end] == u'E' || (value[end] == u'C' && end + 1 < n && value[end + 1] == u'_'));
        if (!framing)
            out += QStringView(value).mid(i, end - i);
        i = end;
    }
    return out;
}

// "[digits]" becomes "(digits)". Only brackets are changed into parentheses, so no tag can
// appear in the result that was not already replaced in the input.
QString neutraliseTags(const QString &value)
{
    QString out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n) {
        if (value[i] == u'[') {
            qsizetype end = i + 1;
            while (end < n && isDigit(value[end]))
                ++end;
            // At least one digit and a closing bracket are needed: "[12]" becomes "(12)", while
            // "[]", "[a]" and an unclosed "[12" are copied unchanged.
            if (end > i + 1 && end < n && value[end] == u']') {
                out += u'(';
                out += QStringView(value).mid(i + 1, end - i - 1);
                out += u')';
                i = end + 1;
                continue;
            }
        }
        out += value[i++];
    }
    return out;
}

// "^C_" + name, then the values as fields 1..N, then the closing tag N+1 and "^E".
QString build(QStringView name, std::initializer_list<QString> values)
{
    // For example, name ACK with the single value "1" gives "^C_ACK[1]1[2]^E". With no values no
    // closing tag is written, so NumarMasini gives "^C_NumarMasini^E".
    QString text = u"^C_" + name.toString();
    int n = 1;
    for (const QString &value : values) {
        text += u'[' + QString::number(n) + u']' + SafeValue(value);
        ++n;
    }
    if (values.size() > 0)
        text += u'[' + QString::number(n) + u']';
    text += u"^E";
    return text;
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString coordinate(double value)
{
    return FormatFixed(value, 8);
}

} // namespace

QString SafeValue(const QString &value)
{
    // Fast path: most values hold neither a caret nor a bracket.
    if (!value.contains(u'^') && !value.contains(u'['))
        return value;
    // Carets go first: dropping them never creates a bracket, and neutraliseTags only turns
    // brackets into parentheses, so neither pass can undo the other. For example, "^^E[3]x"
    // becomes "E(3)x".
    return neutraliseTags(dropFramingCarets(value));
}

QString OrderFields::field(int n) const
{
    // Field numbers 1 to 23 map to the members in message order; any other number reads as empty,
    // and setField ignores it.
    switch (n) {
    case 1:
        return hardwareKey;
    case 2:
        return street;
    case 3:
        return number;
    case 4:
        return block;
    case 5:
        return entrance;
    case 6:
        return landmark;
    case 7:
        return observations;
    case 8:
        return latitude;
    case 9:
        return longitude;
    case 10:
        return field10;
    case 11:
        return field11;
    case 12:
        return field12;
    case 13:
        return field13;
    case 14:
        return deviceLatitude;
    case 15:
        return deviceLongitude;
    case 16:
        return language;
    case 17:
        return name;
    case 18:
        return phone;
    case 19:
        return mail;
    case 20:
        return other;
    case 21:
        return deviceType;
    case 22:
        return options;
    case 23:
        return selectedCars;
    default:
        return {};
    }
}

void OrderFields::setField(int n, const QString &value)
{
    QString *target = nullptr;
    switch (n) {
    case 1:
        target = &hardwareKey;
        break;
    case 2:
        target = &street;
        break;
    case 3:
        target = &number;
        break;
    case 4:
        target = &block;
        break;
    case 5:
        target = &entrance;
        break;
    case 6:
        target = &landmark;
        break;
    case 7:
        target = &observations;
        break;
    case 8:
        target = &latitude;
        break;
    case 9:
        target = &longitude;
        break;
    case 10:
        target = &field10;
        break;
    case 11:
        target = &field11;
        break;
    case 12:
        target = &field12;
        break;
    case 13:
        target = &field13;
        break;
    case 14:
        target = &deviceLatitude;
        break;
    case 15:
        target = &deviceLongitude;
        break;
    case 16:
        target = &language;
        break;
    case 17:
        target = &name;
        break;
    case 18:
        target = &phone;
        break;
    case 19:
        target = &mail;
        break;
    case 20:
        target = &other;
        break;
    case 21:
        target = &deviceType;
        break;
    case 22:
        target = &options;
        break;
    case 23:
        target = &selectedCars;
        break;
    default:
        return;
    }
    *target = value;
}

OrderFields ParseComandaAdresa(const QString &piece)
{
    OrderFields order;
    // Each field is read by its tag number, the same numbering ComandaAdresa writes with.
    for (int n = 1; n <= OrderFields::FieldCount; ++n)
        order.setField(n, TagField(n, piece));
    return order;
}

// ---- Client to server ----

QString CodAutentificare(const QString &phone, const QString &hardwareKey, const QString &mapKeysDigest,
                         const QString &defaultMap)
{
    // Without a device key, flag "0" is sent with the phone and three empty fields; with a key,
    // flag "1" carries the key, the map-keys digest and the default map.
    if (hardwareKey.isEmpty())
        return build(u"CodAutentificare", {QStringLiteral("0"), phone, QString(), QString(), QString()});
    return build(u"CodAutentificare", {QStringLiteral("1"), phone, hardwareKey, mapKeysDigest, defaultMap});
}

QString Autentificare(const QString &hardwareKey, const QString &loginHash, const QString &phone,
                      const QString &emailFlag, const QString &language, const QString &deviceType)
{
    // Field 6 is always the fixed text "V3.X".
    return build(u"Autentificare",
                 {hardwareKey, loginHash, phone, emailFlag, language, QStringLiteral("V3.X"), deviceType});
}

QString VerificaRecuperare(const QString &hardwareKey)
{
    return build(u"VerificaRecuperare", {hardwareKey, QStringLiteral("0")});
}

QString VerificaStareComanda(const QString &hardwareKey, const QString &orderState)
{
    return build(u"VerificaStareComanda", {hardwareKey, orderState});
}

QString NumarMasini()
{
    return build(u"NumarMasini", {});
}

QString Ack()
{
    // A client ACK carries "1"; ClassifyInbound treats only an ACK whose field 1 is "0", as
    // AckReply builds it, as the keep-alive answer.
    return build(u"ACK", {QStringLiteral("1")});
}

QString AckWithCarList()
{
    // Two complete messages in one text, each ending in "^E", so a splitter cuts them into two
    // pieces.
    return Ack() + NumarMasini();
}

QString AckOrder(const QString &hardwareKey, const QString &orderState)
{
    return build(u"ACK", {QStringLiteral("1"), hardwareKey, orderState});
}

QString Deconectare()
{
    return build(u"Deconectare", {});
}

QString Gps(const QString &phone, double latitude, double longitude)
{
    // Coordinates go with eight decimals; field 4 is always "0".
    return build(u"GPS", {phone, coordinate(latitude), coordinate(longitude), QStringLiteral("0")});
}

QString ComandaAdresa(const OrderFields &order)
{
    QString text = QStringLiteral("^C_ComandaAdresa");
    for (int n = 1; n <= OrderFields::FieldCount; ++n)
        text += u'[' + QString::number(n) + u']' + SafeValue(order.field(n));
    // The closing tag is written literally as [24], the tag after field 23, instead of through
    // build.
    text += u"[24]^E";
    return text;
}

QString RenuntareComanda()
{
    return build(u"RenuntareComanda", {});
}

QString RetragereComanda()
{
    // Same message name as RenuntareComanda; only field 1 "1" sets it apart.
    return build(u"RenuntareComanda", {QStringLiteral("1")});
}

QString RefuzareTaxi(const QString &car)
{
    return build(u"RefuzareTAXI", {car});
}

QString AcceptareTaxi(const QString &car)
{
    return build(u"AcceptareTAXI", {car});
}

QString ConfirmareTaxi(const QString &car)
{
    return build(u"ConfirmareTAXI", {car});
}

QString AcceptareComanda()
{
    // One empty value still produces tags: "^C_AcceptareComanda[1][2]^E".
    return build(u"AcceptareComanda", {QString()});
}

QString VerificaTaxi(const QString &car)
{
    return build(u"VerificaTAXI", {car});
}

QString MesajTaxi(const QString &text, const QString &car)
{
    return build(u"MesajTAXI", {text, car});
}

QString MesajDispecerat(const QString &text, const QString &name, const QString &phone, const QString &mail,
                        const QString &other)
{
    return build(u"MesajDispecerat", {text, name, phone, mail, other});
}

// ---- Server to client ----

QString AckReply()
{
    return build(u"ACK", {QStringLiteral("0")});
}

QString HardwareKey(const QString &key)
{
    return build(u"HardwareKey", {key});
}

QString Challenge(const QString &text)
{
    // Uses the name Autentificare, the same as the client's login message; only the fields differ.
    return build(u"Autentificare", {text});
}

QString AcceptareAutentificare(const QString &proof)
{
    return build(u"AcceptareAutentificare", {proof});
}

QString EroareAutentificare()
{
    return build(u"EroareAutentificare", {});
}

QString DeconectareServer()
{
    // Server and client send the identical text.
    return Deconectare();
}

QString NicioComanda()
{
    return build(u"NicioComanda", {});
}

QString NumarMasiniList(const QString &listText)
{
    // Counts the non-blank pieces between "|" without checking them as ParseCarList does: "a|b|"
    // splits into "a", "b" and an empty piece, giving 2.
    qsizetype count = 0;
    for (QStringView record : QStringView(listText).split(u'|')) {
        if (!record.trimmed().isEmpty())
            ++count;
    }
    return build(u"NumarMasini", {QString::number(count), listText});
}

QString RefreshMapKey(const QString &key1, const QString &key2, const QString &key3)
{
    return build(u"RefreshMapKey", {key1, key2, key3});
}

QString RefreshMapDef(const QString &code)
{
    return build(u"RefreshMapDef", {code});
}

QString RecuperareComanda(const RecoveryFields &order)
{
    // The fifteen values become fields 1–15 in this order, closed by tag 16.
    return build(u"RecuperareComanda",
                 {order.street, order.number, order.block, order.entrance, order.landmark, order.observations,
                  order.latitude, order.longitude, order.field9, order.field10, order.field11, order.field12, order.car,
                  order.orderState, order.arrivalMinutes});
}

QString AnuntareTaxi(const QString &car, const QString &arrivalText, bool autoAccept)
{
    // autoAccept goes as "1" or "0" in field 3.
    return build(u"AnuntareTAXI", {car, arrivalText, flag(autoAccept)});
}

QString StareTaxi(const QString &code)
{
    return build(u"StareTAXI", {code});
}

QString MesajTaxiIn(const QString &text, bool showOnly)
{
    // showOnly sends "2" in field 2, otherwise "1"; MesajDispeceratIn uses the same codes.
    return build(u"MesajTAXI", {text, showOnly ? QStringLiteral("2") : QStringLiteral("1")});
}

QString MesajDispeceratIn(const QString &text, bool showOnly)
{
    return build(u"MesajDispecerat", {text, showOnly ? QStringLiteral("2") : QStringLiteral("1")});
}

QString PozitieTaxi(double latitude, double longitude)
{
    return build(u"PozitieTAXI", {coordinate(latitude), coordinate(longitude)});
}

QString StareComanda(const QString &code, const QString &car, const QString &arrivalText)
{
    return build(u"StareComanda", {code, car, arrivalText});
}

QString PozitieGps()
{
    return build(u"PozitieGPS", {});
}

} // namespace taxi::msg
