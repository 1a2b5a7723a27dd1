/*
 * Turns event text into escaped, time-stamped lines, buffers them per thread and hands whole
 * buffers to one process-wide sink that writes to standard error or to a size-rotated file.
 * LogLine appends to the calling thread's ThreadLog. A buffer reaching LogBufferBytes is written
 * at once; otherwise the main thread defers its write to a queued call on the application object,
 * a thread marked by SetLogFlushedByThread waits for its own FlushLog, and any other thread writes
 * immediately. The sink's mutex keeps buffers from different threads from interleaving.
 */
#include "EventLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace taxi::dispatch {

QString EscapeForLog(const QString &text)
{
    // Only the first LogTextLimit characters are escaped, so the result can still be longer than
    // the limit; a 1000-character text gives its first 400 characters escaped, then "... [1000
    // chars]".
    const qsizetype shown = qMin(text.size(), LogTextLimit);
    QString out;
    out.reserve(shown + 32);
    for (qsizetype i = 0; i < shown; ++i) {
        const QChar c = text.at(i);
        // Other control characters and DEL become "\x" with two hex digits (0x1b gives "\x1b");
        // characters from 0x80 up pass unchanged.
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\t')
            out += u"\\t";
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += u"\\x" + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            out += c;
    }
    if (shown < text.size())
        out += u"... [" + QString::number(text.size()) + u" chars]";
    return out;
}

namespace {

// Relaxed order is enough: each thread only needs some recent level, and no other data depends on
// it.
std::atomic<LogLevel> g_level{LogLevel::Info};

// Where the lines of every thread end up; one writer at a time, whole buffers per write.
class LogSink
{
public:
    void write(const QByteArray &bytes)
    {
        const std::lock_guard lock(m_mutex);
        QByteArrayView rest(bytes);
        // A file takes whole lines up to its size, then the next file begins.
        while (m_fd != STDERR_FILENO && m_written + rest.size() > m_maxBytes) {
            // Searches the part that still fits for its last newline, so a file ends on a whole
            // line. With maxBytes 100, 90 written and 14 bytes "aaaa\nbbbbbbbb\n" left, the first
            // 10 bytes hold a newline at index 4: 5 bytes go here, the file rotates and the other
            // 9 start the new file.
            const qsizetype end = rest.first(std::max<qsizetype>(0, m_maxBytes - m_written)).lastIndexOf('\n');
            if (end >= 0) {
                writeAll(rest.first(end + 1));
                rest = rest.sliced(end + 1);
            } else if (m_written == 0) {
                break; // one line longer than a whole file: it gets a file of its own
            }
            // Reached after writing a prefix, or when no whole line fits in a non-empty file,
            // which then rotates without taking anything more.
            rotate();
        }
        writeAll(rest);
    }

    bool useFile(const QString &path, qint64 maxBytes, int keep, QString *error)
    {
        const std::lock_guard lock(m_mutex);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (error)
                *error = u"cannot open the log file " + path + u": " + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // Standard error is never closed; a previous log file is.
        if (m_fd != STDERR_FILENO)
            ::close(m_fd);
        m_fd = fd;
        m_path = QFile::encodeName(path);
        m_maxBytes = maxBytes;
        m_keep = keep;
        // Starts the size count at the existing length, so a reopened file rotates at the same
        // total size.
        m_written = ::lseek(fd, 0, SEEK_END);
        return true;
    }

private:
    void writeAll(QByteArrayView bytes)
    {
        const char *data = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // a full disk or a closed stream loses these lines, not the server
            data += n;
            left -= n;
            m_written += n;
        }
    }

    // FILE -> FILE.1 -> ... -> FILE.keep (the oldest is replaced), then a new FILE.
    void rotate()
    {
        // Number 0 is the live file itself.
        auto numbered = [this](int n) { return n == 0 ? m_path : m_path + '.' + QByteArray::number(n); };
        ::close(m_fd);
        // Renames from the oldest down, so each file moves before its name is taken; with keep 3:
        // FILE.2 to FILE.3, FILE.1 to FILE.2, FILE to FILE.1. Rename results are not checked, so a
        // missing file does not stop the rest.
        for (int n = m_keep; n >= 1; --n)
            ::rename(numbered(n - 1).constData(), numbered(n).constData());
        m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (m_fd < 0)
            m_fd = STDERR_FILENO; // rather on standard error than nowhere
        m_written = 0;
    }

    std::mutex m_mutex;
    int m_fd = STDERR_FILENO;
    QByteArray m_path;
    qint64 m_maxBytes = 0;
    int m_keep = 0;
    qint64 m_written = 0;
};

