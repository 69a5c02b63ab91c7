#pragma once

#include <QUrl>

// Opens a link of the application menu (online help, the dictation portal) in the user's web browser. When no
// browser can take it, the user is told so in an alert that shows the link, ready to be copied.
class LinkOpener
{
public:
    LinkOpener() = delete;

    static void open(const QUrl& url);

    static const QString unopenedTitle;
    static const QString unopenedMessage;
};
