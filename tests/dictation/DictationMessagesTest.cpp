/*
 * Tests the dictation protocol's JSON handling. Dictation::fromFrame decodes a service frame into
 * optional fields, ignores unknown keys, treats null as absent, and rejects the whole frame, with
 * a reason, when any value has the wrong type or the text is not a JSON object. Dictation::toJson
 * writes only the fields that are set, and fromJson reads them back equal. StartDictationMessage
 * builds the start and audio-done frames as indented JSON and counts context length in
 * user-perceived characters.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "dictation/Dictation.h"
#include "dictation/StartDictationMessage.h"

namespace {

// The keys apiVersion, id, markers and maxAlternates have no field and are skipped. text and
// substitutedText are read as separate values.
TEST(DictationDecodeTest, ReadsTheServicesTextMessageAndIgnoresKeysNoRecordNames)
{
    const QString frame = QStringLiteral(R"({"apiVersion":"1.1","method":"TEXT","id":"d-17",
        "data":{"kind":"STABLETEXT","textDone":false,"text":"hello there","substitutedText":"Hello there.",
                "markers":[{"a":1}],"maxAlternates":3}})");
    const auto message = Dictation::fromFrame(frame);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->method, QStringLiteral("TEXT"));
    ASSERT_TRUE(message->data);
    EXPECT_EQ(message->data->kind, QStringLiteral("STABLETEXT"));
    EXPECT_EQ(message->data->textDone, false);
    EXPECT_EQ(message->data->text, QStringLiteral("hello there"));
    EXPECT_EQ(message->data->substitutedText, QStringLiteral("Hello there."));
    EXPECT_FALSE(message->error);
    EXPECT_FALSE(message->commandData);
}

// An error object gives reason and message, and command numbers are read as doubles, for example
// audio_offset 1.5.
TEST(DictationDecodeTest, ReadsAnswerErrorsAndCommands)
{
    const auto refused = Dictation::fromFrame(
        QStringLiteral(R"({"method":"STARTDICTATION","error":{"reason":"AUTH_FAILED","message":"no"}})"));
    ASSERT_TRUE(refused && refused->error);
    EXPECT_EQ(refused->error->reason, QStringLiteral("AUTH_FAILED"));
    EXPECT_EQ(refused->error->message, QStringLiteral("no"));

    const auto command = Dictation::fromFrame(QStringLiteral(
        R"({"method":"COMMAND","commandData":{"word":"next field","id":"next_field","audio_offset":1.5,"audio_length":0.25}})"));
    ASSERT_TRUE(command && command->commandData);
    EXPECT_EQ(command->commandData->word, QStringLiteral("next field"));
    EXPECT_EQ(command->commandData->id, QStringLiteral("next_field"));
    EXPECT_EQ(command->commandData->audio_offset, 1.5);
    EXPECT_EQ(command->commandData->audio_length, 0.25);
}

// JSON null leaves a field empty, just as a missing key does, and an empty object "{}" still
// decodes.
TEST(DictationDecodeTest, NullAndMissingKeysLeaveFieldsEmpty)
{
    const auto message =
        Dictation::fromFrame(QStringLiteral(R"({"method":null,"data":{"kind":null,"textDone":null},"text":null})"));
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->method);
    EXPECT_FALSE(message->text);
    ASSERT_TRUE(message->data);
    EXPECT_FALSE(message->data->kind);
    EXPECT_FALSE(message->data->textDone);
    EXPECT_TRUE(Dictation::fromFrame(QStringLiteral("{}")));
}

TEST(DictationDecodeTest, AValueOfTheWrongTypeFailsTheWholeMessage)
{
    const char* const frames[] = {
        R"({"method":"TEXT","data":{"textDone":"true"}})",
        R"({"method":"TEXT","data":{"kind":1}})",
        R"({"method":"TEXT","data":"final"})",
        R"({"method":7})",
        R"({"method":"COMMAND","commandData":{"audio_offset":"1.5"}})",
        R"({"method":"STARTDICTATION","error":"AUTH_FAILED"})",
        R"({"method":"STARTDICTATION","error":{"reason":["AUTH_FAILED"]}})",
        R"(["method","TEXT"])",
        R"({"method":"TEXT")",
        "not json at all",
        "",
    };
    // Every frame must fail, and each must report a non-empty reason through `why`. Streaming the
    // frame names the input that broke.
    for (const char* frame : frames) {
        QString why;
        EXPECT_FALSE(Dictation::fromFrame(QString::fromUtf8(frame), &why)) << frame;
        EXPECT_FALSE(why.isEmpty()) << frame;
    }
}

// Only kind, textDone and text are set in data, and only word and audio_offset in commandData, so
// only those keys appear. The key lists are alphabetical because QJsonObject::keys() returns them
// sorted.
TEST(DictationEncodeTest, WritesOnlyTheFieldsThatAreSetAndReadsBackTheSame)
{
    Dictation message;
    message.method = QStringLiteral("TEXT");
    message.data = DataObject{QStringLiteral("HYPOTHESISTEXT"), true, QStringLiteral("a"), std::nullopt};
    message.commandData = MidDictationCommand{QStringLiteral("w"), std::nullopt, 2.0, std::nullopt};
    const QJsonObject json = message.toJson();
    EXPECT_EQ(json.keys(),
              (QStringList{QStringLiteral("commandData"), QStringLiteral("data"), QStringLiteral("method")}));
    EXPECT_EQ(json.value(QStringLiteral("data")).toObject().keys(),
              (QStringList{QStringLiteral("kind"), QStringLiteral("text"), QStringLiteral("textDone")}));
    EXPECT_EQ(json.value(QStringLiteral("commandData")).toObject().keys(),
              (QStringList{QStringLiteral("audio_offset"), QStringLiteral("word")}));
    EXPECT_EQ(Dictation::fromJson(json), message);
}

// A fully filled start message shared by the StartDictationMessage tests.
StartDictationMessage sampleStart()
{
    StartDictationMessage message;
    message.userName = QStringLiteral("alice");
    message.password = QStringLiteral("s3cret");
    message.contextText = QStringLiteral("ab");
    message.clientInfo = {{QStringLiteral("clientVendor"), QStringLiteral("Dravik")},
                          {QStringLiteral("clientProduct"), QStringLiteral("Quillmarsh for macOS")},
                          {QStringLiteral("clientVersion"), QStringLiteral("QMX Version: 1, OS Version: 12.0.0")}};
    message.microphone = QStringLiteral("Built-in Microphone");
    return message;
}

// userName becomes params.id and password becomes authorization. selectionOffset equals
// characterCount of the context, so "ab" gives 2, and selectionEndIndex is 0. sampleRate must be a
// JSON number rather than a string. The two commands and their string weight "1" are fixed and
// appear whatever the input.
TEST(StartDictationMessageTest, CarriesEveryFieldTheServiceReads)
{
    const QJsonObject json = QJsonDocument::fromJson(sampleStart().toFrame()).object();
    EXPECT_EQ(json.value(QStringLiteral("apiVersion")), QStringLiteral("1.1"));
    EXPECT_EQ(json.value(QStringLiteral("method")), QStringLiteral("STARTDICTATION"));
    const QJsonObject params = json.value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("id")), QStringLiteral("alice"));
    EXPECT_EQ(params.value(QStringLiteral("authorization")), QStringLiteral("s3cret"));
    const QJsonObject format = params.value(QStringLiteral("audioFormat")).toObject();
    EXPECT_EQ(format.value(QStringLiteral("encoding")), QStringLiteral("pcm-16khz"));
    EXPECT_TRUE(format.value(QStringLiteral("sampleRate")).isDouble());
    EXPECT_EQ(format.value(QStringLiteral("sampleRate")).toInt(), 16000);
    const QJsonObject context = params.value(QStringLiteral("snsContext")).toObject();
    EXPECT_EQ(context.value(QStringLiteral("dictationContextText")), QStringLiteral("ab"));
    EXPECT_EQ(context.value(QStringLiteral("selectionOffset")).toInt(), 2);
    // The default of -1 makes a missing key fail this check instead of reading as 0.
    EXPECT_EQ(context.value(QStringLiteral("selectionEndIndex")).toInt(-1), 0);
    EXPECT_EQ(params.value(QStringLiteral("returnSubscriptions")).toArray(),
              QJsonArray{QStringLiteral("HYPOTHESISTEXT")});
    EXPECT_EQ(params.value(QStringLiteral("additionalParams")).toObject().value(QStringLiteral("clientProduct")),
              QStringLiteral("Quillmarsh for macOS"));
    const QJsonArray commands = params.value(QStringLiteral("commandList")).toArray();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].toObject(), (QJsonObject{{QStringLiteral("commandId"), QStringLiteral("next_field")},
                                                   {QStringLiteral("commandPhrase"), QStringLiteral("next field")},
                                                   {QStringLiteral("weight"), QStringLiteral("1")}}));
    EXPECT_EQ(commands[1].toObject(), (QJsonObject{{QStringLiteral("commandId"), QStringLiteral("prev_field")},
                                                   {QStringLiteral("commandPhrase"), QStringLiteral("previous field")},
                                                   {QStringLiteral("weight"), QStringLiteral("1")}}));
    EXPECT_EQ(params.value(QStringLiteral("microphone")), QStringLiteral("Built-in Microphone"));
}

// Setting stableText appends STABLETEXT after the HYPOTHESISTEXT subscription that is always sent.
TEST(StartDictationMessageTest, StableTextAddsTheSecondSubscription)
{
    StartDictationMessage message = sampleStart();
    message.stableText = true;
    EXPECT_EQ(message.toJson()
                  .value(QStringLiteral("params"))
                  .toObject()
                  .value(QStringLiteral("returnSubscriptions"))
                  .toArray(),
              (QJsonArray{QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("STABLETEXT")}));
}

TEST(StartDictationMessageTest, FramesArePrettyPrinted)
{
    // QJsonDocument's indented format puts each top-level key on its own line with four spaces,
    // which is what this substring checks for.
    EXPECT_TRUE(sampleStart().toFrame().contains("\n    \"method\": \"STARTDICTATION\""));
    const QByteArray done = StartDictationMessage::audioDoneFrame();
    EXPECT_TRUE(done.contains('\n'));
    // The audio-done frame carries only apiVersion and method.
    EXPECT_EQ(QJsonDocument::fromJson(done).object(),
              (QJsonObject{{QStringLiteral("apiVersion"), QStringLiteral("1.1")},
                           {QStringLiteral("method"), QStringLiteral("AUDIODONE")}}));
}

// Counts grapheme clusters, not UTF-16 units. The accented word is 5 units but 4 characters. "ok "
// plus one emoji outside the basic plane is 5 units but 4 characters. The joined sequence plus "!"
// is 6 units but 2 characters. The flag is 4 units but 1 character.
TEST(StartDictationMessageTest, ContextLengthCountsUserPerceivedCharacters)
{
    const struct
    {
        QString text;
        int count;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {QStringLiteral("cafe\u0301"), 4},                  // e + combining acute
        {QStringLiteral("ok \U0001F44D"), 4},               // an emoji outside the basic plane
        {QStringLiteral("\U0001F469\u200D\U0001F4BB!"), 2}, // a joined emoji sequence
        {QStringLiteral("\U0001F1E8\U0001F1E6"), 1},        // a flag
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartDictationMessage::characterCount(c.text), c.count) << c.text.toStdString();
    }
}

} // namespace
