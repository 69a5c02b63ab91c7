/*
 * Checks how substitution and vocabulary records and their change requests become JSON and are
 * read back, with no window or network involved. Expected and actual JSON are both normalized
 * through the two helpers before they are compared. Decoding is checked to accept absent or null
 * fields and unknown keys, and to reject the whole list or request when a known field has the
 * wrong JSON type.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "core/Substitutions.h"
#include "core/Vocabulary.h"
#include "lists/Modify_Substitutions.h"
#include "lists/Modify_Vocabulary.h"

namespace {

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Compact text of an object. QJsonObject keeps its keys sorted, so {"b":1,"a":2} and {"a":2,"b":1}
// give the same text, and the expected strings need no particular key order.
std::string text(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
}

TEST(ListRecordsTest, ChangeRequestsCarryAllThreeListsAndOnlyPresentFields)
{
    // Neither new record has an id. The expected JSON leaves the id out and sends the null written
    // or soundsLike string as "".
    Substitutions newSubstitution;
    newSubstitution.spoken = QStringLiteral("b p");
    newSubstitution.written = QString();
    newSubstitution.type = QStringLiteral("Literal");
    Vocabulary newWord;
    newWord.written = QStringLiteral("Quillmarsh");
    newWord.soundsLike = QString();
    // As received without an owner, then edited: the owner stays absent, the rest goes back as it came.
    Substitutions edited = *Substitutions::fromJson(
        object(R"({"id":"s-9","spoken":"old","written":"old","ownerName":null,"type":"Regex"})"));
    edited.spoken = QStringLiteral("new");

    // Each request built by adding, updating or removing carries all three arrays, empty ones
    // included. A default-built request carries none of them and encodes as {}.
    const struct
    {
        const char* name;
        QJsonObject actual;
        const char* expected;
    } cases[] = {
        {"new substitution", Modify_Substitutions::adding(newSubstitution).toJson(),
         R"({"add":[{"spoken":"b p","type":"Literal","written":""}],"remove":[],"update":[]})"},
        {"edited substitution", Modify_Substitutions::updating(edited).toJson(),
         R"({"add":[],"remove":[],"update":[{"id":"s-9","spoken":"new","type":"Regex","written":"old"}]})"},
        {"removed substitution", Modify_Substitutions::removing(QStringLiteral("s-1")).toJson(),
         R"({"add":[],"remove":["s-1"],"update":[]})"},
        {"new word", Modify_Vocabulary::adding(newWord).toJson(),
         R"({"add":[{"soundsLike":"","written":"Quillmarsh"}],"remove":[],"update":[]})"},
        {"removed word", Modify_Vocabulary::removing(QStringLiteral("v-2")).toJson(),
         R"({"add":[],"remove":["v-2"],"update":[]})"},
        {"nothing at all", Modify_Vocabulary{}.toJson(), "{}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.actual), text(object(c.expected))) << c.name;
    }
}

TEST(ListRecordsTest, ListsDecodeStrictly)
{
    // Nulls, empty objects and unknown keys, nested ones too, are accepted. One wrong-typed known
    // field, one non-object element, a top-level object or non-JSON text rejects the whole list
    // instead of dropping the bad entry. The count is read only when the list decodes.
    const struct
    {
        const char* json;
        bool readable;
        qsizetype count;
    } cases[] = {
        {"[]", true, 0},
        {R"([{"id":"1","spoken":"a","written":"b","ownerName":"o","type":"Literal"}])", true, 1},
        {R"([{"id":null,"spoken":null}, {}])", true, 2},
        {R"([{"id":"1","extra":5,"nested":{"x":[1]}}])", true, 1},
        {R"([{"id":"1"},{"id":2}])", false, 0},
        {R"([{"spoken":["a"]}])", false, 0},
        {R"([{"type":true}])", false, 0},
        {R"([{"id":"1"}, "text"])", false, 0},
        {R"({"error":"Service down"})", false, 0},
        {"not json", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const auto list = Substitutions::listFromJson(QByteArray(c.json));
        EXPECT_EQ(list.has_value(), c.readable) << c.json;
        if (list) {
            EXPECT_EQ(list->size(), c.count) << c.json;
        }
    }
}

TEST(ListRecordsTest, DecodedEntriesKeepTheirFieldsAndDropUnknownKeys)
{
    const auto substitutions = Substitutions::listFromJson(
        R"([{"id":"s1","spoken":"b i d","written":"twice daily","ownerName":"ann","type":"Literal","extra":1},
            {"id":"s2","spoken":null}])");
    ASSERT_TRUE(substitutions);
    const Substitutions full{QStringLiteral("s1"), QStringLiteral("b i d"), QStringLiteral("twice daily"),
                             QStringLiteral("ann"), QStringLiteral("Literal")};
    EXPECT_EQ(substitutions->at(0), full);
    EXPECT_EQ(
        text(substitutions->at(0).toJson()),
        text(object(R"({"id":"s1","spoken":"b i d","written":"twice daily","ownerName":"ann","type":"Literal"})")));
    // The second entry's null spoken is left out on encoding, so only its id goes back.
    EXPECT_EQ(text(substitutions->at(1).toJson()), R"({"id":"s2"})");

    const auto words = Vocabulary::listFromJson(R"([{"id":"v1","written":"zEdu","soundsLike":"zee edu","x":null}])");
    ASSERT_TRUE(words);
    EXPECT_EQ(words->at(0), (Vocabulary{QStringLiteral("v1"), QStringLiteral("zEdu"), QStringLiteral("zee edu"), {}}));
    EXPECT_FALSE(Vocabulary::listFromJson(R"([{"soundsLike":7}])"));
    EXPECT_FALSE(Vocabulary::listFromJson(R"([{"ownerName":{}}])"));
}

TEST(ListRecordsTest, ChangeRequestsReadBackStrictly)
{
    const auto request = Modify_Substitutions::fromJson(
        object(R"({"add":[],"update":[{"id":"1","spoken":"a","unknown":3}],"remove":null})"));
    ASSERT_TRUE(request);
    // add, update and remove are optional: an empty array reads as present and empty, while null
    // reads as absent.
    EXPECT_EQ(request->add, QList<Substitutions>{});
    EXPECT_EQ(request->update->at(0).spoken, QStringLiteral("a"));
    EXPECT_FALSE(request->remove);
    // Ids that are not strings, an add that is not an array, or a wrong-typed field inside an
    // update entry each reject the whole request.
    EXPECT_FALSE(Modify_Substitutions::fromJson(object(R"({"remove":[1]})")));
    EXPECT_FALSE(Modify_Vocabulary::fromJson(object(R"({"add":{}})")));
    EXPECT_FALSE(Modify_Vocabulary::fromJson(object(R"({"update":[{"written":false}]})")));
}

} // namespace
