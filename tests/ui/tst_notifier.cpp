// Desktop notifications against a private session bus with a stand-in notification service.

#include "app/ClientServices.h"
#include "core/AppConstants.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"
#include "ui/platform/AppIdentity.h"
#include "ui/platform/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;

namespace {

// Tests DesktopNotifier against a private dbus-daemon. On that bus FakeNotifications is exported
// under the standard notification name and path, and it records every Notify and CloseNotification
// it receives. initTestCase starts the daemon and points DBUS_SESSION_BUS_ADDRESS at it.
// showReplaceAndCancel registers the fake on its own named connection, and the later tests rely on
// that registration, so the slots must run in their declared order. The fake's call list and id
// counter last for the whole run, and ids come back over the bus asynchronously, so the tests wait
// with QTRY macros and short qWaits.
struct NotifyCall {
    uint replaces = 0;
    QString summary;
    QString body;
    QString app;
    QString icon;
    QString desktopEntry;
};

// Answers like a desktop's notification daemon and records what it was asked.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Grows across the whole run: the first test that reaches the fake reads absolute positions,
    // and the later ones compare with a count taken before they act.
    QList<NotifyCall> calls;
    QList<uint> closed;
    // Notify pre-increments this, so the first new notification gets 42 and the next one gets 43.
    uint nextId = 41;

public Q_SLOTS:
    // Returns the id the caller later uses to replace or close: the requested id when replaces is
    // nonzero, otherwise a fresh one.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        (void)actions, (void)timeout;
        calls.append({replaces, summary, body, app, icon, hints.value(QStringLiteral("desktop-entry")).toString()});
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
    void windowNotifiesWhileAnOrderRunsInTheBackground();

private:
    QProcess m_bus;
    QString m_address;
    FakeNotifications m_fake;
};

void TestNotifier::initTestCase()
{
    // --print-address=1 writes the bus address to standard output, where it is read below;
    // --nofork keeps the daemon as this QProcess, so kill() in cleanup ends it.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(5000))
        QSKIP("dbus-daemon is not installed");
    // The address line may arrive some time after the process has started, hence the retry.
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
        // Before any service is registered nothing takes the notification: the bus says so
        // asynchronously, and without a tray (offscreen) the notifier goes on silently.
        DesktopNotifier nobody;
        (void)nobody.hasService();
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            // The call above starts the asynchronous lookup; this retries until the answer says
            // there is no owner, and only then must Notify report false.
            QTRY_VERIFY_WITH_TIMEOUT(!nobody.hasService(), 5000);
            QVERIFY(!nobody.Notify(QStringLiteral("TAXIAPP"), QStringLiteral("t"), QStringLiteral("b")));
        }
    }
    // A separate named connection owns the service; cleanupTestCase and clickReportsTheKey reach
    // it again by this name.
    QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-notifications"));
    QVERIFY(service.isConnected());
    // ExportAllSlots makes Notify and CloseNotification callable under the interface named in
    // Q_CLASSINFO.
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_fake,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier;
    QVERIFY(notifier.hasService());
    QVERIFY(notifier.Notify(QStringLiteral("TAXIAPP"), QStringLiteral("NUVO TAXI"),
                            QStringLiteral("Press here for TAXI order")));
    // Notify returns before the call reaches the fake, so the retry waits for delivery.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), 1, 5000);
    QCOMPARE(m_fake.calls.at(0).summary, QStringLiteral("NUVO TAXI"));
    QCOMPARE(m_fake.calls.at(0).replaces, 0u);
    // The desktop groups the notification under the application's desktop entry.
    QCOMPARE(m_fake.calls.at(0).app, app::AppTitle);
    QCOMPARE(m_fake.calls.at(0).desktopEntry, ApplicationId());
    QCOMPARE(m_fake.calls.at(0).icon, ApplicationId());
    QVERIFY(ApplicationId().count(u'.') >= 2);
    QTest::qWait(50); // let the answer with the id arrive

    // The same key replaces its notification; another key gets its own.
    QVERIFY(notifier.Notify(QStringLiteral("TAXIAPP"), QStringLiteral("NUVO TAXI"), QStringLiteral("again")));
    QVERIFY(notifier.Notify(QStringLiteral("PRGORDER"), QStringLiteral("Scheduled TAXI order"), QStringLiteral("x")));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), 3, 5000);
    // The first reply gave 42 (41 pre-incremented), and the notifier sends it back for the same
    // key TAXIAPP; PRGORDER has no id yet, so it gets a new one, 43.
    QCOMPARE(m_fake.calls.at(1).replaces, 42u);
    QCOMPARE(m_fake.calls.at(2).replaces, 0u);
    QTest::qWait(50);

    notifier.Cancel(QStringLiteral("TAXIAPP"));
    // Cancel closes by the id stored for TAXIAPP, 42; PRGORDER's 43 stays open.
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
    // A fresh notifier asked for a new id, so nextId now equals the id the fake just returned.
    const uint id = m_fake.nextId;
    QDBusMessage click =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    // ActionInvoked carries the notification id and the action key; default is the key for a click
    // on the notification itself.
    click << id << QStringLiteral("default");
    // Sent from the connection that owns the service name, so it comes from the service the
    // notifier is talking to.
    QVERIFY(QDBusConnection(QStringLiteral("fake-notifications")).send(click));
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, 5000);
    QCOMPARE(activated.first().first().toString(), QStringLiteral("PRGORDER"));
}

void TestNotifier::windowNotifiesWhileAnOrderRunsInTheBackground()
{
    QTemporaryDir dir;
    ClientServices services(DeploymentConfig::compiledIn(), DataPaths::resolve(dir.path(), app::CityName));
    TTaxiClient window(services);
    // The notice follows loss of activation after 50 ms; the final check waits 200 ms, four times
    // as long, to show that nothing comes.
    window.setBackgroundNoticeDelay(50);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, 5000));
    services.session().setHoldsOrder(1, true); // NUVO TAXI serves an order
    const qsizetype before = m_fake.calls.size();

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, 5000));
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), before + 1, 5000);
    QCOMPARE(m_fake.calls.last().summary, QStringLiteral("NUVO TAXI"));
    // The test does not set the interface language, so the text of either language is accepted.
    QVERIFY(m_fake.calls.last().body == QStringLiteral("Press here for TAXI order") ||
            m_fake.calls.last().body == QStringLiteral("Apasă aici pentru comanda TAXI"));
    QTest::qWait(50);

    // Back in front: the notification is withdrawn.
    const qsizetype closedBefore = m_fake.closed.size();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, 5000));
    // Closures are counted rather than matched by id, because the id depends on how many
    // notifications earlier tests made.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.closed.size(), closedBefore + 1, 5000);

    // Without an order nothing is shown.
    services.session().setHoldsOrder(1, false);
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, 5000));
    QTest::qWait(200);
    QCOMPARE(m_fake.calls.size(), before + 1);
    services.session().CloseApp();
    QVERIFY(StopAllWorkers(5000));
}

QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
