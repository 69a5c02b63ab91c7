// The substitution and vocabulary lists as the service returns them. Both are read from the same bytes: they share
// the list reader, and a body meant for one is easily handed to the other.
#include "FuzzCheck.h"
#include "core/Substitutions.h"
#include "core/Vocabulary.h"

#include <QJsonArray>

namespace {

template <typename Record> void checkList(const QByteArray& body)
{
    const std::optional<QList<Record>> list = Record::listFromJson(body);
    if (!list) {
        return;
    }
    // What the client sends back of an entry must read as the same entry.
    QJsonArray array;
    for (const Record& record : *list) {
        const std::optional<Record> back = Record::fromJson(record.toJson());
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == record);
        array.append(record.toJson());
    }
    const std::optional<QList<Record>> again =
        Record::listFromJson(QJsonDocument(array).toJson(QJsonDocument::Compact));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = FuzzCheck::bytes(data, size);
    checkList<Substitutions>(body);
    checkList<Vocabulary>(body);
    return 0;
}
