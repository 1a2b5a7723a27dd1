/*
 * Reads operator command lines from a file descriptor, normally standard input, and turns each
 * into a call on the DispatchServer or into the quitRequested signal, logging a one-line report
 * for each. watch must succeed first: it installs the read notifier that drives onReadable. Bytes
 * after the last newline wait in m_buffer across reads until their line ends, and handleLine
 * splits each line into a command word and its argument.
 */
#include "ControlConsole.h"

#include "DispatchServer.h"
#include "EventLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace taxi::dispatch {

namespace {
const QString ConsolePeer = QStringLiteral("control");
}

ControlConsole::ControlConsole(DispatchServer &server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
}

ControlConsole::~ControlConsole() = default;

bool ControlConsole::watch(int fd)
{
    // F_GETFD fails only when the descriptor is not open, so this checks the descriptor without
    // reading anything from it.
    if (::fcntl(fd, F_GETFD) == -1)
        return false;
    m_fd = fd;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ControlConsole::onReadable);
    return true;
}

void ControlConsole::onReadable()
{
    char chunk[65536];
    const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    // An interrupted or would-block read leaves the notifier enabled; the next readiness simply
    // tries again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero is end of input and a negative result is any other error: the notifier is switched off
    // so a closed descriptor does not fire again, while the server itself keeps running.
    if (n <= 0) {
        m_notifier->setEnabled(false);
        LogLine(ConsolePeer, direction::Event, QStringLiteral("end of standard input: no more commands"));
        return;
    }
    m_buffer.append(chunk, n);
    qsizetype end;
    // Complete lines are taken off the front one by one; a partial line after the last newline
    // stays buffered for the next read.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_buffer.left(end)).trimmed();
        m_buffer.remove(0, end + 1);
        if (!line.isEmpty())
            LogLine(ConsolePeer, direction::Event, handleLine(line));
    }
    // A tail longer than MaxLine with no newline is discarded whole, so a line that never ends
    // cannot grow the buffer without bound.
    if (m_buffer.size() > MaxLine) {
        m_buffer.clear();
        LogLine(ConsolePeer, direction::Event, QStringLiteral("command line too long: discarded"));
    }
}

QString ControlConsole::handleLine(const QString &line)
{
    const qsizetype space = line.indexOf(u' ');
    const QString command = space < 0 ? line : line.left(space);
    const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();
    if (command == u"quit") {
        Q_EMIT quitRequested();
        return QStringLiteral("quit");
    }
    // drop takes exactly one word; "drop a b" falls through to the order commands and, failing
    // those, the unknown-command report.
    if (command == u"drop" && !rest.isEmpty() && !rest.contains(u' ')) {
        const int count = m_server.drop(rest);
        return u"drop " + rest + u": " + QString::number(count) + u" connection(s)";
    }
    if (command == u"send") {
        const qsizetype gap = rest.indexOf(u' ');
        // gap > 0 requires both a key and a text, so "send HK" alone falls through; the text keeps
        // its inner spaces because only the first space splits.
        if (gap > 0) {
            const QString key = rest.left(gap);
            const int count = m_server.sendRaw(key, rest.mid(gap + 1));
            return u"send " + key + u": " + QString::number(count) + u" connection(s)";
        }
    }
    if (const QString report = handleOrderCommand(command, rest); !report.isEmpty())
        return report;
    return u"unknown command (send HK TEXT, drop HK, announce HK CAR [MIN [AUTO]], state HK CODE, "
           u"driver|dispatch|notice-driver|notice-dispatch HK TEXT, quit): " +
           line;
}

} // namespace taxi::dispatch
