// The matching service's XML reply to a voice shortcut. What it yields must be what a well-formed reply carrying
// the same text yields, so the shortcut run is the one the service named.
#include "FuzzCheck.h"
#include "lists/MatchingServiceHelper.h"

#include <QXmlStreamWriter>

namespace {

using MatchReply = MatchingServiceHelper::MatchReply;

// Text as a well-formed reply carries it. A carriage return or another control character only reaches the text
// through a character reference (a raw one is normalised or refused), so it is written as one.
void writeText(QXmlStreamWriter& writer, const QString& text)
{
    QString run;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) {
            writer.writeCharacters(run);
            run.clear();
            writer.writeEntityReference(QStringLiteral("#%1").arg(c.unicode()));
        } else {
            run += c;
        }
    }
    writer.writeCharacters(run);
}

QByteArray reply(const MatchReply& parsed)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("result"));
    writer.writeStartElement(QStringLiteral("interpretation"));
    writer.writeStartElement(QStringLiteral("input"));
    if (parsed.kind == MatchReply::Kind::noInput) {
        writer.writeStartElement(QStringLiteral("noinput"));
        writeText(writer, parsed.text);
        writer.writeEndElement();
    } else {
        writeText(writer, parsed.text);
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
