#pragma once

#include <QString>

// Builders of every dispatch message, in both directions. A message is "^C_" + name, the
// fields as tags "[1]" value "[2]" value ..., one closing tag after the last field, and "^E".
// Each builder returns the whole message text, ready to be queued or written.
//
// Every value a builder inserts passes through SafeValue first: values come from the user or
// from a peer (even device keys and call signs), and a value must never be able to end the
// message or open a field or a message of its own.
namespace taxi::msg {

// Neutralises every sequence of `value` that could frame a message:
//  - a tag "[n]" (one or more decimal digits in square brackets) becomes "(n)";
//  - "^E" becomes "E" and "^C_" becomes "C_" (a run of carets before them is dropped whole,
//    so "^^E" gives "E", not a new "^E").
// Everything else is kept exactly as given: diacritics, commas, "|", line breaks. The result
// contains no tag, no "^E" and no "^C_", and SafeValue(SafeValue(v)) == SafeValue(v).
[[nodiscard]] QString SafeValue(const QString &value);

// The 23 values of an order ("^C_ComandaAdresa"), as texts, in field order. Coordinates are
// expected in the form "0.00000000".
struct OrderFields {
    QString hardwareKey;                      // [1]  device key
    QString street;                           // [2]  pickup address ...
    QString number;                           // [3]
    QString block;                            // [4]
    QString entrance;                         // [5]
    QString landmark;                         // [6]
    QString observations;                     // [7]
    QString latitude;                         // [8]  pickup latitude
    QString longitude;                        // [9]  pickup longitude
    QString field10;                          // [10] always empty
    QString field11;                          // [11] always empty
    QString field12 = QStringLiteral("360");  // [12]
    QString field13 = QStringLiteral("360");  // [13]
    QString deviceLatitude;                   // [14] device position, "360" when unknown
    QString deviceLongitude;                  // [15]
    QString language;                         // [16] "RO" / "EN"
    QString name;                             // [17] personal data
    QString phone;                            // [18]
    QString mail;                             // [19]
    QString other;                            // [20]
    QString deviceType = QStringLiteral("0"); // [21]
    QString options;                          // [22] ride options, 14 characters "0"/"1"
    QString selectedCars;                     // [23] empty, or picked call signs each followed by "|"

    static constexpr int FieldCount = 23;

    // Field n (1..23) by number; an empty text for any other n.
    [[nodiscard]] QString field(int n) const;
    void setField(int n, const QString &value);

    friend bool operator==(const OrderFields &, const OrderFields &) = default;
};

// Reads the 23 fields of a received "^C_ComandaAdresa" piece (missing fields read as empty).
[[nodiscard]] OrderFields ParseComandaAdresa(const QString &piece);

// ---- Client to server ----

// Identification. With an empty hardwareKey the "no device key" form
// "^C_CodAutentificare[1]0[2]" phone "[3][4][5][6]^E" is returned.
[[nodiscard]] QString CodAutentificare(const QString &phone, const QString &hardwareKey, const QString &mapKeysDigest,
                                       const QString &defaultMap);
// Answer to the challenge; the protocol version "V3.X" is fixed. emailFlag is "0"/"1".
[[nodiscard]] QString Autentificare(const QString &hardwareKey, const QString &loginHash, const QString &phone,
                                    const QString &emailFlag, const QString &language, const QString &deviceType);
[[nodiscard]] QString VerificaRecuperare(const QString &hardwareKey);
[[nodiscard]] QString VerificaStareComanda(const QString &hardwareKey, const QString &orderState);
[[nodiscard]] QString NumarMasini();    // "^C_NumarMasini^E"
[[nodiscard]] QString Ack();            // "^C_ACK[1]1[2]^E"
[[nodiscard]] QString AckWithCarList(); // Ack() + NumarMasini(), two messages
[[nodiscard]] QString AckOrder(const QString &hardwareKey, const QString &orderState);
[[nodiscard]] QString Deconectare(); // "^C_Deconectare^E"
[[nodiscard]] QString Gps(const QString &phone, double latitude, double longitude);
[[nodiscard]] QString ComandaAdresa(const OrderFields &order);
[[nodiscard]] QString RenuntareComanda(); // cancel: "^C_RenuntareComanda^E"
[[nodiscard]] QString RetragereComanda(); // withdraw: "^C_RenuntareComanda[1]1[2]^E"
[[nodiscard]] QString RefuzareTaxi(const QString &car);
[[nodiscard]] QString AcceptareTaxi(const QString &car);
[[nodiscard]] QString ConfirmareTaxi(const QString &car);
[[nodiscard]] QString AcceptareComanda(); // "^C_AcceptareComanda[1][2]^E"
[[nodiscard]] QString VerificaTaxi(const QString &car);
[[nodiscard]] QString MesajTaxi(const QString &text, const QString &car);
[[nodiscard]] QString MesajDispecerat(const QString &text, const QString &name, const QString &phone,
                                      const QString &mail, const QString &other);

// ---- Server to client ----

[[nodiscard]] QString AckReply(); // "^C_ACK[1]0[2]^E"
[[nodiscard]] QString HardwareKey(const QString &key);
[[nodiscard]] QString Challenge(const QString &text); // "^C_Autentificare[1]" text "[2]^E"
[[nodiscard]] QString AcceptareAutentificare(const QString &proof);
[[nodiscard]] QString EroareAutentificare(); // "^C_EroareAutentificare^E"
[[nodiscard]] QString DeconectareServer();   // same text as Deconectare()
[[nodiscard]] QString NicioComanda();        // "^C_NicioComanda^E"
// "^C_NumarMasini[1]" count "[2]" list "[3]^E"; count is the number of non-empty records of
// the list. The list's own "|" and "," are kept; tags and marks inside it are neutralised.
[[nodiscard]] QString NumarMasiniList(const QString &listText);
[[nodiscard]] QString RefreshMapKey(const QString &key1, const QString &key2, const QString &key3);
[[nodiscard]] QString RefreshMapDef(const QString &code);

// Fields of "^C_RecuperareComanda": the order a device still has under way.
struct RecoveryFields {
    QString street;       // [1]
    QString number;       // [2]
    QString block;        // [3]
    QString entrance;     // [4]
    QString landmark;     // [5]
    QString observations; // [6]
    QString latitude;     // [7]  "0.00000000"
    QString longitude;    // [8]
    QString field9;       // [9]..[12] not read by the client
    QString field10;
    QString field11;
    QString field12;
    QString car;            // [13] call sign, empty while none is assigned
    QString orderState;     // [14] order state code
    QString arrivalMinutes; // [15] car arrival minutes
};
[[nodiscard]] QString RecuperareComanda(const RecoveryFields &order);

// "^C_AnuntareTAXI[1]" car "[2]" arrival "[3]" 1|0 "[4]^E".
[[nodiscard]] QString AnuntareTaxi(const QString &car, const QString &arrivalText, bool autoAccept);
[[nodiscard]] QString StareTaxi(const QString &code);
// Field 2 is "2" when the text is only to be shown, else "1".
[[nodiscard]] QString MesajTaxiIn(const QString &text, bool showOnly);
[[nodiscard]] QString MesajDispeceratIn(const QString &text, bool showOnly);
[[nodiscard]] QString PozitieTaxi(double latitude, double longitude);
[[nodiscard]] QString StareComanda(const QString &code, const QString &car, const QString &arrivalText);
[[nodiscard]] QString PozitieGps(); // "^C_PozitieGPS^E"

} // namespace taxi::msg
