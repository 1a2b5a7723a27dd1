// Text helpers fed from the network: route geometry of every kind, tagged fields of any number,
// clock texts of any number of seconds.
#include "FuzzSupport.h"
#include "core/FixedFormats.h"
#include "core/RoutePoints.h"
#include "core/TextHelpers.h"

#include <cstring>

using namespace taxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9)
        return 0;
    qint64 number = 0;
    std::memcpy(&number, data, sizeof number);
    const int kind = data[8] % 5;
    const QString text = fuzz::Text(data + 9, size - 9);

    const QString lines = DecodeRoutePoints(text, kind, QStringLiteral("h"), QStringLiteral("f"));
    TAXI_FUZZ_CHECK(lines.startsWith(u"h") && lines.endsWith(u"f"));
    const QString field = TagField(int(number), text);
    TAXI_FUZZ_CHECK(field.size() <= text.size());
    (void)TagField(int(number >> 32), text);
    const QString clock = SecondsToClock(number);
    TAXI_FUZZ_CHECK(clock.count(u':') == 2);
    (void)FloatOrDefault(text, 360);
    (void)IntOrDefault(text, 0);
    (void)StripDiacritics(text);
    return 0;
}
