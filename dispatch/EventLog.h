#pragma once

#include <QString>

namespace taxi::dispatch {

// One line per event on standard error: local time with milliseconds, the peer
// ("address:port"), a direction mark and the text. Direction marks: "<-" received, "->" sent,
// "--" an event of the connection or the server.
namespace direction {
inline constexpr char16_t Received[] = u"<-";
inline constexpr char16_t Sent[] = u"->";
inline constexpr char16_t Event[] = u"--";
} // namespace direction

// Longest text written in full; longer ones are cut and their length noted.
inline constexpr qsizetype LogTextLimit = 400;

// The text as it goes into a log line: backslash and control characters escaped ("\\", "\n",
// "\r", "\t", "\xNN"), so a line never breaks, and cut after LogTextLimit characters.
[[nodiscard]] QString EscapeForLog(const QString &text);

// Lines are buffered and written in whole lines: at the latest when the event loop comes round
// again (or at once without a running application), when the buffer holds LogBufferBytes, and
// on FlushLog. A flood of events therefore costs one write per batch, not one per line.
inline constexpr qsizetype LogBufferBytes = 64 * 1024;

void LogLine(const QString &peer, const char16_t *mark, const QString &text);

// Writes every buffered line now (the server calls it before it stops).
void FlushLog();

// "131,072": a count with thousands separators, for log texts.
[[nodiscard]] QString CountText(qint64 count);

} // namespace taxi::dispatch
