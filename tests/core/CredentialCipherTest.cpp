/*
 * Checks CredentialCipher's AES-CBC encryption of credential text against known answers made with
 * the openssl tool. The encrypt and decrypt helpers fix the test key and vector, and each Result
 * carries ok, text and error. The tests cover padding lengths, lowercase hex output, the key
 * length choosing the AES variant, and a hex reader that tolerates case and separators. They also
 * cover failures for empty or broken input, bad padding and wrong key or vector lengths.
 */
#include <gtest/gtest.h>

#include "core/CredentialCipher.h"

namespace {
// A pair used only here. The expected cipher texts were made with
//   printf '%s' TEXT | openssl enc -aes-256-cbc -K <hex of kKey> -iv <hex of kIv> | xxd -p -c 256
const QString kKey = QStringLiteral("TestKey0123456789abcdefghijklmno");
// 16 characters, one AES block, as a CBC vector must be; the key above has 32, which selects
// AES-256.
const QString kIv = QStringLiteral("TestIv0123456789");

struct KnownAnswer
{
    const char* plainUtf8;
    const char* cipherHex;
};

// Each plain text is read as UTF-8; even the empty text gives one full block of 32 hex digits, all
// of it padding.
const KnownAnswer kKnownAnswers[] = {
    {"jane.doe:S3cret!pw", "588369c8828f92074cf562794eaa9812db43a96a5b0daf9bb0dedecd7929ab2d"},
    {"", "0c39652c1b4db18ea90de562b6a7f38d"},
    {"dr.müller:pässwörd", "ef80383cf80bd90f40277df0c584516792f218775f71cd7f91e32140c27c827a"},
};

CredentialCipher::Result encrypt(const QString& text)
{
    return CredentialCipher::aesEncrypt(text, kKey, kIv);
}

CredentialCipher::Result decrypt(const QString& hex)
{
    return CredentialCipher::aesDecrypt(hex, kKey, kIv);
}
} // namespace

TEST(CredentialCipher, MatchesOpensslInBothDirections)
{
    for (const KnownAnswer& answer : kKnownAnswers) {
        const QString plain = QString::fromUtf8(answer.plainUtf8);
        const QString hex = QString::fromLatin1(answer.cipherHex);
        SCOPED_TRACE(answer.plainUtf8);

        const auto encrypted = encrypt(plain);
        ASSERT_TRUE(encrypted.ok) << encrypted.error.toStdString();
        // The output must match openssl digit for digit, lowercase included.
        EXPECT_EQ(encrypted.text, hex);

        const auto decrypted = decrypt(hex);
        ASSERT_TRUE(decrypted.ok) << decrypted.error.toStdString();
        EXPECT_EQ(decrypted.text, plain);
    }
}

TEST(CredentialCipher, KeyLengthChoosesTheAesVariant)
{
    // openssl enc -aes-128-cbc with the 16-byte key "0123456789abcdef" and the same vector.
    const auto encrypted =
        CredentialCipher::aesEncrypt(QStringLiteral("user:pw"), QStringLiteral("0123456789abcdef"), kIv);
    ASSERT_TRUE(encrypted.ok);
    // A 16-byte key must select AES-128 rather than fail, and the result must match openssl's
    // output.
    EXPECT_EQ(encrypted.text, QStringLiteral("78ab7bc44337282a673f2a1fcf571cd3"));
}

TEST(CredentialCipher, CipherTextLengthFollowsPadding)
{
    const struct
    {
        int plainBytes;
        int hexDigits;
    } cases[] = {{0, 32}, {15, 32}, {16, 64}, {17, 64}, {31, 64}, {32, 96}};
    for (const auto& c : cases) {
        const auto encrypted = encrypt(QString(c.plainBytes, QLatin1Char('x')));
        ASSERT_TRUE(encrypted.ok);
        EXPECT_EQ(encrypted.text.size(), c.hexDigits) << c.plainBytes << " plain bytes";
        // The hex is always written in lowercase.
        EXPECT_EQ(encrypted.text, encrypted.text.toLower());
    }
}

TEST(CredentialCipher, RoundTripsAnyText)
{
    // Colons, multibyte characters, a surrogate pair, several blocks and a leading byte order mark
    // must all survive the round trip.
    const QString texts[] = {
        QStringLiteral("a"),
        QStringLiteral("user@example.org:p:a:s:s"),
        QString::fromUtf8("名前:パスワード🙂"),
        QString(100, QLatin1Char('z')),
        QStringLiteral("\uFEFFleading mark"),
    };
    for (const QString& text : texts) {
        const auto encrypted = encrypt(text);
        ASSERT_TRUE(encrypted.ok);
        const auto decrypted = decrypt(encrypted.text);
        ASSERT_TRUE(decrypted.ok);
        EXPECT_EQ(decrypted.text, text);
    }
}

