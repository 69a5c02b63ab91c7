#pragma once

#include <QString>

// The cipher of the "ecreds" link parameter: AES in CBC mode with PKCS#7 padding, key and vector given as texts
// and used as their UTF-8 bytes, cipher text written as lower-case hexadecimal. Pure functions; they never log,
// because their inputs and outputs are credentials.
class CredentialCipher
{
public:
    struct Result
    {
        bool ok = false;
        QString text;  // the hexadecimal cipher text, or the plain text
        QString error; // the cipher's complaint when !ok
    };

    // What decryption gives for bytes that are not UTF-8: no error, and no ":" for callers that split on it.
    static QString undecodableText() { return QStringLiteral("Could not decrypt credentials"); }

    // The key's byte length picks AES-128, -192 or -256; the vector must be 16 bytes.
    static Result aesEncrypt(const QString& plainText, const QString& key, const QString& iv);
    // Reads every run of one or two hexadecimal digits (either case) as one byte and skips everything else.
    static Result aesDecrypt(const QString& hexText, const QString& key, const QString& iv);
};
