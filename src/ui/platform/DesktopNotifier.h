#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QSystemTrayIcon;

namespace taxi {

// Local notifications ("TAXIAPP" while an order runs in the background, "PRGORDER" when a
// scheduled order is due) through the desktop's notification service: freedesktop
// notifications over the session bus, else a system-tray balloon. Where the desktop offers
// neither the application goes on silently.
class DesktopNotifier : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifier)

public:
    explicit DesktopNotifier(QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Shows (or replaces) the notification `key`. Returns false when there is no service to
    // offer it to. Nothing here waits for the session bus: calls are answered asynchronously.
    bool Notify(const QString &key, const QString &title, const QString &body);
    // Withdraws the notification `key`, if shown.
    void Cancel(const QString &key);

    // Whether the desktop may offer a notification service: a session bus (until it says that
    // no notification service runs) or a system tray.
    [[nodiscard]] bool hasService();

Q_SIGNALS:
    // The passenger clicked the notification `key`.
    void activated(const QString &key);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);

private:
    void notifyBus(const QString &key, const QString &title, const QString &body);
    void closeBus(uint id);
    bool notifyTray(const QString &key, const QString &title, const QString &body);

    QHash<QString, uint> m_busIds; // key → id given by the notification service
    QSet<QString> m_pending;       // keys whose Notify call has not been answered yet
    QSystemTrayIcon *m_tray = nullptr;
    QString m_lastTrayKey;
    bool m_busChecked = false;
    bool m_busAvailable = false;
};

} // namespace taxi
