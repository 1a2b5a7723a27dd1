#pragma once

#include <QDateTime>
#include <QString>

// Numbers and dates in stored records, protocol messages and request descriptors always use
// one fixed form: "." as decimal separator, no grouping, dates "yyyy-MM-dd", times "hh:mm:ss".
// Every function here works in that form whatever the process or system locale is.
namespace taxi {

// Pins the C library's numeric formatting to the "C" locale for the whole process, so that
// no library code below Qt writes a decimal comma. Call once at start-up.
void UseFixedFormats();

// Converts the text, or returns `fallback` when it is blank, malformed or not finite.
[[nodiscard]] double FloatOrDefault(const QString &text, double fallback);
// Same rule for a decimal 32-bit integer.
[[nodiscard]] int IntOrDefault(const QString &text, int fallback);
// Same rule for a decimal 64-bit integer.
[[nodiscard]] qint64 Int64OrDefault(const QString &text, qint64 fallback);
// Same rule for "yyyy-MM-dd", "yyyy-MM-dd hh:mm" or "yyyy-MM-dd hh:mm:ss" (local time).
[[nodiscard]] QDateTime DateTimeOrDefault(const QString &text, const QDateTime &fallback);

// Exactly `decimals` decimals: FormatFixed(45.5, 8) == "45.50000000" ("0.00000000").
[[nodiscard]] QString FormatFixed(double value, int decimals);
// At most `maxDecimals` decimals, trailing zeros dropped: FormatUpTo(45.5, 8) == "45.5" ("0.########").
[[nodiscard]] QString FormatUpTo(double value, int maxDecimals);

[[nodiscard]] QString FormatDate(const QDate &date);           // yyyy-MM-dd
[[nodiscard]] QString FormatTime(const QTime &time);           // hh:mm:ss
[[nodiscard]] QString FormatDateTime(const QDateTime &moment); // yyyy-MM-dd hh:mm:ss

} // namespace taxi