LogSink &sink()
{
    // Never destroyed: threads may still log while the process ends.
    static LogSink *s = new LogSink;
    return *s;
}

// A thread's pending lines; the destructor runs at thread exit and writes what is left.
struct ThreadLog {
    QByteArray buffer;
    bool flushedByThread = false;
    bool flushPlanned = false;

    void write()
    {
        if (buffer.isEmpty())
            return;
        sink().write(buffer);
        buffer.clear();
        // Keeps the allocation for the next batch unless a flood grew it past four buffers (256
        // KiB).
        if (buffer.capacity() > 4 * LogBufferBytes)
            buffer.squeeze();
    }
    ~ThreadLog() { write(); }
};

ThreadLog &threadLog()
{
    thread_local ThreadLog log;
    return log;
}

// The local time of one second, as text, and the offset from UTC of the current minute.
struct StampCache {
    qint64 second = -1;
    qint64 offsetUntilMs = -1;
    qint64 offsetMs = 0;
    QByteArray text; // "yyyy-MM-ddThh:mm:ss."
};

} // namespace

void SetLogLevel(LogLevel level)
{
    g_level.store(level, std::memory_order_relaxed);
}

bool LogsMessages()
{
    return g_level.load(std::memory_order_relaxed) == LogLevel::Debug;
}

QByteArray LogTimestamp(qint64 msSinceEpoch)
{
    thread_local StampCache cache;
    // The cached offset covers one whole minute; 125000 ms sets offsetUntilMs to 180000, valid for
    // 120000 to 179999. Going back before that minute also recomputes it.
    if (msSinceEpoch >= cache.offsetUntilMs || msSinceEpoch < cache.offsetUntilMs - 60000) {
        // Time-zone rules change the offset on a whole minute at most: one look a minute.
        cache.offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(msSinceEpoch).offsetFromUtc()) * 1000;
        cache.offsetUntilMs = msSinceEpoch - msSinceEpoch % 60000 + 60000;
        // Forces the second's text to be rebuilt with the new offset.
        cache.second = -1;
    }
    const qint64 local = msSinceEpoch + cache.offsetMs;
    const qint64 second = local / 1000;
    if (second != cache.second) {
        cache.second = second;
        // The offset is already added, so formatting as UTC gives the local clock text without
        // another time-zone lookup.
        cache.text = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::UTC)
                         .toString(QStringLiteral("yyyy-MM-ddThh:mm:ss."))
                         .toLatin1();
    }
    const int ms = int(local % 1000);
    QByteArray stamp = cache.text;
    // Three digits built by hand: 7 ms gives "007".
    stamp += char('0' + ms / 100);
    stamp += char('0' + ms / 10 % 10);
    stamp += char('0' + ms % 10);
    return stamp;
}

void LogLine(const QString &peer, const char16_t *mark, const QString &text)
{
    ThreadLog &log = threadLog();
    log.buffer += LogTimestamp(QDateTime::currentMSecsSinceEpoch());
    log.buffer += (u' ' + peer + u' ' + QStringView(mark) + u' ' + EscapeForLog(text) + u'\n').toUtf8();
    if (log.buffer.size() >= LogBufferBytes) {
        log.write();
        return;
    }
    if (log.flushedByThread)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application, or off the main thread (and not self-flushing), there is no loop to
    // wait for.
    if (!app || QThread::currentThread() != app->thread()) {
        log.write();
        return;
    }
    // One queued flush per pass of the main loop; the lambda runs on the application's thread, so
    // threadLog() there is the main thread's buffer.
    if (!log.flushPlanned) {
        log.flushPlanned = true;
        QMetaObject::invokeMethod(
            app,
            [] {
                threadLog().flushPlanned = false;
                threadLog().write();
            },
            Qt::QueuedConnection);
    }
}

void FlushLog()
{
    threadLog().write();
}

void SetLogFlushedByThread()
{
    threadLog().flushedByThread = true;
}

bool LogToFile(const QString &path, qint64 maxBytes, int keep, QString *error)
{
    // At least one old file is kept.
    return sink().useFile(path, maxBytes, qMax(1, keep), error);
}

QString CountText(qint64 count)
{
    // Negates in unsigned arithmetic so the lowest qint64 does not overflow; -1234567 gives
    // "1234567", then "1,234,567", then "-1,234,567".
    QString digits = QString::number(count < 0 ? quint64(0) - quint64(count) : quint64(count));
    // Inserts from the right every three digits: seven digits get commas at 4, then 1.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return count < 0 ? u'-' + digits : digits;
}

} // namespace taxi::dispatch
