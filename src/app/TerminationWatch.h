#pragma once

#include <QObject>

class QSocketNotifier;

namespace taxi {

// Turns SIGTERM and SIGINT into a signal of the event loop, so that the application closes as
// its window's close does (saves done, connections said goodbye to) instead of being cut off.
// The signal handler only writes one byte to a socket pair; everything else happens on the
// thread that owns this object. One instance per process.
class TerminationWatch : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationWatch)

public:
    explicit TerminationWatch(QObject *parent = nullptr);
    ~TerminationWatch() override;

    // False when the handlers could not be installed (the default action then stays).
    [[nodiscard]] bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // A termination was asked for (the signal number).
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace taxi
