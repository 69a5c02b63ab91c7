#pragma once

#include <QString>

#include "account/ValidationRequiredRule.h"

// Checks a new password against a rule list: which rule kinds it satisfies, how strong that makes it (0 to 3) and
// which required rule is still missing. Pure functions; no state.
class PasswordStrengthManager
{
public:
    PasswordStrengthManager() = delete;

    struct Result
    {
        // The message of the first required rule still missing; empty when all are met.
        QString message;
        int rating = 0;

        bool operator==(const Result&) const = default;
    };

    static Result checkPasswordStrength(const QString& password, const ValidationRequiredRules& rules,
                                        int minimumLength, bool checkUniqueCharacter);

    // Every rule kind the password satisfies, required or not, in the order of ValidationRequiredRule.
    static ValidationRequiredRules satisfiedRules(const QString& password, int minimumLength,
                                                  bool checkUniqueCharacter);

    // Only the two counts matter: the number of required kinds and the number of satisfied kinds.
    static int rateStrength(const ValidationRequiredRules& required, const ValidationRequiredRules& satisfied);

    static QString missingRuleMessage(const ValidationRequiredRules& required, const ValidationRequiredRules& satisfied,
                                      int minimumLength);

    // True when some user-perceived character occurs exactly once.
    static bool hasUniqueCharacter(const QString& text);

    // Length in user-perceived characters: an accented letter or an emoji counts as one.
    static int characterCount(const QString& text);
    // The first `count` user-perceived characters.
    static QString leadingCharacters(const QString& text, int count);
};
