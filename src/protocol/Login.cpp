/*
 * Each proof is the MD5 hex text of its inputs joined with no separator, in a fixed order that
 * both sides must use; changing the order changes every hash.
 */
#include "protocol/Login.h"

#include "core/TextHelpers.h"

namespace taxi {

QString LoginHash(const QString &credential, const QString &phone, const QString &hardwareKey, const QString &challenge)
{
    return Md5Hex(credential + phone + hardwareKey + challenge);
}

QString ServerProof(const QString &credential, const QString &hardwareKey, const QString &challenge)
{
    return Md5Hex(credential + hardwareKey + challenge);
}

QString MapKeysDigest(const QString &key1, const QString &key2, const QString &key3)
{
    return Md5Hex(key1 + key2 + key3);
}

QString AddressPwdCode(const QString &credential, const QString &code)
{
    return Md5Hex(credential + code);
}

} // namespace taxi
