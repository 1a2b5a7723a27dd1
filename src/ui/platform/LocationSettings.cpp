/*
 * Tries the known desktop settings programs in order and starts the first one found detached. A
 * program that is found but fails to start lets the next one be tried.
 */
#include "ui/platform/LocationSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace taxi {

bool OpenLocationSettings()
{
    // The settings programs of the common desktops, each with its location page.
    struct Candidate {
        const char *program;
        QStringList arguments;
    };
    const Candidate candidates[] = {
        {"gnome-control-center", {QStringLiteral("location")}},
        {"systemsettings", {QStringLiteral("kcm_location")}},
    };
    for (const Candidate &c : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
        // findExecutable returns an empty string when the program is not on the search path.
        if (!path.isEmpty() && QProcess::startDetached(path, c.arguments))
            return true;
    }
    return false;
}

} // namespace taxi