TEST(CredentialCipher, HexScanAcceptsEitherCaseAndSkipsSeparators)
{
    const QString plain = QStringLiteral("jane.doe:S3cret!pw");
    const QString hex = QString::fromLatin1(kKnownAnswers[0].cipherHex);
    QString spaced;
    // Rebuilds the cipher text with a newline after every fourth byte, starting with the first,
    // and " - " after every other byte.
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        spaced += hex.mid(i, 2) + (i % 8 == 0 ? QStringLiteral("\n") : QStringLiteral(" - "));
    }
    // Uppercase, separated and bracketed forms must all decrypt to the same text.
    for (const QString& form : {hex.toUpper(), spaced, QStringLiteral("<") + hex + QStringLiteral(">")}) {
        const auto decrypted = decrypt(form);
        ASSERT_TRUE(decrypted.ok) << form.toStdString();
        EXPECT_EQ(decrypted.text, plain);
    }
}

TEST(CredentialCipher, DecryptionFailures)
{
    const QString hex = QString::fromLatin1(kKnownAnswers[0].cipherHex);
    const struct
    {
        const char* name;
        QString input;
    } cases[] = {
        {"empty", QString()},
        {"no hex digit", QStringLiteral("ghijk-xyz!")},
        // 33 digits: 16 two-digit bytes and one lone digit, 17 bytes, no whole block.
        {"33 digits", hex.left(33)},
        // A lone digit between separators is a byte of its own, so the block count is off.
        {"split pair", hex.left(31) + QStringLiteral(" ") + hex.mid(31)},
        // "abcdefghijklmnop" encrypted without padding: its last byte is no PKCS#7 padding.
        {"bad padding", QStringLiteral("1e61b9bd0bac138976e55b63919a4584")},
        // A valid first block only: the padding check sees ciphertext garbage.
        {"truncated", hex.left(32)},
    };
    // Every failure must carry an error message and an empty text, so no partial result can pass
    // for credentials.
    for (const auto& c : cases) {
        const auto decrypted = decrypt(c.input);
        EXPECT_FALSE(decrypted.ok) << c.name;
        EXPECT_FALSE(decrypted.error.isEmpty()) << c.name;
        EXPECT_TRUE(decrypted.text.isEmpty()) << c.name;
    }
}

TEST(CredentialCipher, WrongKeyOrVectorLengthFails)
{
    const QString hex = QString::fromLatin1(kKnownAnswers[0].cipherHex);
    const struct
    {
        QString key;
        QString iv;
    } cases[] = {
        {kKey.left(31), kIv}, {kKey + QStringLiteral("x"), kIv}, {QString(), kIv},
        {kKey, kIv.left(15)}, {kKey, kIv + QStringLiteral("x")},
    };
    // Keys of 31 or 33 characters, an empty key, and vectors of 15 or 17 characters must all be
    // refused in both directions.
    for (const auto& c : cases) {
        EXPECT_FALSE(CredentialCipher::aesEncrypt(QStringLiteral("a:b"), c.key, c.iv).ok)
            << c.key.size() << c.iv.size();
        EXPECT_FALSE(CredentialCipher::aesDecrypt(hex, c.key, c.iv).ok) << c.key.size() << c.iv.size();
    }
}

TEST(CredentialCipher, KeyLengthCountsUtf8Bytes)
{
    // 30 characters, 32 UTF-8 bytes.
    const QString key = QString::fromUtf8("ääTestKey0123456789abcdefghijk");
    // The length check counts UTF-8 bytes: each ä is two bytes, so 30 characters make a 32-byte
    // key.
    ASSERT_EQ(key.toUtf8().size(), 32);
    const auto encrypted = CredentialCipher::aesEncrypt(QStringLiteral("a:b"), key, kIv);
    ASSERT_TRUE(encrypted.ok);
    EXPECT_EQ(CredentialCipher::aesDecrypt(encrypted.text, key, kIv).text, QStringLiteral("a:b"));
}

TEST(CredentialCipher, NonUtf8PlainBytesGiveTheFixedText)
{
    // The bytes ff fe encrypted with openssl under the test pair.
    const auto decrypted = decrypt(QStringLiteral("236cf933c0017324b78b246886389fc2"));
    ASSERT_TRUE(decrypted.ok);
    // Plain bytes that are not valid UTF-8 give a fixed message while ok stays true. The message
    // has no colon, the character that joins user name and password in the pairing text.
    EXPECT_EQ(decrypted.text, QStringLiteral("Could not decrypt credentials"));
    EXPECT_FALSE(decrypted.text.contains(QLatin1Char(':')));
}
