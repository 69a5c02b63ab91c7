// The account's properties as the service returns them.
#include "FuzzCheck.h"
#include "account/AccountProperties.h"

// Checks two promises of AccountProperties::fromJson on arbitrary bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const std::optional<AccountProperties> record = AccountProperties::fromJson(FuzzCheck::bytes(data, size), &error);
    // A rejected body must come with a non-empty error text.
    FUZZ_CHECK(record.has_value() || !error.isEmpty());
    if (record) {
        // A parsed record, written out as compact JSON, must read back equal.
        const std::optional<AccountProperties> back = AccountProperties::fromJson(FuzzCheck::compact(record->toJson()));
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == *record);
    }
    return 0;
}
