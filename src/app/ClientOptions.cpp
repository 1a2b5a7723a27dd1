/*
 * Parses taxi-client's command line into ClientOptions and produces its help text. Both functions
 * build a fresh Parser, so the help always lists exactly the options that parsing accepts. Parsing
 * fails on an unknown option or on any positional argument, and returns the parser's error text.
 */
#include "app/ClientOptions.h"

#include <QCommandLineParser>

namespace taxi {

namespace {

// The options are members initialised in declaration order. Help and version are registered by
// their own initialisers, before the constructor adds documents-dir and config.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption documents{QStringLiteral("documents-dir"),
                                 QStringLiteral("Folder that holds DATA, AUDIO, GEOLOCATION and MAPS "
                                                "(default: the user's documents folder)."),
                                 QStringLiteral("DIR")};
    QCommandLineOption config{QStringLiteral("config"),
                              QStringLiteral("Deployment file (INI) read over the built-in configuration."),
                              QStringLiteral("FILE")};
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("Ravocab Taxi passenger application."));
        parser.addOption(documents);
        parser.addOption(config);
    }
};

} // namespace

bool ParseClientOptions(const QStringList &arguments, ClientOptions &options, QString &error)
{
    Parser p;
    // parse() rather than process(): an error comes back as text for the caller instead of ending
    // the program.
    if (!p.parser.parse(arguments)) {
        error = p.parser.errorText();
        return false;
    }
    // Positional arguments are rejected; only the first one is named in the error.
    if (!p.parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument: ") + p.parser.positionalArguments().constFirst();
        return false;
    }
    // value() is empty for an option that was not given, and an empty documentsDir means the
    // default documents folder.
    options.documentsDir = p.parser.value(p.documents);
    options.configFile = p.parser.value(p.config);
    options.helpRequested = p.parser.isSet(p.help);
    options.versionRequested = p.parser.isSet(p.version);
    return true;
}

QString ClientUsage()
{
    Parser p;
    return p.parser.helpText();
}

} // namespace taxi
