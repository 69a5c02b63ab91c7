#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class ZeduStandIn;
struct StandInRequest;

// What the stand-in's router socket plays to an observer of a phone dictation.
struct ObserverScript
{
    enum class Answer {
        Ready,      // answer the start message, then play the texts
        AuthFailed, // answer with error reason "AUTH_FAILED", whatever the credentials
        Error,      // answer with errorReason and errorMessage
        Never,      // never answer
    };
    Answer answer = Answer::Ready;
    QString errorReason = QStringLiteral("OBSERVER_UNAVAILABLE");
    QString errorMessage = QStringLiteral("The dictation could not be observed");
    // Sent one after another as "TEXT" with textDone false, of kind partialKind.
    QStringList partials{QStringLiteral("hello"), QStringLiteral("hello from")};
    QString partialKind = QStringLiteral("HYPOTHESISTEXT");
    // Sent last as "TEXT" with textDone true.
    QString finalText = QStringLiteral("hello from the phone");
    std::optional<QString> finalSubstitutedText;
    bool sendFinalText = true;
    // Cut the connection (no close frame) after the partials instead of sending the final text.
    bool dropAfterPartials = false;
    // Close the connection with this close code after the partials instead of sending the final text (1011: the
    // service met an error).
    std::optional<int> closeAfterPartials;
    // Time between the answer and each text.
    int stepDelayMs = 0;
    // The ending (the final text, the drop or the close) waits until the test calls endSession() for the key: a
    // service whose final text comes long after the phone's key went up.
    bool holdEnding = false;
    // Holds more than the ending: the partial texts from this one on (counted from 0) wait with it, and
    // endSession() plays them all in order (texts that come after the phone's next dictation started).
    std::optional<int> holdFromPartial;
    // The ending goes out this long after the texts before it (when not held): a final text that comes late.
    int endingDelayMs = 0;
};

// Serves the stand-in's router socket ("/wsapi/v2/wsrouter/{key}"): reads the observer's start message, checks its
// credentials against the stand-in's accounts (wrong ones get "AUTH_FAILED"), and plays the script of the observer
// key. Records each session. Thread-safe: scripts and records may be used from the test's thread while the
// stand-in runs on its own.
class ObserverSocketPlayer
{
public:
    struct Session
    {
        QString key;
        std::optional<QJsonObject> startMessage;
        // The start message's text as it came (formatting included).
        QString startFrame;
        bool credentialsAccepted = false;
        // Text frames the service sent.
        QStringList sent;
        bool disconnected = false;
        // The close code the client sent; none when the connection ended without a close frame.
        std::optional<int> closeCode;
    };

    static std::shared_ptr<ObserverSocketPlayer> install(ZeduStandIn& standIn);

    // The script for one observer key, and for every key without one of its own.
    void setScript(const QString& key, const ObserverScript& script);
    void setDefaultScript(const ObserverScript& script);

    QList<Session> sessions() const;
    std::optional<Session> lastSession() const;
    int sessionCount() const;
    // Whether the held ending of the key's latest session is ready to go (its texts before it have been sent).
    bool isEndingHeld(const QString& key) const;
    // Plays the held ending of the key's latest session. False when none is held.
    bool endSession(const QString& key);

private:
    explicit ObserverSocketPlayer(ZeduStandIn& standIn) : m_standIn(standIn) {}

    void attach(const StandInRequest& upgrade, QWebSocket* socket);
    void onText(int index, QWebSocket* socket, const QString& text);
    void play(int index, QWebSocket* socket, const ObserverScript& script);
    void send(int index, QWebSocket* socket, const QString& text);
    template <typename Change> void update(int index, Change change);

    struct HeldEnding
    {
        QPointer<QWebSocket> socket;
        std::function<void(QWebSocket*)> step;
    };

    ZeduStandIn& m_standIn;
    mutable QMutex m_mutex;
    QHash<QString, ObserverScript> m_scripts;
    // By observer key.
    QHash<QString, HeldEnding> m_heldEndings;
    ObserverScript m_defaultScript;
    QList<Session> m_sessions;
};
