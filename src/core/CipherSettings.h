#pragma once

#include <QString>

#include "core/Defaults.h"

// The credential cipher's key and vector. They are settings so that a deployment can change them without a new
// build; their defaults come from the build configuration. Both are secrets shared with the phone app and with
// programs that send launch links: never log or show them.
namespace SettingsKeys {
extern const DefaultsKey<QString> credentialCipherKey;
extern const DefaultsKey<QString> credentialCipherIV;
} // namespace SettingsKeys
