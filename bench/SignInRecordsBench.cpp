/*
 * Benchmarks the sign-in path: decoding the service's sign-in reply into a LoginCodable, decoding
 * a refused reply that holds only an error text, and an AES encrypt-then-decrypt round trip of a
 * credentials string. The reply builder nests a chosen number of child organisations. The decode
 * benchmark runs with 0, 3 and 50 children to show how its cost grows with the organisation tree.
 */
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "core/CredentialCipher.h"
#include "core/SignInRecords.h"

namespace {

// A sign-in reply of the size the service sends, with a few organisation children.
QByteArray signInReply(int children)
{
    QByteArray childList;
    for (int i = 0; i < children; ++i) {
        // The comma goes before every entry but the first, so two children give "{...},{...}" with
        // no leading or trailing comma.
        if (i > 0) {
            childList += ',';
        }
        childList += R"({"name": "Ward )" + QByteArray::number(i) + R"(", "id": "o-)" + QByteArray::number(i) +
                     R"(", "identifier": "ward", "enabled": true, "level": "2", "creationDateTimestamp": 1650000000})";
    }
    // The child list is spliced into the children array, between the raw string's two halves.
    return R"({
        "error_text": "",
        "user_roles": {"dictation": "true", "customeradmin": "false", "matching": "true"},
        "user_id": "u-1001",
        "compatible_version": "3.2",
        "server_current_millis": "1700000000123",
        "credential": {"password_strength": "medium", "expiration_millis": "1800000000000",
                       "expiration_notification_days": "14"},
        "login-flags": {"accepted_eula": true, "accepted_voice_eula": true, "eulas": ["base", "voice"],
                        "password_change_required": false, "settings_initialized": true},
        "organizations": {"name": "Clinic", "id": "o-1", "identifier": "clinic", "enabled": true, "level": "1",
                          "creationTimestamp": 1600000000, "children": [)" +
           childList + R"(], "parent": ["root"]}
    })";
}

void BM_SignInReplyDecode(benchmark::State& state)
{
    const QByteArray body = signInReply(static_cast<int>(state.range(0)));
    // Decoded once before timing, so a reply that stopped decoding is reported, not timed.
    if (!LoginCodable::fromJson(body)) {
        state.SkipWithError("the sample reply does not decode");
        return;
    }
    for (auto _ : state) {
        auto record = LoginCodable::fromJson(body);
        benchmark::DoNotOptimize(record);
    }
    // Bytes processed scale with the reply body, which grows with the child count.
    state.SetBytesProcessed(state.iterations() * body.size());
}
// Zero children, a few, and fifty.
BENCHMARK(BM_SignInReplyDecode)->Arg(0)->Arg(3)->Arg(50);

// The reply most often seen on a refused sign-in: it fails early, at the first missing key.
void BM_SignInReplyDecodeRejected(benchmark::State& state)
{
    // No check that this reply decodes: the failing decode is what is measured.
    const QByteArray body = R"({"error_text": "PasswordExpiredException"})";
    for (auto _ : state) {
        auto record = LoginCodable::fromJson(body);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_SignInReplyDecodeRejected);

void BM_CredentialCipherRoundTrip(benchmark::State& state)
{
    // A fixed 32-character key and a 16-character IV, the same for every iteration.
    const QString key = QStringLiteral("BenchKey0123456789abcdefghijklmn");
    const QString iv = QStringLiteral("BenchIv012345678");
    const QString credentials = QStringLiteral("dr.ann.example:correct horse battery staple");
    for (auto _ : state) {
        const auto encrypted = CredentialCipher::aesEncrypt(credentials, key, iv);
        // Decrypts the text that the encryption returned; the ok flags of both results are not
        // checked.
        auto decrypted = CredentialCipher::aesDecrypt(encrypted.text, key, iv);
        benchmark::DoNotOptimize(decrypted);
    }
}
BENCHMARK(BM_CredentialCipherRoundTrip);

} // namespace
