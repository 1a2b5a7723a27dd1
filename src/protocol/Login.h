#pragma once

#include <QString>

// Proofs of the login exchange. The credential (the MD5 hex text of a brand's pass phrase)
// never travels: each side proves that it knows it by hashing it with the challenge.
namespace taxi {

// Field 2 of the client's "^C_Autentificare": MD5 of credential, phone, device key and challenge.
[[nodiscard]] QString LoginHash(const QString &credential, const QString &phone, const QString &hardwareKey,
                                const QString &challenge);

// Field 1 of "^C_AcceptareAutentificare": MD5 of credential, device key and challenge.
[[nodiscard]] QString ServerProof(const QString &credential, const QString &hardwareKey, const QString &challenge);

// Field 4 of the identification: MD5 of the three map-provider keys.
[[nodiscard]] QString MapKeysDigest(const QString &key1, const QString &key2, const QString &key3);

// "PwdCode" of an address look-up at the dispatch's HTTP service: MD5 of credential and code.
[[nodiscard]] QString AddressPwdCode(const QString &credential, const QString &code);

} // namespace taxi
