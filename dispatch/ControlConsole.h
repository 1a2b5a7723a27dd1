#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace taxi::dispatch {

class DispatchServer;

// Operator commands, one per line, read from standard input:
//   send HK TEXT   write TEXT unchanged to the logged-in connections of device key HK ("*": all)
//   drop HK        close the connections of device key HK ("*": all)
//   announce HK CAR [MIN [AUTO]]   announce car CAR for the order of HK (MIN minutes, AUTO 1/0)
//   state HK CODE  tell HK the order state CODE ("0".."9"; "4", "8", "9" end the order)
//   driver HK TEXT, dispatch HK TEXT             a message from the driver or the dispatch
//   notice-driver HK TEXT, notice-dispatch HK TEXT   the same, only to be shown (flag "2")
//   quit           stop the server
// End of input only stops the reading: a server started without a terminal keeps running.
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
