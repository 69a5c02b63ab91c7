/*
 * Hands a URL to the platform workspace and, only when no browser takes it, logs the failure and
 * shows an alert carrying the fully encoded link text.
 */
#include "core/LinkOpener.h"

#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "platform/Platform.h"

const QString LinkOpener::unopenedTitle = QStringLiteral("Unable to Open Link");
const QString LinkOpener::unopenedMessage =
    QStringLiteral("No web browser could open this link. You can copy it into a browser:");

void LinkOpener::open(const QUrl& url)
{
    const QString link = url.toString(QUrl::FullyEncoded);
    // The callback keeps its own copy of the encoded link rather than the caller's URL reference.
    Platform::current().workspace().openUrl(url, [link](bool opened) {
        if (opened) {
            return;
        }
        LOG_ERROR(QStringLiteral("No web browser could open ") + link);
        DialogHelpers::showLinkAlert(unopenedTitle, unopenedMessage, link);
    });
}
