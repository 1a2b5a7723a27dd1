// The window at rest: nothing in it or in its services polls faster than the documented
// cadences, and the tool bar's radar picture turns only while it can be seen.

#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"
#include "ui/frame/ToolBar.h"

#include <QAbstractEventDispatcher>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "WindowTestHelpers.h"

using namespace taxi;
using namespace taxi::test;

namespace {

// The shortest interval a timer may have while the window rests: the main loop passes every
// second while nothing is ordered, the radar picture steps once a second.
constexpr int RestingMinimumMs = 500;

// Every timer registered for `root` or anything under it, as "object name/class: interval".
QStringList FastTimers(QObject *root, int below)
{
    QStringList out;
    QList<QObject *> objects = root->findChildren<QObject *>();
    objects.prepend(root);
    for (QObject *object : std::as_const(objects)) {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(object->thread());
        if (!dispatcher)
            continue;
        for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(object)) {
            if (timer.interval < below) {
                const QObject *named = object;
                while (named && named->objectName().isEmpty())
                    named = named->parent();
                out << QStringLiteral("%1 (%2 under %3): %4 ms")
                           .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName(),
                                named ? named->objectName() : QString())
                           .arg(timer.interval);
            }
        }
    }
    return out;
}

} // namespace

class TestIdle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void radarTurnsOnlyWhileShown()
    {
        QWidget window;
        auto *bar = new ToolBar(&window);
        bar->layOut(480, 1.0);
        bar->startRadar(); // before the window shows: nothing to turn yet
        QVERIFY(!bar->radarTurning());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(bar->radarTurning());
        bar->hide();
        QVERIFY(!bar->radarTurning());
        bar->show();
        QVERIFY(bar->radarTurning());
        window.hide(); // a hidden window as well
        QVERIFY(!bar->radarTurning());
        window.show();
        QVERIFY(bar->radarTurning());
    }

    // The real window on its map, logged in to nothing (the probe fails), left alone: the start
    // passes, the reconnect attempts and the main loop keep their cadences, and no timer of the
    // window or of its services runs faster than that.
    void restingWindowHasNoFastTimers()
    {
        QTemporaryDir dir;
        const DataPaths paths = DataPaths::resolve(dir.path(), app::CityName);
        QVERIFY(paths.create());
        DeploymentConfig config = DeploymentConfig::compiledIn();
        config.probeHost = QStringLiteral("127.0.0.1");
        config.probePort = closedPort();
        SettingsStore(paths.cityDataDir).writeAgreement(true);
        PersonalStore(paths.cityDataDir).write({QStringLiteral("Ana Pop"), QStringLiteral("0722123456"), {}, {}});
        {
            ClientServices services(config, paths);
            TTaxiClient window(services);
            window.setAnimationTimes({0, 0, 0, 0});
            window.resize(480, 640);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Past the start-up passes and the first main-loop passes; a timer that keeps
            // polling never lets this become true.
            QTest::qWait(1000);
            answerAll(QMessageBox::Ok);
            QStringList fast;
            QTRY_VERIFY2_WITH_TIMEOUT(
                (fast = FastTimers(&window, RestingMinimumMs) + FastTimers(&services, RestingMinimumMs)).isEmpty(),
                qPrintable(fast.join(u"; ")), 5000);
        }
        QVERIFY(StopAllWorkers(5000));
    }
};

QTEST_MAIN(TestIdle)
#include "tst_idle.moc"
