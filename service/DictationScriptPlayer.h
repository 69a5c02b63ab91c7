#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWebSocket;
class ZeduStandIn;
struct StandInRequest;

// What the stand-in's dictation socket does for one account: how it answers the start message, which texts it
// sends after how much audio, and which faults it plays. No recognition: the texts are the script's.
struct DictationScript
{
    enum class Answer {
        Ready,      // answer the start message (after answerDelayMs)
        Never,      // never answer
        AuthFailed, // answer with error reason "AUTH_FAILED", whatever the credentials
        OnRequest,  // wait for DictationScriptPlayer::answer()
    };
    // Something the service does once it has received a given amount of audio.
    struct Event
    {
        enum class Kind {
            Hypothesis, // a "TEXT" of kind "HYPOTHESISTEXT"
            Stable,     // a "TEXT" of kind "STABLETEXT"
            Command,    // a "COMMAND" with text as the spoken command
            Garbage,    // text sent as a raw text frame (not necessarily JSON)
            Drop,       // the connection is cut without a close frame
            Close,      // the service closes the socket with closeCode
        };
        qint64 afterAudioBytes = 0;
        Kind kind = Kind::Hypothesis;
        QString text;
        int closeCode = 1011;
    };

    Answer answer = Answer::Ready;
    int answerDelayMs = 0;
    QList<Event> events;
    // Sent after "AUDIODONE" (after finalDelayMs) as "TEXT" with textDone true.
    QString finalText = QStringLiteral("hello world");
    // Defaults to finalText.
    std::optional<QString> finalSubstitutedText;
    int finalDelayMs = 0;
    // False: "AUDIODONE" is never answered.
    bool sendFinalText = true;
    // Cut the connection when "AUDIODONE" arrives instead of answering it.
    bool dropOnAudioDone = false;
};

// Plays DictationScripts on the stand-in's dictation socket ("/wsapi/v2/dictation/topics/{topic}") and records each
// dictation session: the start message, every client frame in order, the audio, and how the socket closed.
// Credentials of the start message are checked against the stand-in's accounts; wrong ones are refused with
// "AUTH_FAILED". Thread-safe: scripts and records may be used from the test's thread while the stand-in runs on
// its own.
class DictationScriptPlayer
{
public:
    struct Session
    {
        QString topic;
        QString user;
        std::optional<QJsonObject> startMessage;
        bool credentialsAccepted = false;
        bool answered = false;
        // The client's frames in order: "STARTDICTATION", "AUDIODONE" (other text frames by their method, or
        // "text"), "audio <bytes>" for binary frames.
        QStringList timeline;
        QList<QByteArray> audioFrames;
        qint64 audioBytes = 0;
        bool audioDone = false;
        // Audio that arrived after "AUDIODONE".
        bool audioAfterAudioDone = false;
        // Text frames the service sent.
        QStringList sent;
        bool disconnected = false;
        // The close code the client sent; none when the connection ended without a close frame.
        std::optional<int> closeCode;
        bool droppedByService = false;
    };

    // Serves the stand-in's dictation socket from now on. Keep the returned player to set scripts and read records.
    static std::shared_ptr<DictationScriptPlayer> install(ZeduStandIn& standIn);

    // The script for one account, and for every account without one of its own.
    void setScript(const QString& user, const DictationScript& script);
    void setDefaultScript(const DictationScript& script);

    // Answers the start message of every session waiting with Answer::OnRequest.
    void answer();

    QList<Session> sessions() const;
    std::optional<Session> lastSession() const;
    int sessionCount() const;
    void clear();

private:
    explicit DictationScriptPlayer(ZeduStandIn& standIn) : m_standIn(standIn) {}
    struct Live;

    void attach(const StandInRequest& upgrade, QWebSocket* socket);
    void onText(int index, QWebSocket* socket, const QString& text);
    void onBinary(int index, QWebSocket* socket, const QByteArray& data);
    void onAudioDone(int index, QWebSocket* socket);
    void sendAnswer(int index, QWebSocket* socket, bool refused);
    void runDueEvents(int index, QWebSocket* socket);
    void send(int index, QWebSocket* socket, const QString& text);
    DictationScript scriptFor(const QString& user) const;
    template <typename Change> void update(int index, Change change);

    ZeduStandIn& m_standIn;
    mutable QMutex m_mutex;
    QHash<QString, DictationScript> m_scripts;
    DictationScript m_defaultScript;
    QList<Session> m_sessions;
    // Per session, stand-in thread only: the script in force and what of it has run.
    QHash<int, std::shared_ptr<Live>> m_live;
};
