// The service's reply to the sign-in check.
#include "FuzzCheck.h"
#include "core/SignInRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const std::optional<LoginCodable> record = LoginCodable::fromJson(FuzzCheck::bytes(data, size), &error);
    FUZZ_CHECK(record.has_value() || !error.isEmpty());
    if (record) {
        // What we decoded is what we would send: its encoding decodes to the same record.
        QString again;
        const std::optional<LoginCodable> back = LoginCodable::fromJson(FuzzCheck::compact(record->toJson()), &again);
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == *record);
    }
    return 0;
}
