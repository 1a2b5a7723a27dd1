// taxi-screenshots --config FILE --documents-dir DIR --out DIR: the window on a running
// deployment (the demo city, see scripts/screenshots.sh), grabbed once the cars are on the map,
// in Romanian and in English: OUT/map-ro.png and OUT/map-en.png. The pictures for the
// application's metadata. Headless (the offscreen platform).

#include "app/ClientServices.h"
#include "app/DeploymentFile.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/FixedFormats.h"
#include "fleet/FleetModel.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QThread>

#include <cstdio>

namespace {

// Runs the event loop until `done` holds or `ms` have passed.
template <typename Done> bool waitUntil(Done done, int ms)
{
    // Polls rather than blocking: each round handles events for at most 50 ms, then sleeps 20 ms
    // so the headless loop does not spin. The condition is tested before the deadline, so one that
    // already holds returns true at once, even with ms at 0.
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// Each run prepares its own documents folder with the given language, the agreement accepted and a
// personal record, all stored before ClientServices and the window are built on that folder.
// Returns false if the folders can't be created, the cars never show or the picture can't be
// saved.
bool shoot(const taxi::DeploymentConfig &config, const QString &documents, int language, const QString &file)
{
    const taxi::DataPaths paths = taxi::DataPaths::resolve(documents, taxi::app::CityName);
    if (!paths.create())
        return false;
    taxi::AppSettings settings;
    settings.language = language;
    taxi::SettingsStore(paths.cityDataDir).write(settings);
    taxi::SettingsStore(paths.cityDataDir).writeAgreement(true);
    taxi::PersonalStore(paths.cityDataDir).write({QStringLiteral("Ana Pop"), QStringLiteral("0722123456"), {}, {}});

    taxi::ClientServices services(config, paths);
    taxi::TTaxiClient window(services);
    window.resize(1024, 768);
    window.show();
    // Up to 60 s for at least 20 visible cars. A timeout is only remembered; the picture is still
    // taken and written.
    const bool cars = waitUntil([&services] { return services.fleet().visibleCount() >= 20; }, 60000);
    // The map's tiles and the address look-up come a moment after the cars.
    waitUntil([] { return false; }, 4000);
    // grab() renders the widget itself, which works under the offscreen platform where there is no
    // screen to capture.
    const bool saved = window.grab().save(file, "PNG");
    std::fprintf(stderr, "taxi-screenshots: %s (%d cars on the map)\n", qPrintable(file),
                 services.fleet().visibleCount());
    // Teardown order: the session is closed, then the window, then the worker threads get up to 5
    // s to stop, before the next language builds its own services. A timeout there is ignored.
    services.session().CloseApp();
    window.close();
    (void)taxi::StopAllWorkers(5000);
    // Success needs both the cars and the saved file.
    return cars && saved;
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication exists, since the platform is chosen when the application object is
    // built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("taxi-screenshots"));
    taxi::UseFixedFormats();

    QCommandLineParser parser;
    const QCommandLineOption config{QStringLiteral("config"), QStringLiteral("Deployment file."),
                                    QStringLiteral("FILE")};
    const QCommandLineOption documents{QStringLiteral("documents-dir"), QStringLiteral("Documents folder."),
                                       QStringLiteral("DIR")};
    const QCommandLineOption out{QStringLiteral("out"), QStringLiteral("Folder of the pictures."),
                                 QStringLiteral("DIR")};
    parser.addHelpOption();
    parser.addOptions({config, documents, out});
    parser.process(application);
    // All three options are required; the help text goes to stderr and the exit code 2 marks a
    // usage error.
    if (!parser.isSet(config) || !parser.isSet(documents) || !parser.isSet(out)) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    QStringList problems;
    const taxi::DeploymentConfig deployment = taxi::LoadDeploymentConfig(parser.value(config), &problems);
    const QDir outDir(parser.value(out));
    // Any problem in the deployment file is fatal here, even one where the built-in value was
    // kept. When only mkpath fails, the message printed is empty.
    if (!problems.isEmpty() || !QDir().mkpath(outDir.path())) {
        std::fprintf(stderr, "taxi-screenshots: %s\n", qPrintable(problems.join(u'\n')));
        return 1;
    }
    bool ok = true;
    // Separate "ro" and "en" subfolders keep the two runs from sharing settings. shoot is on the
    // left of "&& ok", so the English run still happens after a failed Romanian one.
    ok = shoot(deployment, parser.value(documents) + QStringLiteral("/ro"), taxi::Romanian,
               outDir.filePath(QStringLiteral("map-ro.png"))) &&
         ok;
    ok = shoot(deployment, parser.value(documents) + QStringLiteral("/en"), taxi::English,
               outDir.filePath(QStringLiteral("map-en.png"))) &&
         ok;
    return ok ? 0 : 1;
}
