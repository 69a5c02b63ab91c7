// A text frame of the dictation web socket, as the service sends it.
#include "FuzzCheck.h"
#include "core/Dictation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString frame = QString::fromUtf8(FuzzCheck::bytes(data, size));
    QString why;
    const std::optional<Dictation> message = Dictation::fromFrame(frame, &why);
    FUZZ_CHECK(message.has_value() || !why.isEmpty());
    if (message) {
        const QString encoded = QString::fromUtf8(FuzzCheck::compact(message->toJson()));
        const std::optional<Dictation> back = Dictation::fromFrame(encoded);
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == *message);
    }
    return 0;
}
