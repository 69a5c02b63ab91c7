/*
 * Tests for the password rule sets, the strength rating and its messages, how characters are
 * sorted into rule kinds, and the hex colour parser. Two helpers feed the tests: one builds rule
 * lists of a chosen length, and one runs a full check against the rule set of a strength. Rating
 * tests pass lists of chosen lengths and compare the result with a table. Message tests show that
 * the message names the first required rule left unmet, while the rating counts every kind the
 * password meets.
 */
#include <gtest/gtest.h>

#include "account/ColorFromHex.h"
#include "account/PasswordRules.h"
#include "account/PasswordStrengthManager.h"

namespace {

using Rule = ValidationRequiredRule;

// Returns the first count kinds of a fixed six-kind order, wrapping around past six. Count 3 gives
// lowerCase, uppercase, digit; count 8 repeats lowerCase and uppercase; count 0 gives an empty
// list.
ValidationRequiredRules rulesOfCount(int count)
{
    static const ValidationRequiredRules all{Rule::lowerCase,        Rule::uppercase,          Rule::digit,
                                             Rule::specialCharacter, Rule::oneUniqueCharacter, Rule::minimumLength};
    ValidationRequiredRules out;
    for (int i = 0; i < count; ++i) {
        out.append(all.at(i % all.size()));
    }
    return out;
}

// Passes the strength's required rules, minimum length and unique-character flag to the manager;
// the set's maximum length is not passed.
PasswordStrengthManager::Result check(PasswordStrength strength, const QString& password)
{
    const PasswordRules::RuleSet rules = PasswordRules::ruleSet(strength);
    return PasswordStrengthManager::checkPasswordStrength(password, rules.requiredRules, rules.minimumLength,
                                                          rules.checkUniqueCharacter);
}

} // namespace

TEST(PasswordRulesTest, RuleSetsHoldTheirFixedValues)
{
    EXPECT_EQ(PasswordRulesWeak::requiredRules(), ValidationRequiredRules{Rule::minimumLength});
    EXPECT_EQ(PasswordRulesMedium::requiredRules(),
              (ValidationRequiredRules{Rule::lowerCase, Rule::digit, Rule::minimumLength}));
    // The upper-case rule is asked for last.
    EXPECT_EQ(PasswordRulesStrong::requiredRules(),
              (ValidationRequiredRules{Rule::lowerCase, Rule::digit, Rule::specialCharacter, Rule::minimumLength,
                                       Rule::uppercase}));
    EXPECT_EQ(PasswordRulesWeak::minimumLength, 4);
    EXPECT_EQ(PasswordRulesMedium::minimumLength, 7);
    EXPECT_EQ(PasswordRulesStrong::minimumLength, 8);
    // All three sets share a maximum of 20 and leave the unique-character check off.
    for (const PasswordStrength strength :
         {PasswordStrength::weak, PasswordStrength::medium, PasswordStrength::strong}) {
        EXPECT_EQ(PasswordRules::ruleSet(strength).maximumLength, 20);
        EXPECT_FALSE(PasswordRules::ruleSet(strength).checkUniqueCharacter);
    }
    // Ratings 2 and 3 share one colour string.
    EXPECT_EQ(PasswordRules::colorForRating(0), QStringLiteral("F44336"));
    EXPECT_EQ(PasswordRules::colorForRating(1), QStringLiteral("FFC108"));
    EXPECT_EQ(PasswordRules::colorForRating(2), QStringLiteral("00C300"));
    EXPECT_EQ(PasswordRules::colorForRating(3), QStringLiteral("00C300"));
}

// Converting a strength to its raw name and back must give the same strength. The lookup is
// case-sensitive, so "Strong" fails, and an empty string gives no strength.
TEST(PasswordRulesTest, StrengthNamesRoundTrip)
{
    for (const PasswordStrength strength :
         {PasswordStrength::weak, PasswordStrength::medium, PasswordStrength::strong}) {
        EXPECT_EQ(passwordStrengthFromRaw(rawValue(strength)), strength);
    }
    EXPECT_EQ(rawValue(PasswordStrength::medium), QStringLiteral("medium"));
    EXPECT_FALSE(passwordStrengthFromRaw(QStringLiteral("Strong")));
    EXPECT_FALSE(passwordStrengthFromRaw(QString()));
}

