#pragma once

#include <QList>

// One kind of rule a password can satisfy. Compared for equality only; the order of a rule list is the order in
// which missing rules are reported.
enum class ValidationRequiredRule { lowerCase, uppercase, digit, specialCharacter, oneUniqueCharacter, minimumLength };

using ValidationRequiredRules = QList<ValidationRequiredRule>;
