// The shortcut list as the service returns it; the client stores it re-encoded and reads it back at the next start.
#include "FuzzCheck.h"
#include "core/ListRecords.h"
#include "lists/ShortcutNetworkService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QList<Shortcuts>> list = Shortcuts::listFromJson(FuzzCheck::bytes(data, size));
    if (!list) {
        return 0;
    }
    for (const Shortcuts& record : *list) {
        const std::optional<Shortcuts> back = Shortcuts::fromJson(record.toJson());
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == record);
    }
    const std::optional<QList<Shortcuts>> stored = Shortcuts::listFromJson(Shortcuts::listToJson(*list));
    FUZZ_CHECK(stored.has_value());
    FUZZ_CHECK(*stored == *list);

    const QList<Shortcuts> kept = ShortcutNetworkService::keptShortcuts(*list);
    FUZZ_CHECK(kept.size() <= list->size());
    for (const Shortcuts& shortcut : kept) {
        FUZZ_CHECK(shortcut.quickTypeName == ShortcutNetworkService::insertKind ||
                   shortcut.quickTypeName == ShortcutNetworkService::templateKind);
    }
    return 0;
}
