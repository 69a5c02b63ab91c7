/*
 * Converts a PasswordStrength to its lowercase service name and back; parsing compares against
 * rawValue itself, so both directions stay in step.
 */
#include "account/PasswordStrength.h"

QString rawValue(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::weak:
        return QStringLiteral("weak");
    case PasswordStrength::medium:
        return QStringLiteral("medium");
    case PasswordStrength::strong:
        break;
    }
    return QStringLiteral("strong");
}

std::optional<PasswordStrength> passwordStrengthFromRaw(const QString& raw)
{
    for (const PasswordStrength strength :
         {PasswordStrength::weak, PasswordStrength::medium, PasswordStrength::strong}) {
        // Case-sensitive: "Strong" or " strong" gives none.
        if (raw == rawValue(strength)) {
            return strength;
        }
    }
    return std::nullopt;
}
