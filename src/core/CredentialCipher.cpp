/*
 * Implements AES-CBC encryption and decryption of credential texts through OpenSSL's EVP
 * interface. aesEncrypt and aesDecrypt turn their texts into bytes (as UTF-8, or as hex read by
 * scanHex) and pass them to runCipher. runCipher checks the key and vector sizes, sets up a
 * context that CipherContext frees, and runs update and final in one pass. The output comes back
 * as a Result, hex-encoded after encryption and decoded as UTF-8 after decryption.
 */
#include "core/CredentialCipher.h"

#include <openssl/evp.h>

#include <QByteArray>
#include <QStringDecoder>
#include <memory>

namespace {
// AES always uses 16-byte blocks whatever the key length, so this is both the vector size and the
// padding unit.
constexpr int kBlockSize = 16;

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CredentialCipher::Result failure(const QString& error)
{
    return {false, {}, error};
}

const EVP_CIPHER* cipherForKeyLength(qsizetype length)
{
    switch (length) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

// Leftmost-longest runs of one or two hex digits, as a case-insensitive "[0-9a-f]{1,2}" scan would find them.
QByteArray scanHex(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // Example: "a1-b" gives the bytes 0xa1 and 0x0b, and "abc" gives 0xab and 0x0c, with the odd
    // digit standing alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int high = hexValue(text.at(i));
        if (high < 0) {
            continue;
        }
        const int low = i + 1 < text.size() ? hexValue(text.at(i + 1)) : -1;
        if (low < 0) {
            bytes.append(static_cast<char>(high));
        } else {
            bytes.append(static_cast<char>(high * 16 + low));
            ++i;
        }
    }
    return bytes;
}

// Runs the whole input through one cipher pass. Returns false with a reason when OpenSSL refuses.
bool runCipher(bool encrypt, const QByteArray& input, const QByteArray& key, const QByteArray& iv, QByteArray& output,
               QString& error)
{
    const EVP_CIPHER* cipher = cipherForKeyLength(key.size());
    if (!cipher) {
        error = QStringLiteral("The key must be 16, 24 or 32 bytes long, not %1").arg(key.size());
        return false;
    }
    if (iv.size() != kBlockSize) {
        error = QStringLiteral("The initialisation vector must be 16 bytes long, not %1").arg(iv.size());
        return false;
    }
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        error = QStringLiteral("Unable to create a cipher context");
        return false;
    }
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1) {
        error = QStringLiteral("Unable to set up the cipher");
        return false;
    }
    // Padding is PKCS#7, OpenSSL's default for block ciphers; said explicitly since the links depend on it.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);

    // Leaves one extra block of room because encryption pads up to a further whole block; for
    // example, 16 input bytes give 32 output bytes.
    output.resize(input.size() + kBlockSize);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1) {
        error = encrypt ? QStringLiteral("Encryption failed") : QStringLiteral("Decryption failed");
        return false;
    }
    int finalWritten = 0;
    // The final step writes the padding when encrypting, and checks and removes it when
    // decrypting, which is where a wrong key usually fails.
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1) {
        error = encrypt ? QStringLiteral("Encryption failed") : QStringLiteral("Decryption failed: bad padding");
        return false;
    }
    // Trims the buffer to what update and final actually wrote.
    output.resize(written + finalWritten);
    return true;
}
} // namespace

CredentialCipher::Result CredentialCipher::aesEncrypt(const QString& plainText, const QString& key, const QString& iv)
{
    QByteArray cipherBytes;
    QString error;
    // Sizes count UTF-8 bytes, so a key of 16 ASCII characters selects AES-128, and a non-ASCII
    // character counts as several bytes.
    if (!runCipher(true, plainText.toUtf8(), key.toUtf8(), iv.toUtf8(), cipherBytes, error)) {
        return failure(error);
    }
    return {true, QString::fromLatin1(cipherBytes.toHex()), {}};
}

CredentialCipher::Result CredentialCipher::aesDecrypt(const QString& hexText, const QString& key, const QString& iv)
{
    const QByteArray cipherBytes = scanHex(hexText);
    // Rejected before OpenSSL sees it when empty or not a multiple of 16 bytes: 31 hex digits scan
    // to 16 bytes and pass, while 30 digits give 15 bytes and fail.
    if (cipherBytes.isEmpty() || cipherBytes.size() % kBlockSize != 0) {
        return failure(QStringLiteral("The cipher text must be a whole number of 16-byte blocks, not %1 bytes")
                           .arg(cipherBytes.size()));
    }
    QByteArray plainBytes;
    QString error;
    if (!runCipher(false, cipherBytes, key.toUtf8(), iv.toUtf8(), plainBytes, error)) {
        return failure(error);
    }
    auto decoder =
        QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(plainBytes);
    // Invalid UTF-8 still reports ok, with undecodableText() in place of the text.
    if (decoder.hasError()) {
        return {true, undecodableText(), {}};
    }
    return {true, text, {}};
}
