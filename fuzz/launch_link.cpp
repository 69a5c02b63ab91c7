// The launch link: a qmx: link from the desktop or a web page, and the encrypted credentials it may carry.
#include <QUrl>

#include "FuzzCheck.h"
#include "core/AppDelegate.h"
#include "core/CredentialCipher.h"

namespace {

const QString kScheme = QStringLiteral("qmx");
const QString kKey = QStringLiteral("Qm7x2Lp9Vc4Rt8Wy1Bn6Hd3Jf5Sk0Ga2");
const QString kIv = QStringLiteral("Zt4Mq8Ne1Xc6Pv3R");

// The link that carries `params` with every reserved character percent-encoded.
QString linkFor(const AppDelegate::LaunchParams& params)
{
    QStringList pairs;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    }
    return kScheme + QStringLiteral("://signin?") + pairs.join(QLatin1Char('&'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString link = QString::fromUtf8(FuzzCheck::bytes(data, size));
    const AppDelegate::LaunchLink parsed = AppDelegate::parseLaunchLink(link, kScheme);
    FUZZ_CHECK(parsed.ours || parsed.params.isEmpty());

    if (parsed.ours && parsed.hasQuery) {
        // The parameters travel on unchanged when written out again as a link, as another program would write them.
        const AppDelegate::LaunchLink again = AppDelegate::parseLaunchLink(linkFor(parsed.params), kScheme);
        FUZZ_CHECK(again.ours && again.params == parsed.params);
    }

    // Whatever "ecreds" holds, decryption answers; credentials it yields encrypt back to the same credentials.
    const QString ecreds = parsed.params.value(QStringLiteral("ecreds"), link);
    const CredentialCipher::Result plain = CredentialCipher::aesDecrypt(ecreds, kKey, kIv);
    if (plain.ok && plain.text != CredentialCipher::undecodableText()) {
        const CredentialCipher::Result cipher = CredentialCipher::aesEncrypt(plain.text, kKey, kIv);
        FUZZ_CHECK(cipher.ok);
        const CredentialCipher::Result back = CredentialCipher::aesDecrypt(cipher.text, kKey, kIv);
        FUZZ_CHECK(back.ok && back.text == plain.text);
    }
    return 0;
}
