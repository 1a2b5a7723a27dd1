#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace taxi::dispatch {

class DispatchServer;

// Operator commands, one per line, read from standard input (ConsoleCommandsHelp lists them).
// End of input only stops the reading: a server started without a terminal keeps running.
inline constexpr char16_t ConsoleCommandsHelpText[] =
    u"Commands on standard input, one per line (HK: the device key of a client):\n"
    u"  send HK TEXT                 Write TEXT unchanged to the logged-in connections of HK\n"
    u"                               (\"*\": of every client).\n"
    u"  drop HK                      Close the connections of HK (\"*\": every connection).\n"
    u"  announce HK CAR [MIN [AUTO]] Announce car CAR for the order of HK, arriving in MIN\n"
    u"                               minutes (default 5), auto-accept AUTO 1 or 0 (default 0).\n"
    u"  state HK CODE                Send the order state CODE, 0 to 9 (4, 8 and 9 also end\n"
    u"                               the order at the server).\n"
    u"  driver HK TEXT               A message from the driver (it goes to the inbox).\n"
    u"  dispatch HK TEXT             A message from the dispatch (it goes to the inbox).\n"
    u"  notice-driver HK TEXT        The same, only shown.\n"
    u"  notice-dispatch HK TEXT      The same, only shown.\n"
    u"  quit                         Stop the server.\n"
    u"The order commands stop the simulation of that order.\n";
class ControlConsole : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlConsole)

public:
    static constexpr qsizetype MaxLine = 4 * 1024 * 1024;

    explicit ControlConsole(DispatchServer &server, QObject *parent = nullptr);
    ~ControlConsole() override;

    // Starts reading the file descriptor (normally 0). Returns false when it is not open.
    bool watch(int fd);

    // Runs one command line; returns a short report for the log.
    QString handleLine(const QString &line);

Q_SIGNALS:
    void quitRequested();

private:
    void onReadable();
    // The order commands; an empty text when `command` is none of them.
    QString handleOrderCommand(const QString &command, const QString &rest);

    DispatchServer &m_server;
    QSocketNotifier *m_notifier = nullptr;
    int m_fd = -1;
    QByteArray m_buffer;
};

} // namespace taxi::dispatch
