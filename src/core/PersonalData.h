#pragma once

#include <QString>

namespace taxi {

// Who orders: section "Settings" of "Personal.ini".
struct PersonalData {
    QString name;
    QString phone;
    QString mail;
    QString other;
};

// The shortest phone number accepted, on the personal-data screen and in a stored file alike.
inline constexpr int MinPhoneLength = 10;

// The first rule that personal data break, in the order they are checked.
enum class PersonalDataError { None, Name, Phone, Mail };

[[nodiscard]] PersonalDataError ValidatePersonalData(const QString &name, const QString &phone, const QString &mail);
[[nodiscard]] inline bool IsPersonalDataValid(const PersonalData &data)
{
    return ValidatePersonalData(data.name, data.phone, data.mail) == PersonalDataError::None;
}

// A phone that starts with "+" gets "00" in its place; any other "+" stays.
[[nodiscard]] QString NormalisePhone(const QString &phone);

} // namespace taxi
