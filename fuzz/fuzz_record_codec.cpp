// The record codec: any stored text decodes without harm, and any record survives being
// encoded to one line and decoded again.
#include "FuzzSupport.h"
#include "core/RecordCodec.h"

using namespace taxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::Text(data, size);
    (void)DecodeRecordText(text);
    const QString line = EncodeRecordLine(text);
    TAXI_FUZZ_CHECK(!line.contains(u'\n') && !line.contains(u'\r'));
    TAXI_FUZZ_CHECK(DecodeRecordText(line) == text);
    return 0;
}
