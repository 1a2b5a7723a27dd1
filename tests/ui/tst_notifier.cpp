// Desktop notifications against a private session bus with a stand-in notification service.

#include "ui/notify/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace taxi;

namespace {

struct NotifyCall {
    uint replaces = 0;
    QString summary;
    QString body;
};

// Answers like a desktop's notification daemon and records what it was asked.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<NotifyCall> calls;
    QList<uint> closed;
    uint nextId = 41;

public Q_SLOTS:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        (void)app, (void)icon, (void)actions, (void)hints, (void)timeout;
        calls.append({replaces, summary, body});
        return replaces != 0 ? replaces : ++nextId;
    }
    void CloseNotification(uint id) { closed.append(id); }
};

} // namespace

class TestNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void showReplaceAndCancel();
    void clickReportsTheKey();

private:
    QProcess m_bus;
    QString m_address;
    FakeNotifications m_fake;
};

void TestNotifier::initTestCase()
{
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000))
        QSKIP("dbus-daemon is not installed");
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 5000);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    // The application's session bus is this private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

void TestNotifier::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    m_bus.kill();
    m_bus.waitForFinished(5000);
}

void TestNotifier::showReplaceAndCancel()
{
    {
        // Before any service is registered nothing takes the notification.
        DesktopNotifier nobody;
        if (!nobody.hasService())
            QVERIFY(!nobody.Notify(QStringLiteral("TAXIAPP"), QStringLiteral("t"), QStringLiteral("b")));
    }
    QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-notifications"));
    QVERIFY(service.isConnected());
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_fake,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier;
    QVERIFY(notifier.hasService());
    QVERIFY(notifier.Notify(QStringLiteral("TAXIAPP"), QStringLiteral("NUVO TAXI"),
                            QStringLiteral("Press here for TAXI order")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), 1, 5000);
    QCOMPARE(m_fake.calls.at(0).summary, QStringLiteral("NUVO TAXI"));
    QCOMPARE(m_fake.calls.at(0).replaces, 0u);
    QTest::qWait(50); // let the answer with the id arrive

    // The same key replaces its notification; another key gets its own.
    QVERIFY(notifier.Notify(QStringLiteral("TAXIAPP"), QStringLiteral("NUVO TAXI"), QStringLiteral("again")));
    QVERIFY(notifier.Notify(QStringLiteral("PRGORDER"), QStringLiteral("Scheduled TAXI order"), QStringLiteral("x")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), 3, 5000);
    QCOMPARE(m_fake.calls.at(1).replaces, 42u);
    QCOMPARE(m_fake.calls.at(2).replaces, 0u);
    QTest::qWait(50);

    notifier.Cancel(QStringLiteral("TAXIAPP"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.closed, QList<uint>{42u}, 5000);
}

void TestNotifier::clickReportsTheKey()
{
    DesktopNotifier notifier;
    QVERIFY(notifier.hasService());
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    const qsizetype before = m_fake.calls.size();
    QVERIFY(notifier.Notify(QStringLiteral("PRGORDER"), QStringLiteral("Scheduled TAXI order"), QStringLiteral("b")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), before + 1, 5000);
    QTest::qWait(50);
    const uint id = m_fake.nextId;
    QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
    click << id << QStringLiteral("default");
    QVERIFY(QDBusConnection(QStringLiteral("fake-notifications")).send(click));
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 5000);
    QCOMPARE(activated.first().first().toString(), QStringLiteral("PRGORDER"));
}

QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
