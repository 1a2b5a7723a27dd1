#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace taxi::dispatch {

// The listening socket of the message channel. Each accepted connection is handed on as a
// non-blocking descriptor with its peer's address, without a socket object around it. When the
// process runs out of descriptors the listener rests for RetryMs instead of trying again on every
// pass of the event loop, and says so once per such stretch.
class Listener : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Listener)

public:
    static constexpr int RetryMs = 100;

    // Gets the descriptor, the peer's address and port.
    using Incoming = std::function<void(int, const QHostAddress &, quint16)>;

    explicit Listener(Incoming incoming, QObject *parent = nullptr);
    ~Listener() override;

    // Listens on `address`:`port` (0: a free port) with room for `backlog` pending connections.
    [[nodiscard]] bool listen(const QHostAddress &address, quint16 port, int backlog, QString *error);
    void close();
    [[nodiscard]] quint16 port() const { return m_port; }

Q_SIGNALS:
    // The process has no descriptor left for a new connection (reported once until one is taken).
    void exhausted(const QString &reason);

private:
    void onReadable();

    Incoming m_incoming;
    int m_fd = -1;
    quint16 m_port = 0;
    QSocketNotifier *m_notifier = nullptr;
    bool m_resting = false; // exhausted, and not taken a connection since
};

} // namespace taxi::dispatch
