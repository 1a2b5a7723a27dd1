// taxi-dispatch: the dispatch server of one taxi brand. See --help.
#include "ControlConsole.h"
#include "DispatchOptions.h"
#include "DispatchServer.h"
#include "EventLog.h"
#include "core/FixedFormats.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    // A peer or a log reader that goes away must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("taxi-dispatch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAXI_APP_VERSION));
    taxi::UseFixedFormats();

    const taxi::dispatch::ParsedOptions parsed = taxi::dispatch::ParseDispatchOptions(QCoreApplication::arguments());
    // When parsing gives no options, the parser's text goes to stdout for exit code 0 and to
    // stderr otherwise, and the process ends with that code.
    if (!parsed.options) {
        std::fputs(parsed.output.toLocal8Bit().constData(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }

    // Every passenger is a socket: take all the descriptors the system allows this process.
    rlimit files{};
    // Only the soft limit is raised, up to the hard one. A failure is ignored and the old limit
    // stays.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    const taxi::dispatch::DispatchOptions &options = *parsed.options;
    taxi::dispatch::SetLogLevel(options.logMessages ? taxi::dispatch::LogLevel::Debug : taxi::dispatch::LogLevel::Info);
    if (!options.logFile.isEmpty()) {
        QString error;
        if (!taxi::dispatch::LogToFile(options.logFile, options.logFileBytes, options.logFilesKept, &error)) {
            std::fprintf(stderr, "taxi-dispatch: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }

    taxi::dispatch::DispatchServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "taxi-dispatch: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // The ports are printed only after start succeeds, and stdout is flushed at once so a reader
    // on a pipe sees them immediately.
    std::printf("tcp=%u http=%u\n", unsigned(server.tcpPort()), unsigned(server.httpPort()));
    std::fflush(stdout);

    taxi::dispatch::ControlConsole console(server);
    // The queued connection makes quit run only after the console's own handler has returned.
    QObject::connect(&console, &taxi::dispatch::ControlConsole::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    console.watch(0);
    const int status = app.exec();
    // The log is flushed after the event loop ends, so buffered lines are written before the
    // process exits.
    taxi::dispatch::FlushLog();
    return status;
}
