#pragma once

#include "core/DeploymentConfig.h"

#include <QByteArray>
#include <QStringList>

namespace taxi {

// Reads the deployment file over the compiled-in values. Every key is optional; a key that is
// absent, unknown or whose value is bad keeps the compiled-in value. Each problem is appended
// to `problems` as one line naming the file, the line and the key.
[[nodiscard]] DeploymentConfig LoadDeploymentConfig(const QString &path, QStringList *problems);
// Same, from the file's content (for tests and embedded deployments).
[[nodiscard]] DeploymentConfig ParseDeploymentConfig(const QByteArray &content, const QString &fileName,
                                                     QStringList *problems);

} // namespace taxi
