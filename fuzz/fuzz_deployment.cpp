// The deployment file: any content gives a configuration and a list of problems, never a crash.
#include "FuzzSupport.h"
#include "app/DeploymentFile.h"

using namespace taxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList problems;
    const DeploymentConfig config =
        ParseDeploymentConfig(fuzz::Bytes(data, size), QStringLiteral("fuzz.ini"), &problems);
    (void)config;
    return 0;
}
