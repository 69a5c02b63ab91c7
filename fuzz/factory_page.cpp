// The dictation factory's HTML page. Whatever the page holds, a dictation link it yields is an https address with a
// host and no credentials in it, since the text requests carry the user's credentials to it (over verified TLS only).
#include "FuzzCheck.h"
#include "microphones/DictationFactoryPage.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the sign-in server: with a port of its own or on the https default.
    if (size == 0) {
        return 0;
    }
    const bool ownPort = data[0] & 1;
    const QString server = ownPort ? QStringLiteral("https://s.example:8443") : QStringLiteral("https://s.example");
    const DictationFactoryPage::Result result =
        DictationFactoryPage::read(FuzzCheck::bytes(data + 1, size - 1), server);
    if (result.problem != DictationFactoryPage::Problem::none) {
        FUZZ_CHECK(result.dictationURL.isEmpty());
        return 0;
    }
    // Read back as the text requests will read it.
    const QUrl link(result.dictationURL);
    FUZZ_CHECK(link.isValid());
    FUZZ_CHECK(link.scheme() == QLatin1String("https"));
    FUZZ_CHECK(!link.host().isEmpty());
    FUZZ_CHECK(link.userInfo().isEmpty());
    return 0;
}
