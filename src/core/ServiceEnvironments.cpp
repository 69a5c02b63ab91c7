#include "core/ServiceEnvironments.h"

#include <QUrl>
#include <QtGlobal>

#ifndef QUILLMARSH_URL_USA
#define QUILLMARSH_URL_USA ""
#endif
#ifndef QUILLMARSH_URL_CANADA
#define QUILLMARSH_URL_CANADA ""
#endif
#ifndef QUILLMARSH_URL_TEST
#define QUILLMARSH_URL_TEST ""
#endif

namespace ServiceEnvironments {

namespace {

// Only an https URL with a host is taken from the environment, so an override can never make the client talk
// in the clear or to a malformed address.
bool acceptableOverride(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

QString configured(const char* variable, const char* built)
{
    const QString override = qEnvironmentVariable(variable);
    if (!override.isEmpty()) {
        if (acceptableOverride(override)) {
            return override;
        }
        qWarning("Ignoring %s: not an https base URL", variable);
    }
    return QString::fromUtf8(built);
}

} // namespace

QList<Environment> all()
{
    return {
        {QStringLiteral("USA"), configured("QUILLMARSH_URL_USA", QUILLMARSH_URL_USA)},
        {QStringLiteral("CANADA"), configured("QUILLMARSH_URL_CANADA", QUILLMARSH_URL_CANADA)},
        {QStringLiteral("TEST"), configured("QUILLMARSH_URL_TEST", QUILLMARSH_URL_TEST)},
    };
}

QStringList names()
{
    return {QStringLiteral("USA"), QStringLiteral("CANADA"), QStringLiteral("TEST")};
}

QString baseUrl(const QString& name)
{
    for (const Environment& environment : all()) {
        if (environment.name == name) {
            return environment.baseUrl;
        }
    }
    return {};
}

QString testHost()
{
    QUrl url(baseUrl(QStringLiteral("TEST")));
    url.setUserInfo(QString());
    // The authority keeps an IPv6 address in its brackets, as a web-socket URL needs it.
    return url.authority(QUrl::FullyEncoded);
}

} // namespace ServiceEnvironments
