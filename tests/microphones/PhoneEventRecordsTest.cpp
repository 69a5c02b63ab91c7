/*
 * Checks the strict JSON decoding of phone event and destination records. Parameterized rows each
 * take a complete valid record, change or remove one member, and assert only whether decoding
 * yields a value. The other tests check which JSON keys fill which fields, that statistics are
 * read only under their hyphenated JSON keys, that toJson followed by fromJson gives an equal
 * record, and that a destination's minute survives as an exact 64-bit integer, even past what a
 * double holds.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "microphones/DestinationCodable.h"
#include "microphones/EventCodable.h"

namespace {

QJsonObject object(const char* json)
{
    // Invalid JSON or a top-level array yields an empty object.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// An event with every required member; rows change one member.
QJsonObject baseEvent()
{
    // Statistics use their hyphenated JSON keys; eventData and done are left out so the rows can
    // add them.
    return object(R"({"destinationId": "4815162342000001", "user": "dr.quill", "eventClass": "dictation",
                      "event": "key-pressed", "id": "d-1", "profile": "dr.quill", "statsString": "",
                      "queuedTime": 1765531200000.5,
                      "statsAsProperties": {"connection-type": "wifi", "audio-format": "ogg",
                                            "microphone": "Quillmarsh Mobile Microphone 1.21.0",
                                            "AudioURL": "/audio/a-1", "tObserverKey": "k-1"}})");
}

struct EventRow
{
    const char* name;
    const char* key;
    QJsonValue value; // Undefined removes the member
    bool decodes;
};

class EventDecoding : public ::testing::TestWithParam<EventRow>
{
};

TEST_P(EventDecoding, DecodesOnlyWithTheRightTypes)
{
    const EventRow& row = GetParam();
    QJsonObject json = baseEvent();
    // Undefined removes the member; any other value inserts it or overwrites the base one.
    if (row.value.isUndefined()) {
        json.remove(QString::fromLatin1(row.key));
    } else {
        json.insert(QString::fromLatin1(row.key), row.value);
    }
    EXPECT_EQ(EventCodable::fromJson(json).has_value(), row.decodes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EventDecoding,
    ::testing::Values(EventRow{"queuedTimeMissing", "queuedTime", QJsonValue::Undefined, false},
                      EventRow{"queuedTimeInteger", "queuedTime", 12, true},
                      EventRow{"statsMissing", "statsAsProperties", QJsonValue::Undefined, false},
                      EventRow{"statsNotObject", "statsAsProperties", QStringLiteral("{}"), false},
                      EventRow{"statsEmpty", "statsAsProperties", QJsonObject(), true},
                      EventRow{"userNumber", "user", 5, false}, EventRow{"userNull", "user", QJsonValue::Null, false},
                      EventRow{"eventDataNull", "eventData", QJsonValue::Null, true},
                      EventRow{"eventDataNumber", "eventData", 3, false},
                      EventRow{"doneNull", "done", QJsonValue::Null, true}, EventRow{"doneOne", "done", 1, false},
                      EventRow{"doneTrue", "done", true, true}, EventRow{"urlBool", "url", false, false},
                      EventRow{"unknownMember", "somethingNew", QStringLiteral("x"), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventCodableTest, KeepsEveryFieldAndTheStatisticsUnderTheirJsonKeys)
{
    QJsonObject json = baseEvent();
    // eventData is absent from the base, so it is added here to check that it is read.
    json.insert(QStringLiteral("eventData"), QStringLiteral("next-field-action"));
    const auto event = EventCodable::fromJson(json);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->eventClass, QStringLiteral("dictation"));
    EXPECT_EQ(event->eventData, QStringLiteral("next-field-action"));
    EXPECT_EQ(event->queuedTime, 1765531200000.5);
    EXPECT_EQ(event->statsAsProperties.connectionType, QStringLiteral("wifi"));
    EXPECT_EQ(event->statsAsProperties.audioformat, QStringLiteral("ogg"));
    EXPECT_EQ(event->statsAsProperties.tObserverKey, QStringLiteral("k-1"));
    // done is absent from the base record and reads as false.
    EXPECT_FALSE(event->done);
    // The statistics carry no destinationId key, so that optional stays empty.
    EXPECT_FALSE(event->statsAsProperties.destinationId);
    // What is written reads back the same.
    EXPECT_EQ(EventCodable::fromJson(event->toJson()), event);
}

TEST(EventCodableTest, StatisticsUnderTheFieldNamesInsteadOfTheJsonKeysAreNotRead)
{
    QJsonObject json = baseEvent();
    // Replaces the whole statistics object; only microphone has the same name as field and key.
    json.insert(QStringLiteral("statsAsProperties"),
                object(R"({"connectionType": "wifi", "audioformat": "ogg", "microphone": "m 1"})"));
    const auto event = EventCodable::fromJson(json);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->statsAsProperties.connectionType);
    EXPECT_FALSE(event->statsAsProperties.audioformat);
    EXPECT_EQ(event->statsAsProperties.microphone, QStringLiteral("m 1"));
}

TEST(EventCodableTest, ABodyThatIsNotOneObjectIsNoEvent)
{
    // An array, an empty body and truncated JSON all give no event; the serialized base record
    // gives one.
    EXPECT_FALSE(EventCodable::fromJsonData(QByteArrayLiteral("[]")));
    EXPECT_FALSE(EventCodable::fromJsonData(QByteArrayLiteral("")));
    EXPECT_FALSE(EventCodable::fromJsonData(QByteArrayLiteral("{\"user\":")));
    EXPECT_TRUE(EventCodable::fromJsonData(QJsonDocument(baseEvent()).toJson()));
}

struct DestinationRow
{
    const char* name;
    const char* json;
    bool decodes;
    qint64 minute;
};

class DestinationDecoding : public ::testing::TestWithParam<DestinationRow>
{
};

TEST_P(DestinationDecoding, DecodesStrictlyAndKeepsTheMinuteExactly)
{
    const DestinationRow& row = GetParam();
    const auto destination = DestinationCodable::fromJsonData(QByteArray(row.json));
    // A failure stops the row here, before lastRequestedMinute would be read.
    ASSERT_EQ(destination.has_value(), row.decodes);
    if (destination) {
        EXPECT_EQ(destination->lastRequestedMinute, row.minute);
    }
}

// Adjacent string literals join, so each row's fields go in just before the closing brace after
// the fixed members.
#define DESTINATION(fields) R"({"userSuppliedId": "1234", "displayName": "Desk", "user": "dr.quill", )" fields "}"

INSTANTIATE_TEST_SUITE_P(
    Rows, DestinationDecoding,
    ::testing::Values(
        DestinationRow{"plain", DESTINATION(R"("lastRequestedMinute": 29425520)"), true, 29425520},
        DestinationRow{"beyondDoublePrecision", DESTINATION(R"("lastRequestedMinute": 9007199254740993)"), true,
                       9007199254740993LL},
        DestinationRow{"largest", DESTINATION(R"("lastRequestedMinute": 9223372036854775807)"), true,
                       9223372036854775807LL},
        DestinationRow{"smallest", DESTINATION(R"("lastRequestedMinute": -9223372036854775808)"), true,
                       std::numeric_limits<qint64>::min()},
        DestinationRow{"fraction", DESTINATION(R"("lastRequestedMinute": 12.5)"), false, 0},
        DestinationRow{"beyond64Bits", DESTINATION(R"("lastRequestedMinute": 9223372036854775808)"), false, 0},
        DestinationRow{"minuteAsText", DESTINATION(R"("lastRequestedMinute": "12")"), false, 0},
        DestinationRow{"minuteMissing", DESTINATION(R"("features": "x")"), false, 0},
        DestinationRow{"microphoneType", DESTINATION(R"("destinationType": "microphone", "lastRequestedMinute": 1)"),
                       true, 1},
        DestinationRow{"otherType", DESTINATION(R"("destinationType": "phone", "lastRequestedMinute": 1)"), false, 0},
        DestinationRow{"typeInOtherCase", DESTINATION(R"("destinationType": "Microphone", "lastRequestedMinute": 1)"),
                       false, 0},
        DestinationRow{"featuresNumber", DESTINATION(R"("features": 2, "lastRequestedMinute": 1)"), false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Without destinationType or features both stay empty, and writing and rereading keeps the minute
// that is beyond double precision exactly.
TEST(DestinationCodableTest, WithoutTypeTheFieldIsAbsentAndTheRecordRoundTrips)
{
    const auto destination =
        DestinationCodable::fromJsonData(QByteArray(DESTINATION(R"("lastRequestedMinute": 9007199254740993)")));
    ASSERT_TRUE(destination);
    EXPECT_FALSE(destination->destinationType);
    EXPECT_FALSE(destination->features);
    EXPECT_EQ(DestinationCodable::fromJsonData(QJsonDocument(destination->toJson()).toJson()), destination);
}

} // namespace
