/*
 * Defines the two credential cipher settings, whose defaults are taken from two build macros and
 * read as UTF-8.
 */
#include "core/CipherSettings.h"

#ifndef QUILLMARSH_CIPHER_KEY
#define QUILLMARSH_CIPHER_KEY ""
#endif
#ifndef QUILLMARSH_CIPHER_IV
#define QUILLMARSH_CIPHER_IV ""
#endif

namespace SettingsKeys {
const DefaultsKey<QString> credentialCipherKey{QStringLiteral("credentialCipherKey"),
                                               QString::fromUtf8(QUILLMARSH_CIPHER_KEY)};
const DefaultsKey<QString> credentialCipherIV{QStringLiteral("credentialCipherIV"),
                                              QString::fromUtf8(QUILLMARSH_CIPHER_IV)};
} // namespace SettingsKeys