// Rating 0 to 2 for each pair of required and satisfied counts. For example, r=3 and s=2 reads
// expected[2][2], which is 1; with one required kind, one satisfied kind still rates 0.
TEST(PasswordStrengthManagerTest, RatingTableForOneToFiveRequiredKinds)
{
    // Rows: required kinds 1..5; columns: satisfied kinds 0..6.
    const int expected[5][7] = {
        {0, 0, 2, 2, 2, 2, 2}, {0, 1, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 2, 2, 2},
        {0, 0, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 2, 2},
    };
    for (int r = 1; r <= 5; ++r) {
        for (int s = 0; s <= 6; ++s) {
            EXPECT_EQ(PasswordStrengthManager::rateStrength(rulesOfCount(r), rulesOfCount(s)), expected[r - 1][s])
                << "r=" << r << " s=" << s;
        }
    }
}

// With nothing required, the rating is 2 for nothing satisfied and 3 for anything more. With six
// or more required, s of 0 or 1 rates 0, 2 to 5 rates 1, s equal to r rates 2, and s above r rates
// 3. rulesOfCount(7) holds lowerCase twice.
TEST(PasswordStrengthManagerTest, RatingOutsideTheTable)
{
    struct Case
    {
        int r;
        int s;
        int rating;
    };
    const Case cases[] = {
        {0, 0, 2}, {0, 1, 3}, {0, 3, 3},            // nothing required
        {6, 7, 3}, {6, 6, 2}, {6, 5, 1}, {6, 2, 1}, // more kinds than the table covers
        {6, 1, 0}, {6, 0, 0}, {8, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordStrengthManager::rateStrength(rulesOfCount(c.r), rulesOfCount(c.s)), c.rating)
            << "r=" << c.r << " s=" << c.s;
    }
}

// Worked case: "abcdefg" under medium meets lowerCase and length, which makes s=2 of r=3, so the
// table gives 1. Digit is the first required kind it misses, so the message is "Need a digit". "
// " under weak meets length only, s=1 of r=1, so the rating is 0.
TEST(PasswordStrengthManagerTest, RatingsAndMessagesOfTheThreeSets)
{
    struct Case
    {
        PasswordStrength strength;
        QString password;
        int rating;
        QString message;
    };
    // The length message embeds the set's own minimum length.
    const QString min4 = QStringLiteral("Minimum 4 character(s) required");
    const QString min7 = QStringLiteral("Minimum 7 character(s) required");
    const QString min8 = QStringLiteral("Minimum 8 character(s) required");
    const Case cases[] = {
        {PasswordStrength::weak, QStringLiteral("abc"), 0, min4},
        {PasswordStrength::weak, QStringLiteral("abcd"), 2, QString()},
        // Only the length is met: the message is empty, yet the rating stays 0.
        {PasswordStrength::weak, QStringLiteral("    "), 0, QString()},
        // An upper-case letter counts towards the rating although the weak set does not ask for one.
        {PasswordStrength::weak, QStringLiteral("ABCD"), 2, QString()},
        {PasswordStrength::weak, QString(), 0, min4},
        {PasswordStrength::medium, QStringLiteral("abcdefg"), 1, QStringLiteral("Need a digit")},
        {PasswordStrength::medium, QStringLiteral("ABCDEFG!"), 2, QStringLiteral("Need a lowercase")},
        {PasswordStrength::medium, QStringLiteral("abcdef1"), 2, QString()},
        {PasswordStrength::medium, QStringLiteral("abc1"), 1, min7},
        {PasswordStrength::medium, QString(), 0, QStringLiteral("Need a lowercase")},
        {PasswordStrength::strong, QStringLiteral("abcdefg1"), 1, QStringLiteral("Need a special character")},
        {PasswordStrength::strong, QStringLiteral("abcdef1!"), 1, QStringLiteral("Need a uppercase")},
        {PasswordStrength::strong, QStringLiteral("Aa1!"), 1, min8},
        {PasswordStrength::strong, QStringLiteral("Aa1!aaaa"), 2, QString()},
        {PasswordStrength::strong, QStringLiteral("abc"), 0, QStringLiteral("Need a digit")},
        {PasswordStrength::strong, QString(), 0, QStringLiteral("Need a lowercase")},
    };
    for (const Case& c : cases) {
        const PasswordStrengthManager::Result result = check(c.strength, c.password);
        EXPECT_EQ(result.rating, c.rating) << c.password.toStdString();
        EXPECT_EQ(result.message, c.message) << c.password.toStdString();
    }
}

