#pragma once

// The window on a passenger folder of its own: settings, the privacy agreement and personal data
// written beforehand, a deployment whose reachability probe never succeeds, and the window opened
// at a phone's size with no animations, active, with the links it opens kept in `opened`.
// Closing answers No to any open box and stops the workers.

#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/DataPaths.h"
#include "core/DeploymentConfig.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include "WindowTestHelpers.h"

namespace taxi::test {

struct WindowFixture {
    QTemporaryDir dir;
    DataPaths paths;
    DeploymentConfig config = DeploymentConfig::compiledIn();
    QList<QUrl> opened;
    std::unique_ptr<ClientServices> services;
    std::unique_ptr<TTaxiClient> window;

    explicit WindowFixture(const AppSettings &settings, bool agreement = true, bool personal = true)
    {
        paths = DataPaths::resolve(dir.path(), app::CityName);
        (void)paths.create();
        config.probeHost = QStringLiteral("127.0.0.1");
        config.probePort = closedPort();
        SettingsStore(paths.cityDataDir).write(settings);
        SettingsStore(paths.cityDataDir).writeAgreement(agreement);
        if (personal)
            PersonalStore(paths.cityDataDir).write({QStringLiteral("Ana Pop"), QStringLiteral("0722123456"), {}, {}});
    }
    ~WindowFixture()
    {
        answerAll(QMessageBox::No);
        window.reset();
        services.reset();
        (void)StopAllWorkers(5000);
    }
    Q_DISABLE_COPY_MOVE(WindowFixture)

    // Starts the services and the window on the folder and the deployment as they are now. A long
    // `repeatMs` keeps the start timer to its first pass unless a test drives it.
    TTaxiClient &openWindow(QSize size = QSize(480, 640), int repeatMs = 60000)
    {
        services = std::make_unique<ClientServices>(config, paths);
        window = std::make_unique<TTaxiClient>(*services);
        window->setAnimationTimes({0, 0, 0, 0});
        window->setStartIntervals(0, repeatMs);
        window->setUrlOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        window->resize(size);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), 5000))
            qWarning("window not exposed");
        window->activateWindow(); // the back key is a shortcut of the active window
        if (!QTest::qWaitForWindowActive(window.get(), 5000))
            qWarning("window not active");
        // The first start pass shows the tool bar.
        if (!QTest::qWaitFor([this] { return child<QWidget>("LayoutToolBar")->isVisible(); }, 5000))
            qWarning("the start timer did not run");
        return *window;
    }

    template <typename T> T *child(const QString &name) const { return window->findChild<T *>(name); }
    template <typename T> T *child(const char *name) const { return child<T>(QString::fromLatin1(name)); }
};

} // namespace taxi::test
