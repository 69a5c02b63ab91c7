#pragma once

#include <QString>

#include "account/PasswordStrength.h"
#include "account/ValidationRequiredRule.h"

// The rule sets of the three strength requirements. Fixed values only: nothing makes instances of them and nothing
// changes them while the application runs.

class PasswordRulesWeak
{
public:
    PasswordRulesWeak() = delete;
    static const ValidationRequiredRules& requiredRules();
    static constexpr int minimumLength = 4;
    static constexpr int maximumLength = 20;
    static constexpr bool checkUniqueCharacter = false;
};

class PasswordRulesMedium
{
public:
    PasswordRulesMedium() = delete;
    static const ValidationRequiredRules& requiredRules();
    static constexpr int minimumLength = 7;
    static constexpr int maximumLength = 20;
    static constexpr bool checkUniqueCharacter = false;
};

class PasswordRulesStrong
{
public:
    PasswordRulesStrong() = delete;
    // The upper-case rule comes last, after the length, so it is the last one a user is asked for.
    static const ValidationRequiredRules& requiredRules();
    static constexpr int minimumLength = 8;
    static constexpr int maximumLength = 20;
    static constexpr bool checkUniqueCharacter = false;
};

// The strength meter's colour per rating (0 to 3), as six-digit RGB texts.
class PasswordRules
{
public:
    PasswordRules() = delete;
    static inline const QString ratingZeroColor = QStringLiteral("F44336");  // red
    static inline const QString ratingOneColor = QStringLiteral("FFC108");   // amber
    static inline const QString ratingTwoColor = QStringLiteral("00C300");   // green
    static inline const QString ratingThreeColor = QStringLiteral("00C300"); // green

    // The colour text of a rating; ratings outside 0 to 3 are held to the nearest end.
    static QString colorForRating(int rating);

    // The rule list, minimum length and unique-character flag of one requirement, gathered for the window.
    struct RuleSet
    {
        ValidationRequiredRules requiredRules;
        int minimumLength = 0;
        int maximumLength = 0;
        bool checkUniqueCharacter = false;
    };
    static RuleSet ruleSet(PasswordStrength strength);
};
