#pragma once

#include <QString>
#include <QStringList>

namespace taxi {

// What the command line of taxi-client may change.
struct ClientOptions {
    QString documentsDir; // replaces the user's documents folder when non-empty
    QString configFile;   // deployment file read over the built-in configuration
    bool helpRequested = false;
    bool versionRequested = false;
};

// Parses `arguments` (argv, program name first). On a usage error returns false and sets `error`.
[[nodiscard]] bool ParseClientOptions(const QStringList &arguments, ClientOptions &options, QString &error);
[[nodiscard]] QString ClientUsage();

} // namespace taxi
