// The matching service's XML reply to a voice shortcut. What it yields must be what a well-formed reply carrying
// the same text yields, so the shortcut run is the one the service named.
#include "FuzzCheck.h"
#include "lists/MatchingServiceHelper.h"

#include <QXmlStreamWriter>

namespace {

using MatchReply = MatchingServiceHelper::MatchReply;

QByteArray reply(const MatchReply& parsed)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("result"));
    writer.writeStartElement(QStringLiteral("interpretation"));
    writer.writeStartElement(QStringLiteral("input"));
    if (parsed.kind == MatchReply::Kind::noInput) {
        writer.writeTextElement(QStringLiteral("noinput"), parsed.text);
    } else {
        writer.writeCharacters(parsed.text);
    }
    writer.writeEndDocument();
    return xml;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MatchReply parsed = MatchingServiceHelper::parseMatchReply(FuzzCheck::bytes(data, size));
    switch (parsed.kind) {
    case MatchReply::Kind::match:
    case MatchReply::Kind::noInput:
        FUZZ_CHECK(MatchingServiceHelper::parseMatchReply(reply(parsed)) == parsed);
        break;
    case MatchReply::Kind::noMatch:
    case MatchReply::Kind::unusable:
        FUZZ_CHECK(parsed.text.isEmpty());
        break;
    }
    return 0;
}
