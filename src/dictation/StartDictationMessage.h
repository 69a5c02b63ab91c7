#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The two messages the client writes on the dictation socket: the start message and the end of audio. Both go out
// as pretty-printed JSON text frames.
struct StartDictationMessage
{
    QString userName;
    QString password;
    // The text before the caret that the service takes as context; may be empty.
    QString contextText;
    // Also subscribe to "STABLETEXT" (Direct Text on, scratch pad closed).
    bool stableText = false;
    // The client identification ("clientVendor", "clientProduct", "clientVersion").
    QMap<QString, QString> clientInfo;
    QString microphone;

    QJsonObject toJson() const;
    // The frame's text.
    QByteArray toFrame() const;

    // {"apiVersion":"1.1","method":"AUDIODONE"}, pretty-printed.
    static QByteArray audioDoneFrame();
    // Length in user-perceived characters (grapheme clusters), as the service counts the context.
    static int characterCount(const QString& text);
};
