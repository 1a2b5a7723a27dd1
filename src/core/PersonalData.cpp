/*
 * Checks the name, phone and mail of the personal data in that order and rewrites a leading plus
 * of a phone number as 00.
 */
#include "core/PersonalData.h"

#include "core/TextHelpers.h"

namespace taxi {

PersonalDataError ValidatePersonalData(const QString &name, const QString &phone, const QString &mail)
{
    // Counts UTF-16 code units, not letters.
    if (name.size() < 3)
        return PersonalDataError::Name;
    // At least ten characters, whether only digits or written with separators ("0722-123456").
    if (phone.size() < MinPhoneLength)
        return PersonalDataError::Phone;
    // An empty mail passes.
    if (!mail.isEmpty()) {
        const int at = LastPos(QStringLiteral("@"), mail);
        const int dot = LastPos(QStringLiteral("."), mail);
        if (at == 0 || dot == 0 || dot < at)
            return PersonalDataError::Mail;
    }
    return PersonalDataError::None;
}

QString NormalisePhone(const QString &phone)
{
    if (phone.startsWith(u'+'))
        return QStringLiteral("00") + phone.mid(1);
    return phone;
}

} // namespace taxi
