// Free-car lists from a dispatch: any text parses, and what is kept survives a round trip.
#include "FuzzSupport.h"
#include "protocol/CarList.h"

using namespace taxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<CarRecord> cars = ParseCarList(fuzz::Text(data, size));
    const QList<CarRecord> again = ParseCarList(FormatCarList(cars));
    TAXI_FUZZ_CHECK(again.size() == cars.size());
    for (qsizetype i = 0; i < cars.size(); ++i) {
        TAXI_FUZZ_CHECK(again.at(i).callSign == cars.at(i).callSign);
        TAXI_FUZZ_CHECK(again.at(i).state == cars.at(i).state);
    }
    return 0;
}
