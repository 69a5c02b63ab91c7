/*
 * Checks UserListStore, which keeps JSON entries per user and per list and applies change requests
 * made of "add", "update" and "remove" parts. The first test seeds a fresh store with two
 * Substitutions entries for "ann", runs a table of requests against it, and compares the refusal
 * status and the spoken values left in list order. The second test checks what an add gives a
 * Vocabulary entry, and that the entry appears only in its owner's list of that kind.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "SubstitutionVocabularyRoutes.h"

namespace {

using List = UserListStore::List;

// Malformed text gives a null document, whose object() is empty, so a broken literal shows up as
// an empty request rather than a crash.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A change request is applied as a whole or refused as a whole, so a test that injects nothing sees the list
// exactly as the client's requests left it.
TEST(UserListStore, ChangeRequestsApplyWhollyOrNotAtAll)
{
    // Each case holds a request, the status expected when the store refuses it, and the spoken
    // values afterwards, joined by spaces.
    const struct
    {
        const char* change;
        int refusal; // 0 when applied
        const char* spokenAfter;
    } cases[] = {
        {R"({"add":[{"spoken":"c","id":"forged"}],"update":[],"remove":[]})", 0, "a b c"},
        {R"({"update":[{"id":"k1","spoken":"A"}]})", 0, "A b"},
        {R"({"remove":["k2"]})", 0, "a"},
        {R"({"remove":["k1"],"update":[{"id":"k9","spoken":"x"}]})", 404, "a b"},
        {R"({"remove":["k1","k1"]})", 404, "a b"},
        {R"({"update":[{"spoken":"no id"}]})", 400, "a b"},
        {R"({"add":[{"spoken":1}]})", 400, "a b"},
        {R"({"add":{}})", 400, "a b"},
        {R"({"remove":[7]})", 400, "a b"},
    };
    for (const auto& c : cases) {
        // A fresh store per case, so one case's changes never carry into the next.
        UserListStore store;
        store.setEntries(QStringLiteral("ann"), List::Substitutions,
                         {object(R"({"id":"k1","spoken":"a"})"), object(R"({"id":"k2","spoken":"b"})")});
        const auto refused = store.apply(QStringLiteral("ann"), List::Substitutions, object(c.change));
        EXPECT_EQ(refused ? refused->status : 0, c.refusal) << c.change;
        QStringList spoken;
        for (const QJsonObject& entry : store.entries(QStringLiteral("ann"), List::Substitutions)) {
            spoken.append(entry.value(QStringLiteral("spoken")).toString());
        }
        // The seeded entries read "a b". The k9 case is refused with 404 and still reads "a b",
        // which shows that the k1 removal in the same request was not applied either.
        EXPECT_EQ(spoken.join(QLatin1Char(' ')), QString::fromUtf8(c.spokenAfter)) << c.change;
    }
}

// The "spoken" key is dropped because it is not one of the vocabulary list's keys.
TEST(UserListStore, NewEntriesGetAnIdAndTheirOwnerAndKeepOnlyTheListsKeys)
{
    UserListStore store;
    ASSERT_FALSE(
        store.apply(QStringLiteral("ann"), List::Vocabulary,
                    object(R"({"add":[{"written":"zEdu","soundsLike":"zee edu","spoken":"not a word key"}]})")));
    const QJsonObject added = store.entries(QStringLiteral("ann"), List::Vocabulary).value(0);
    EXPECT_FALSE(added.value(QStringLiteral("id")).toString().isEmpty());
    EXPECT_EQ(added.value(QStringLiteral("ownerName")).toString(), QStringLiteral("ann"));
    EXPECT_FALSE(added.contains(QStringLiteral("spoken")));
    EXPECT_TRUE(store.entries(QStringLiteral("bob"), List::Vocabulary).isEmpty());
    EXPECT_TRUE(store.entries(QStringLiteral("ann"), List::Substitutions).isEmpty());
}

} // namespace
