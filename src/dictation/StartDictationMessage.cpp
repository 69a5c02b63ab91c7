/*
 * Serialises the client's messages to the dictation service as JSON frames: a STARTDICTATION
 * request built from the message's fields, and a bare AUDIODONE notice. Both carry the same API
 * version and are written as indented JSON.
 */
#include "dictation/StartDictationMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>

namespace {
const QString kApiVersion = QStringLiteral("1.1");

QJsonObject command(const QString& id, const QString& phrase)
{
    return QJsonObject{{QStringLiteral("commandId"), id},
                       {QStringLiteral("commandPhrase"), phrase},
                       {QStringLiteral("weight"), QStringLiteral("1")}};
}
} // namespace

QJsonObject StartDictationMessage::toJson() const
{
    // Client info is copied entry by entry into additionalParams.
    QJsonObject additional;
    for (auto it = clientInfo.cbegin(); it != clientInfo.cend(); ++it) {
        additional.insert(it.key(), it.value());
    }
    // Hypothesis text is always requested; stable text only when stableText is set.
    QJsonArray subscriptions{QStringLiteral("HYPOTHESISTEXT")};
    if (stableText) {
        subscriptions.append(QStringLiteral("STABLETEXT"));
    }
    // The audio format is fixed at 16 kHz PCM. The command list lets the service recognise the two
    // spoken field-navigation phrases, each with the string weight "1".
    const QJsonObject params{
        {QStringLiteral("id"), userName},
        {QStringLiteral("authorization"), password},
        {QStringLiteral("audioFormat"),
         QJsonObject{{QStringLiteral("encoding"), QStringLiteral("pcm-16khz")}, {QStringLiteral("sampleRate"), 16000}}},
        {QStringLiteral("snsContext"), QJsonObject{{QStringLiteral("dictationContextText"), contextText},
                                                   {QStringLiteral("selectionOffset"), characterCount(contextText)},
                                                   {QStringLiteral("selectionEndIndex"), 0}}},
        {QStringLiteral("returnSubscriptions"), subscriptions},
        {QStringLiteral("additionalParams"), additional},
        {QStringLiteral("commandList"),
         QJsonArray{command(QStringLiteral("next_field"), QStringLiteral("next field")),
                    command(QStringLiteral("prev_field"), QStringLiteral("previous field"))}},
        {QStringLiteral("microphone"), microphone},
    };
    return QJsonObject{{QStringLiteral("apiVersion"), kApiVersion},
                       {QStringLiteral("method"), QStringLiteral("STARTDICTATION")},
                       {QStringLiteral("params"), params}};
}

QByteArray StartDictationMessage::toFrame() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

QByteArray StartDictationMessage::audioDoneFrame()
{
    const QJsonObject message{{QStringLiteral("apiVersion"), kApiVersion},
                              {QStringLiteral("method"), QStringLiteral("AUDIODONE")}};
    return QJsonDocument(message).toJson(QJsonDocument::Indented);
}

int StartDictationMessage::characterCount(const QString& text)
{
    // Counts grapheme boundaries, that is user-perceived characters rather than UTF-16 units: "e"
    // plus a combining acute is two QChars but counts 1, and so does an emoji stored as a
    // surrogate pair. selectionOffset uses this count.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}
