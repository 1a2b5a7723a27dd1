// taxi-dispatch: the dispatch server of one taxi brand. See --help.
#include "ControlConsole.h"
#include "DispatchOptions.h"
#include "DispatchServer.h"
#include "core/FixedFormats.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    // A peer or a log reader that goes away must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("taxi-dispatch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAXI_APP_VERSION));
    taxi::UseFixedFormats();

    const taxi::dispatch::ParsedOptions parsed = taxi::dispatch::ParseDispatchOptions(QCoreApplication::arguments());
    if (!parsed.options) {
        std::fputs(parsed.output.toLocal8Bit().constData(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }

    taxi::dispatch::DispatchServer server(*parsed.options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "taxi-dispatch: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("tcp=%u http=%u\n", unsigned(server.tcpPort()), unsigned(server.httpPort()));
    std::fflush(stdout);

    taxi::dispatch::ControlConsole console(server);
    QObject::connect(&console, &taxi::dispatch::ControlConsole::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    console.watch(0);
    return app.exec();
}
