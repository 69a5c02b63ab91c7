/*
 * Rates a candidate password by counting the rule kinds it meets. satisfiedRules tests each kind,
 * missingRuleMessage reports the first required kind still unmet, and rateStrength looks the two
 * counts up in a fixed table. checkPasswordStrength runs these steps and keeps no state. Length
 * and uniqueness use grapheme clusters, while the letter, digit and special-character tests look
 * at ASCII only.
 */
#include "account/PasswordStrengthManager.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <array>

namespace {

// The 31 ASCII characters that count as special; the blank and the backslash are deliberately not among them.
constexpr QStringView kSpecialCharacters = u"!@#$%^&*()[]{}-_+=~`|:;\"'<>,./?";

// Splits the text at each grapheme boundary, so "e" followed by a combining accent stays one
// entry; empty text gives an empty list.
QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) {
            out.append(text.mid(start, end - start));
        }
        start = end;
    }
    return out;
}

bool containsSpecialCharacter(const QString& text)
{
    // Iterates UTF-16 units, so only the listed ASCII characters count; é or € does not.
    for (const QChar c : text) {
        if (kSpecialCharacters.contains(c)) {
            return true;
        }
    }
    return false;
}

// Ratings for one to five required kinds (rows) and zero to six satisfied kinds (columns).
constexpr std::array<std::array<int, 7>, 5> kRatings{{
    {0, 0, 2, 2, 2, 2, 2},
    {0, 1, 2, 2, 2, 2, 2},
    {0, 0, 1, 2, 2, 2, 2},
    {0, 0, 1, 1, 2, 2, 2},
    {0, 0, 0, 1, 1, 2, 2},
}};

} // namespace

PasswordStrengthManager::Result PasswordStrengthManager::checkPasswordStrength(const QString& password,
                                                                               const ValidationRequiredRules& rules,
                                                                               int minimumLength,
                                                                               bool checkUniqueCharacter)
{
    const ValidationRequiredRules satisfied = satisfiedRules(password, minimumLength, checkUniqueCharacter);
    return {missingRuleMessage(rules, satisfied, minimumLength), rateStrength(rules, satisfied)};
}

ValidationRequiredRules PasswordStrengthManager::satisfiedRules(const QString& password, int minimumLength,
                                                                bool checkUniqueCharacter)
{
    // Static, so each pattern compiles once; the ranges are ASCII, so é counts as neither
    // lowercase nor uppercase.
    static const QRegularExpression lower(QStringLiteral("[a-z]"));
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));

    ValidationRequiredRules satisfied;
    if (password.contains(lower)) {
        satisfied.append(ValidationRequiredRule::lowerCase);
    }
    if (password.contains(upper)) {
        satisfied.append(ValidationRequiredRule::uppercase);
    }
    if (password.contains(digit)) {
        satisfied.append(ValidationRequiredRule::digit);
    }
    if (containsSpecialCharacter(password)) {
        satisfied.append(ValidationRequiredRule::specialCharacter);
    }
    // With the check off, oneUniqueCharacter is never reported as satisfied.
    if (checkUniqueCharacter && hasUniqueCharacter(password)) {
        satisfied.append(ValidationRequiredRule::oneUniqueCharacter);
    }
    // Counts graphemes, so a minimumLength of zero or below is met even by an empty password.
    if (characterCount(password) >= minimumLength) {
        satisfied.append(ValidationRequiredRule::minimumLength);
    }
    return satisfied;
}

int PasswordStrengthManager::rateStrength(const ValidationRequiredRules& required,
                                          const ValidationRequiredRules& satisfied)
{
    const qsizetype r = required.size();
    const qsizetype s = satisfied.size();
    // For example, 3 required and 2 satisfied read row 2, column 2, giving 1; satisfied kinds
    // count even when they are not required.
    if (r >= 1 && r <= 5 && s >= 0 && s <= 6) {
        return kRatings[static_cast<size_t>(r - 1)][static_cast<size_t>(s)];
    }
    // Outside the table, as with no required kinds: more satisfied than required gives 3, equal
    // gives 2, between 2 and r-1 gives 1, and otherwise 0.
    if (s > r) {
        return 3;
    }
    if (s == r) {
        return 2;
    }
    if (s > 1 && s < r) {
        return 1;
    }
    return 0;
}

QString PasswordStrengthManager::missingRuleMessage(const ValidationRequiredRules& required,
                                                    const ValidationRequiredRules& satisfied, int minimumLength)
{
    // Follows the caller's order, which decides the message when several rules are missing; an
    // empty list, or every rule met, gives an empty string.
    for (const ValidationRequiredRule rule : required) {
        if (satisfied.contains(rule)) {
            continue;
        }
        switch (rule) {
        case ValidationRequiredRule::lowerCase:
            return QStringLiteral("Need a lowercase");
        case ValidationRequiredRule::uppercase:
            return QStringLiteral("Need a uppercase");
        case ValidationRequiredRule::digit:
            return QStringLiteral("Need a digit");
        case ValidationRequiredRule::specialCharacter:
            return QStringLiteral("Need a special character");
        case ValidationRequiredRule::oneUniqueCharacter:
            return QStringLiteral("Need a unique character");
        case ValidationRequiredRule::minimumLength:
            return QStringLiteral("Minimum ") + QString::number(minimumLength) +
                   QStringLiteral(" character(s) required");
        }
    }
    return {};
}

bool PasswordStrengthManager::hasUniqueCharacter(const QString& text)
{
    // "aab" is true because of the b; "aabb" and empty text are false.
    QHash<QString, int> counts;
    for (const QString& character : graphemes(text)) {
        ++counts[character];
    }
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() == 1) {
            return true;
        }
    }
    return false;
}

int PasswordStrengthManager::characterCount(const QString& text)
{
    return static_cast<int>(graphemes(text).size());
}

QString PasswordStrengthManager::leadingCharacters(const QString& text, int count)
{
    // Cuts only between whole graphemes, so an emoji is never split; a count past the end gives
    // the whole text.
    return graphemes(text).mid(0, count).join(QString());
}
