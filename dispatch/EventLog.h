#pragma once

#include <QString>

namespace taxi::dispatch {

// One line per event: local time with milliseconds, the peer ("address:port"), a direction mark
// and the text. Direction marks: "<-" received, "->" sent, "--" an event of the connection or
// the server.
namespace direction {
inline constexpr char16_t Received[] = u"<-";
inline constexpr char16_t Sent[] = u"->";
inline constexpr char16_t Event[] = u"--";
} // namespace direction

// How much the log says. At Info (the default) it holds the events of connections and of the
// server and a summary every minute; at Debug also every message received and sent.
enum class LogLevel { Info, Debug };

void SetLogLevel(LogLevel level);
// True when every message is logged (Debug): callers skip building lines nobody writes.
[[nodiscard]] bool LogsMessages();

// Longest text written in full; longer ones are cut and their length noted.
inline constexpr qsizetype LogTextLimit = 400;

// The text as it goes into a log line: backslash and control characters escaped ("\\", "\n",
// "\r", "\t", "\xNN"), so a line never breaks, and cut after LogTextLimit characters.
[[nodiscard]] QString EscapeForLog(const QString &text);

// Lines are buffered per thread and written in whole lines: on the main thread at the latest
// when its event loop comes round again; on a thread that calls FlushLog at the end of each of
// its passes (SetLogFlushedByThread), then; on any other thread at once. A buffer of
// LogBufferBytes is written without waiting. A flood of events costs one write per batch, not
// one per line.
inline constexpr qsizetype LogBufferBytes = 64 * 1024;

// An event line, written at every level.
void LogLine(const QString &peer, const char16_t *mark, const QString &text);
// A message received or sent, or an event of every message: written at Debug only.
inline void LogMessage(const QString &peer, const char16_t *mark, const QString &text)
{
    if (LogsMessages())
        LogLine(peer, mark, text);
}

// Writes the calling thread's buffered lines now (the server calls it before it stops).
void FlushLog();
// The calling thread flushes its own lines with FlushLog at the end of each pass.
void SetLogFlushedByThread();

// Where lines go: standard error (the default), or a file that is rotated when a line would
// take it past `maxBytes`: FILE becomes FILE.1, FILE.1 becomes FILE.2 and so on, and the oldest
// of `keep` old files is deleted, so the log never takes more than (keep + 1) * maxBytes.
// Returns false with a reason when the file cannot be opened.
[[nodiscard]] bool LogToFile(const QString &path, qint64 maxBytes, int keep, QString *error);

// "131,072": a count with thousands separators, for log texts.
[[nodiscard]] QString CountText(qint64 count);

// "yyyy-MM-ddThh:mm:ss.zzz" local time of `msSinceEpoch`. The offset from UTC is taken from the
// time zone once a minute, not per line; the text of the second is kept per thread.
[[nodiscard]] QByteArray LogTimestamp(qint64 msSinceEpoch);

} // namespace taxi::dispatch
