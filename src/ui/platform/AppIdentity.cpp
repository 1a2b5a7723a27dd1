/*
 * Returns the build-set application id and the resource path of the built-in application icon.
 */
#include "ui/platform/AppIdentity.h"

namespace taxi {

QString ApplicationId()
{
    return QStringLiteral(TAXI_APP_ID);
}

QString ApplicationIconResource()
{
    return QStringLiteral(":/app/app-icon.svg");
}

} // namespace taxi