// satisfiedRules takes the text, the minimum length and whether to look for a unique character. A
// minimum of 99 keeps the length kind out of every single-character check.
TEST(PasswordStrengthManagerTest, EverySpecialCharacterCountsAndNoOther)
{
    const QString specials = QStringLiteral("!@#$%^&*()[]{}-_+=~`|:;\"'<>,./?");
    // Stops the test if the literal does not hold exactly the 31 characters the loop is meant to
    // cover.
    ASSERT_EQ(specials.size(), 31);
    for (const QChar c : specials) {
        EXPECT_TRUE(PasswordStrengthManager::satisfiedRules(QString(c), 99, false).contains(Rule::specialCharacter))
            << QString(c).toStdString();
    }
    for (const QString& other :
         {QStringLiteral(" "), QStringLiteral("\\"), QStringLiteral("§"), QStringLiteral("€"), QStringLiteral("\t")}) {
        EXPECT_FALSE(PasswordStrengthManager::satisfiedRules(other, 99, false).contains(Rule::specialCharacter))
            << other.toStdString();
    }
}

// Eight non-ASCII letters meet the minimum of 8, but they count as neither lower-case nor
// upper-case.
TEST(PasswordStrengthManagerTest, LettersBeyondAsciiCountOnlyForLength)
{
    // Accented Latin, Greek and Cyrillic letters, each a single user-perceived character.
    const QString letters = QStringLiteral("éÉλΛжЖçÇ");
    EXPECT_EQ(PasswordStrengthManager::satisfiedRules(letters, 8, false), ValidationRequiredRules{Rule::minimumLength});
    // A letter with a combining accent, and an emoji with a modifier, each count as one character.
    EXPECT_EQ(PasswordStrengthManager::characterCount(QStringLiteral("e\u0301") + QStringLiteral("👍🏽") +
                                                      QStringLiteral("ab")),
              4);
    // Taking 3 characters keeps the emoji and its modifier whole: "ab" plus the emoji, never half
    // of it.
    EXPECT_EQ(PasswordStrengthManager::leadingCharacters(QStringLiteral("ab👍🏽cd"), 3),
              QStringLiteral("ab👍🏽"));
}

// The kinds come back in a fixed order: lowerCase, uppercase, digit, special, unique, length. The
// order does not depend on where each character sits in the text. "!1Aa" has four characters, each
// used once, so it meets all six kinds.
TEST(PasswordStrengthManagerTest, SatisfiedKindsComeInTheirOwnOrder)
{
    EXPECT_EQ(PasswordStrengthManager::satisfiedRules(QStringLiteral("!1Aa"), 4, true),
              (ValidationRequiredRules{Rule::lowerCase, Rule::uppercase, Rule::digit, Rule::specialCharacter,
                                       Rule::oneUniqueCharacter, Rule::minimumLength}));
    // The unique-character kind is only looked for when asked.
    EXPECT_FALSE(
        PasswordStrengthManager::satisfiedRules(QStringLiteral("ab"), 1, false).contains(Rule::oneUniqueCharacter));
}

// Walks the required list in its own order and names the first kind missing from the satisfied
// list, whatever order the satisfied list has. The length message uses the length passed in, here
// 12. The result is empty when everything required is met or nothing is required.
TEST(PasswordStrengthManagerTest, MissingRuleMessageFollowsTheRequiredOrder)
{
    const ValidationRequiredRules required{Rule::oneUniqueCharacter, Rule::digit, Rule::minimumLength};
    EXPECT_EQ(PasswordStrengthManager::missingRuleMessage(required, {}, 9), QStringLiteral("Need a unique character"));
    EXPECT_EQ(PasswordStrengthManager::missingRuleMessage(required, {Rule::oneUniqueCharacter}, 9),
              QStringLiteral("Need a digit"));
    EXPECT_EQ(PasswordStrengthManager::missingRuleMessage(required, {Rule::digit, Rule::oneUniqueCharacter}, 12),
              QStringLiteral("Minimum 12 character(s) required"));
    EXPECT_EQ(PasswordStrengthManager::missingRuleMessage(required, required, 9), QString());
    EXPECT_EQ(PasswordStrengthManager::missingRuleMessage({}, {}, 9), QString());
}

