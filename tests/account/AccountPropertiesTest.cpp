/*
 * Checks AccountProperties' JSON decoding case by case. It covers which bodies decode, which
 * values the two listed text members take, and that a failed decode always leaves an error text.
 * It then checks that encoding leaves out an absent member and decodes back to an equal value.
 */
#include <gtest/gtest.h>

#include "account/AccountProperties.h"

TEST(AccountPropertiesTest, DecodesOnlyObjectsWhoseListedMembersAreText)
{
    struct Case
    {
        QByteArray body;
        bool decodes;
        std::optional<QString> enabled;
        std::optional<QString> topicEngine;
    };
    // Each row gives the reply body, whether it decodes, and the expected enabled and topicEngine
    // values; the two values are read only when the row decodes.
    const Case cases[] = {
        {R"({"enabled":"true"})", true, QStringLiteral("true"), std::nullopt},
        {R"({"enabled":"true","topicEngine":"General Medicine"})", true, QStringLiteral("true"),
         QStringLiteral("General Medicine")},
        {R"({})", true, std::nullopt, std::nullopt},
        // Null is absence; members not listed are ignored whatever their type.
        {R"({"enabled":null,"topicEngine":null,"quota":12,"flags":{"a":true}})", true, std::nullopt, std::nullopt},
        {R"({"enabled":"false","lastLogin":"yesterday","plan":"gold"})", true, QStringLiteral("false"), std::nullopt},
        // A listed member of another type fails the whole reply.
        {R"({"enabled":true})", false, std::nullopt, std::nullopt},
        {R"({"enabled":"true","topicEngine":7})", false, std::nullopt, std::nullopt},
        {R"({"enabled":"true","plan":["gold"]})", false, std::nullopt, std::nullopt},
        {R"({"enabled":"true","lastLogin":{}})", false, std::nullopt, std::nullopt},
        // Not one JSON object.
        {R"(["enabled"])", false, std::nullopt, std::nullopt},
        {"<html><body>Internal Server Error</body></html>", false, std::nullopt, std::nullopt},
        {"", false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<AccountProperties> properties = AccountProperties::fromJson(c.body, &error);
        // ASSERT stops this test at the first wrong decode outcome, and the streamed body names
        // the case that failed.
        ASSERT_EQ(properties.has_value(), c.decodes) << c.body.toStdString();
        if (properties) {
            EXPECT_EQ(properties->enabled, c.enabled) << c.body.toStdString();
            EXPECT_EQ(properties->topicEngine, c.topicEngine) << c.body.toStdString();
        } else {
            // A refused body must always explain itself through the error out-parameter.
            EXPECT_FALSE(error.isEmpty()) << c.body.toStdString();
        }
    }
}

TEST(AccountPropertiesTest, RoundTripsThroughJson)
{
    // The one absent member is expected to be left out of the encoded text entirely, not written
    // as null.
    const AccountProperties properties{QStringLiteral("2024-01-01"), QStringLiteral("gold"), std::nullopt,
                                       QStringLiteral("true")};
    EXPECT_FALSE(properties.toJson().contains(QStringLiteral("topicEngine")));
    EXPECT_EQ(AccountProperties::fromJson(properties.toJson()), properties);
}
