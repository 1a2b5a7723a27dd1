#include "app/ClientOptions.h"
#include "app/ClientServices.h"
#include "app/DeploymentFile.h"
#include "app/TerminationWatch.h"
#include "core/AppConstants.h"
#include "core/DataPaths.h"
#include "core/FixedFormats.h"
#include "core/SaveLeftovers.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"
#include "ui/map/StartupMark.h"
#include "ui/platform/AppIdentity.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    const qint64 started = taxi::WallClockNs();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("taxi-client"));
    QApplication::setApplicationDisplayName(taxi::app::AppTitle);
    QApplication::setApplicationVersion(taxi::app::AppVersion);
    QApplication::setOrganizationName(QStringLiteral("Ravocab"));
    // The desktop matches the window to its desktop entry (menu name, icon, notifications).
    QGuiApplication::setDesktopFileName(taxi::ApplicationId());
    QApplication::setWindowIcon(QIcon::fromTheme(taxi::ApplicationId(), QIcon(taxi::ApplicationIconResource())));
    taxi::UseFixedFormats();
    taxi::TerminationWatch termination;

    taxi::ClientOptions options;
    QString error;
    if (!taxi::ParseClientOptions(QApplication::arguments(), options, error)) {
        std::fprintf(stderr, "taxi-client: %s\n\n%s", qPrintable(error), qPrintable(taxi::ClientUsage()));
        return 2;
    }
    if (options.helpRequested || options.versionRequested) {
        const QString text = options.helpRequested ? taxi::ClientUsage()
                                                   : QStringLiteral("taxi-client ") + taxi::app::AppVersion + u'\n';
        std::fputs(qPrintable(text), stdout);
        return 0;
    }

    taxi::DeploymentConfig config = taxi::DeploymentConfig::compiledIn();
    if (!options.configFile.isEmpty()) {
        QStringList problems;
        config = taxi::LoadDeploymentConfig(options.configFile, &problems);
        for (const QString &problem : std::as_const(problems))
            std::fprintf(stderr, "taxi-client: %s\n", qPrintable(problem));
    }

    const taxi::DataPaths paths = taxi::DataPaths::resolve(options.documentsDir, taxi::app::CityName);
    if (!paths.create())
        std::fprintf(stderr, "taxi-client: cannot create the data folders under %s\n", qPrintable(paths.documentsDir));
    // A save killed half-way may have left its temporary copy beside the file.
    taxi::RemoveSaveLeftovers(paths.cityDataDir);

    taxi::ClientServices services(std::move(config), paths);
    taxi::TTaxiClient window(services);
    // Workers stop with the application, before anything they report to is destroyed.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &services,
                     [&services] { services.session().CloseApp(); });
    // SIGTERM (a log-out, a service manager) and SIGINT close the window as the passenger's
    // confirmed close does (a signal that came during start-up is handled once the loop runs).
    QObject::connect(&termination, &taxi::TerminationWatch::terminationRequested, &window, [&window] {
        window.close();
        QApplication::quit(); // also when a question box keeps the window from closing
    });
    taxi::WatchStartup(&window, services, started);
    window.show();
    const int result = QApplication::exec();
    // Workers end within one cycle once the application stops; give them that long.
    taxi::StopAllWorkers(3000);
    return result;
}