// A text has a unique character when at least one character occurs exactly once. In "aab" that is
// b, while in "abab" every character occurs twice. Empty text has none.
TEST(PasswordStrengthManagerTest, UniqueCharacter)
{
    struct Case
    {
        QString text;
        bool unique;
    };
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("aa"), false},
        {QStringLiteral("aab"), true},
        {QStringLiteral("abab"), false},
        // "e" with a combining accent is one character, different from a plain "e".
        {QStringLiteral("ee\u0301e\u0301"), true},
        {QStringLiteral("e\u0301e\u0301"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordStrengthManager::hasUniqueCharacter(c.text), c.unique) << c.text.toStdString();
    }
}

// The parser accepts an optional "#", "0x" or "0X" prefix, surrounding whitespace, and lower-case
// digits.
TEST(ColorFromHexTest, FormsOfTheSameColour)
{
    // The reference colour is built from floats, and comparing rgba() values compares them at 8
    // bits per channel.
    const QColor red = QColor::fromRgbF(0xF4 / 255.0f, 0x43 / 255.0f, 0x36 / 255.0f, 1.0f);
    for (const QString& text : {QStringLiteral("F44336"), QStringLiteral("#F44336"), QStringLiteral("0xF44336"),
                                QStringLiteral("0XF44336"), QStringLiteral("  f44336 \n"), QStringLiteral("#f44336")}) {
        const std::optional<QColor> color = colorFrom(text, 1.0);
        ASSERT_TRUE(color) << text.toStdString();
        EXPECT_EQ(color->rgba(), red.rgba()) << text.toStdString();
    }
}

// Three digits double each digit, so F43 becomes FF4433. A fourth digit is alpha, so 8 becomes
// 0x88. For six digits the alpha argument sets the alpha, so 0.0 gives 0.
TEST(ColorFromHexTest, ShortFormsDoubleEachDigitAndEightDigitsCarryAlpha)
{
    struct Case
    {
        QString text;
        double alpha;
        QRgb rgba;
    };
    const Case cases[] = {
        {QStringLiteral("F43"), 1.0, qRgba(0xFF, 0x44, 0x33, 0xFF)},
        {QStringLiteral("#F438"), 1.0, qRgba(0xFF, 0x44, 0x33, 0x88)},
        {QStringLiteral("00C300"), 0.0, qRgba(0x00, 0xC3, 0x00, 0x00)},
        // Eight digits are RRGGBBAA: the argument does not count.
        {QStringLiteral("FFC10880"), 1.0, qRgba(0xFF, 0xC1, 0x08, 0x80)},
    };
    for (const Case& c : cases) {
        const std::optional<QColor> color = colorFrom(c.text, c.alpha);
        ASSERT_TRUE(color) << c.text.toStdString();
        EXPECT_EQ(color->rgba(), c.rgba) << c.text.toStdString();
    }
}

// A wrong digit count (5 or 9), a non-hex digit, empty text, a bare "#" or a colour name all give
// no colour.
TEST(ColorFromHexTest, TextsThatAreNoColour)
{
    for (const QString& text : {QStringLiteral("F4433"), QStringLiteral("G44336"), QStringLiteral("F4433600F"),
                                QString(), QStringLiteral("#"), QStringLiteral("red")}) {
        EXPECT_FALSE(colorFrom(text, 1.0)) << text.toStdString();
    }
}

// Each rating colour string from 0 to 3 must parse.
TEST(ColorFromHexTest, EveryRatingColourConverts)
{
    for (int rating = 0; rating <= 3; ++rating) {
        EXPECT_TRUE(colorFrom(PasswordRules::colorForRating(rating), 1.0)) << rating;
    }
}
