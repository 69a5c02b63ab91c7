// The phone dictation records the service hands out: an event of this computer's queue and the destination a
// registration answers with. Both are read from the same bytes.
#include "FuzzCheck.h"
#include "microphones/DestinationCodable.h"
#include "microphones/EventCodable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = FuzzCheck::bytes(data, size);
    if (const std::optional<EventCodable> event = EventCodable::fromJsonData(body)) {
        const std::optional<EventCodable> back = EventCodable::fromJsonData(FuzzCheck::compact(event->toJson()));
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == *event);
    }
    if (const std::optional<DestinationCodable> destination = DestinationCodable::fromJsonData(body)) {
        const std::optional<DestinationCodable> back =
            DestinationCodable::fromJsonData(FuzzCheck::compact(destination->toJson()));
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == *destination);
    }
    return 0;
}
