#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

// The application's own description, in the keys of a macOS Info dictionary.
namespace Bundle {
// The value for `key` ("CFBundleVersion", "CFBundleShortVersionString", "CFBundleName"); "⚠️" for any other key.
QString infoValue(const QString& key);
} // namespace Bundle

// Stateless helpers that several windows share: service error texts, the speech topic, the clipboard history, the
// audio-debugging recordings and the client identification. Main thread.
class UserFunctionHelper
{
public:
    UserFunctionHelper() = delete;

    // Display name -> topic identifier, in the service's order.
    static const QList<QPair<QString, QString>>& speechTopics();
    static QString defaultTopic();

    // The user's message for an exception text of the account service; "Unspecified error message" for any other.
    static QString humanizeErrorText(const QString& incoming);

    // The setting "userTopic" ("general_medicine" until set).
    static QString getUserTopic();
    // Stores the identifier of the topic with this display name, or "general_medicine" for an unknown name.
    static void setUserTopic(const QString& topicEngine);

    // Puts a delivered text at the front of the clipboard history, which keeps the ten newest (duplicates
    // included). Empty text is ignored. The history is there for every reader at once, but goes to disk later, so
    // that no delivery waits for the disk: at saveClipboardHistory() (the delivery calls it once its paste is out),
    // else clipboardHistorySaveDelay seconds later, else when the application quits.
    static void addToClipboardHistory(const QString& text);
    static constexpr int clipboardHistoryLimit = 10;
    static constexpr double clipboardHistorySaveDelay = 5.0;
    // Writes history changes still waiting for the disk (several additions in one write).
    static void saveClipboardHistory();

    // "xqmdebug_" + the scheduler's time in whole milliseconds since 1970 + ".caf".
    static QString getDebugAudioFileName();
    // The folder of the audio-debugging recordings (the setting "audioDebugDirectory"). When none is stored the
    // user is told and the log folder is handed back instead.
    static QUrl getAudioDebugDirectory();

    // The client identification: "clientVendor", "clientProduct" and "clientVersion".
    static QMap<QString, QString> productInfo();
};

// The text without any character outside the allowed set: ASCII letters and digits, the blank, the line feed and
// ! @ # $ % ^ & * ( ) - _ + | / \ < > [ ] : , . ; '
QString removingDisallowedCharacters(const QString& text);
// The text from its first character that is not a line break; unchanged when it is empty or only line breaks.
QString trimmingLeadingLineBreaks(const QString& text);
