#include "ui/platform/DesktopNotifier.h"

#include "core/AppConstants.h"
#include "ui/platform/AppIdentity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace taxi {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// Calls are asynchronous; a service that never answers costs nothing but this time-out.
constexpr int BusTimeoutMs = 2000;

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{
}

DesktopNotifier::~DesktopNotifier()
{
    for (const uint id : std::as_const(m_busIds))
        closeBus(id);
}

bool DesktopNotifier::hasService()
{
    if (!m_busChecked) {
        m_busChecked = true;
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_busAvailable = bus.isConnected();
        if (m_busAvailable) {
            // The bus API takes the slot by its signature.
            bus.connect(Service, Path, Service, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
            // Whether a notification service runs is asked without waiting for the answer;
            // until it comes, notifications are offered to the bus and fall back on failure.
            QDBusMessage ask = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
            ask << Service;
            auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, BusTimeoutMs), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<bool> reply = *w;
                if (reply.isError() || !reply.value())
                    m_busAvailable = false;
            });
        }
    }
    return m_busAvailable || QSystemTrayIcon::isSystemTrayAvailable();
}

bool DesktopNotifier::Notify(const QString &key, const QString &title, const QString &body)
{
    if (!hasService())
        return false;
    if (m_busAvailable) {
        notifyBus(key, title, body);
        return true;
    }
    return notifyTray(key, title, body);
}

bool DesktopNotifier::notifyTray(const QString &key, const QString &title, const QString &body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(QGuiApplication::windowIcon(), this);
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] { Q_EMIT activated(m_lastTrayKey); });
    }
    m_lastTrayKey = key;
    m_tray->show();
    m_tray->showMessage(title, body);
    return true;
}

void DesktopNotifier::notifyBus(const QString &key, const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // Replacing the earlier notification of the same key keeps one per key on screen. The
    // desktop entry hint lets the desktop group the notifications under the application and
    // show its name and icon; the icon is named by the same id in the icon theme.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), ApplicationId()}};
    call << app::AppTitle << m_busIds.value(key, 0u) << ApplicationId() << title << body
         << QStringList{QStringLiteral("default"), title} << hints << int(-1);
    m_pending.insert(key);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, BusTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key, title, body](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        const bool cancelled = !m_pending.remove(key);
        if (reply.isError()) {
            // No notification service after all: the tray, when there is one, shows it.
            m_busAvailable = false;
            if (!cancelled)
                (void)notifyTray(key, title, body);
            return;
        }
        if (cancelled)
            closeBus(reply.value()); // withdrawn before the service answered
        else
            m_busIds.insert(key, reply.value());
    });
}

void DesktopNotifier::closeBus(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("CloseNotification"));
    call << id;
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

void DesktopNotifier::Cancel(const QString &key)
{
    if (m_busAvailable) {
        m_pending.remove(key);
        if (const uint id = m_busIds.take(key); id != 0)
            closeBus(id);
    } else if (m_tray && m_lastTrayKey == key) {
        m_tray->hide();
        m_lastTrayKey.clear();
    }
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    (void)action;
    for (auto it = m_busIds.cbegin(); it != m_busIds.cend(); ++it) {
        if (it.value() == id) {
            Q_EMIT activated(it.key());
            return;
        }
    }
}

} // namespace taxi
