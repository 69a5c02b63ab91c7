#pragma once

#include <QString>
#include <optional>

// The account's password-strength requirement, as the service names it.
enum class PasswordStrength { weak, medium, strong };

// "weak", "medium" or "strong".
QString rawValue(PasswordStrength strength);
// The requirement for one of the three names; none for any other text.
std::optional<PasswordStrength> passwordStrengthFromRaw(const QString& raw);
