#pragma once

#include <QObject>

class QTimer;

namespace taxi {

class ClientServices;
class DesktopNotifier;

// "TAXIAPP": a while after the passenger leaves the window with an order under way, a desktop
// notification names the serving dispatch; coming back withdraws it.
class BackgroundNotice : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundNotice)

public:
    BackgroundNotice(ClientServices &services, DesktopNotifier &notifier, QObject *parent = nullptr);

    // Milliseconds between leaving the window and the notification (5000).
    void setDelay(int ms);
    // The window came to the front (true) or went to the background (false).
    void windowActivated(bool active);

private:
    void notify();

    ClientServices &m_services;
    DesktopNotifier &m_notifier;
    QTimer *m_timer = nullptr;
    bool m_active = true;
};

} // namespace taxi
