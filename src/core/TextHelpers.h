#pragma once

#include <QDateTime>
#include <QString>

#include <array>

namespace taxi {

// Tagged text: field n is the text between the first "[n]" and the first "[n+1]".
// Returns empty text when the field cannot be found or has no length.
[[nodiscard]] QString TagField(int n, const QString &text);

// MD5 of the text's characters taken as single bytes (Latin-1), as 32 lowercase hex digits.
[[nodiscard]] QString Md5Hex(const QString &text);
[[nodiscard]] QString Md5Hex(const QByteArray &bytes);

// Prefixes "0" until the text is at least `width` long.
[[nodiscard]] QString PadZeros(const QString &text, int width);

// 25-character identifier: yyyyMMddhhmmsszzz followed by four random numbers 0..99 of 2 digits each.
[[nodiscard]] QString TimeStampId();
[[nodiscard]] QString TimeStampId(const QDateTime &when, const std::array<int, 4> &randomParts);

// "hh:mm:ss" with at least two digits per part; hours are not limited to 99.
// A negative count is written with a leading "-".
[[nodiscard]] QString SecondsToClock(qint64 seconds);

// True when the text is non-empty and holds only digits and "#", "*", "+".
[[nodiscard]] bool IsPhoneText(const QString &text);

// 1-based position of the last occurrence of `part` in `text`; 0 when absent.
[[nodiscard]] int LastPos(const QString &part, const QString &text);

// Romanian letters with diacritics replaced by their base letters (both comma-below
// and cedilla forms of s and t are handled).
[[nodiscard]] QString StripDiacritics(const QString &text);

} // namespace taxi
