/*
 * Supplies each strength level's fixed password requirements and the meter colours: each level's
 * rule list is a function-local static built on first call and returned by reference, and ruleSet
 * copies one level's list and constants into a RuleSet value.
 */
#include "account/PasswordRules.h"

const ValidationRequiredRules& PasswordRulesWeak::requiredRules()
{
    // Built once, on the first call, and shared by every caller through the returned reference.
    static const ValidationRequiredRules rules{ValidationRequiredRule::minimumLength};
    return rules;
}

const ValidationRequiredRules& PasswordRulesMedium::requiredRules()
{
    // Medium adds lower case and a digit to the length rule.
    static const ValidationRequiredRules rules{ValidationRequiredRule::lowerCase, ValidationRequiredRule::digit,
                                               ValidationRequiredRule::minimumLength};
    return rules;
}

const ValidationRequiredRules& PasswordRulesStrong::requiredRules()
{
    static const ValidationRequiredRules rules{
        ValidationRequiredRule::lowerCase, ValidationRequiredRule::digit, ValidationRequiredRule::specialCharacter,
        ValidationRequiredRule::minimumLength, ValidationRequiredRule::uppercase};
    return rules;
}

QString PasswordRules::colorForRating(int rating)
{
    // Negative ratings count as 0; any rating above 2 takes the rating-three colour, the same
    // green as rating two.
    if (rating <= 0) {
        return ratingZeroColor;
    }
    switch (rating) {
    case 1:
        return ratingOneColor;
    case 2:
        return ratingTwoColor;
    default:
        return ratingThreeColor;
    }
}

PasswordRules::RuleSet PasswordRules::ruleSet(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::weak:
        return {PasswordRulesWeak::requiredRules(), PasswordRulesWeak::minimumLength, PasswordRulesWeak::maximumLength,
                PasswordRulesWeak::checkUniqueCharacter};
    case PasswordStrength::medium:
        return {PasswordRulesMedium::requiredRules(), PasswordRulesMedium::minimumLength,
                PasswordRulesMedium::maximumLength, PasswordRulesMedium::checkUniqueCharacter};
    case PasswordStrength::strong:
        // strong breaks out to the shared return below, which also serves any value outside the
        // named levels.
        break;
    }
    return {PasswordRulesStrong::requiredRules(), PasswordRulesStrong::minimumLength,
            PasswordRulesStrong::maximumLength, PasswordRulesStrong::checkUniqueCharacter};
}
