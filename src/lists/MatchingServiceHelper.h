#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "lists/HalfRateDecimator.h"
#include "lists/ShortcutNetworkService.h"
#include "platform/AudioFileWriter.h"
#include "platform/Scheduler.h"

class QWidget;

// Voice shortcuts: records a spoken shortcut name for "scTimeoutValue" seconds into a µ-law 8 kHz WAV in the
// private temporary folder, uploads it, has the service match it against the grammar of shortcut names and hands
// the recognised name to the main window, which runs that shortcut. While it records, the microphone light is
// green, the window shows its voice-shortcut look and the level meter follows the recording.
//
// One voice shortcut at a time: a start while one is recording, uploading or being matched is ignored, and so is a
// start while the audio input is busy with a dictation. Main thread only; every delay goes through the Scheduler.
class MatchingServiceHelper : public QObject
{
    Q_OBJECT
public:
    using ResponseType = HTTPStatusCode::ResponseType;

    // What the helper needs of the main window. The window owns the helper, so it is always there while the helper
    // is.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual bool isScratchpadOpen() const = 0;
        // Remembers the frontmost application as the target of the shortcut's text.
        virtual void setLastFocusedWindow() = 0;
        // "Green" or "Off" on the connected dictation microphone; nothing when none is connected.
        virtual void writeMicrophoneLight(const QString& command) = 0;
        virtual void showShortcutLook() = 0;
        virtual void showIdleLook() = 0;
        virtual void setMeterLevels(float level, float peakLevel) = 0;
        // Where the short messages appear; may be null.
        virtual QWidget* activeIndicator() const = 0;
        // Runs the saved shortcut of that spoken name and brings back the idle look.
        virtual void processShortcut(const QString& name) = 0;
    };

    // The two service calls, replaceable for tests.
    struct Network
    {
        std::function<void(const QString& filePath, ShortcutNetworkService::UploadCompletion)> upload;
        std::function<void(const QString& audioUrl, ShortcutNetworkService::MatchCompletion)> match;
    };

    // What a match reply said.
    struct MatchReply
    {
        enum class Kind { match, noMatch, noInput, unusable };
        Kind kind = Kind::unusable;
        // The recognised name (match) or the noinput element's text.
        QString text;
        bool operator==(const MatchReply&) const = default;
    };

    enum class State { idle, recording, uploading, matching };

    static const QString recordingFileName; // "scAudio.wav"
    static constexpr int recordingSampleRate = 8000;
    // 0.1 s of the 16 kHz capture per buffer: the recording ends close to its time.
    static constexpr int captureBufferBytes = 3200;
    static constexpr double meterInterval = 0.02;
    static const QString noMatchMessage;
    static const QString noInputMessage;
    static const QString unknownErrorMessage;
    static const QString serverErrorPrefix;
    static const QString clientErrorPrefix;

    // Uses ShortcutNetworkService::shared().
    explicit MatchingServiceHelper(QObject* parent = nullptr);
    MatchingServiceHelper(Network network, QObject* parent);
    ~MatchingServiceHelper() override;

    // Held weakly; the owner clears it (or dies with the helper).
    void setDelegate(Delegate* delegate) { m_delegate = delegate; }
    Delegate* delegate() const { return m_delegate; }

    void setupMicAndStartRecording();
    void updateShortcutAudioMeter();
    void stopRecordingAndUpload(const QString& filePath);
    void handleUploadResponse(const std::optional<QString>& audioUrl, ResponseType code, const QString& message);
    // Has the service match a spoken shortcut name that a phone recorded and uploaded itself; the reply is acted on
    // as that of the helper's own recording.
    void matchRecording(const QString& audioUrl);
    // Also the end of a phone's shortcut event, whose audio the phone uploaded itself.
    void handleMatchingResponse(const std::optional<HttpResponse>& reply, ResponseType code, const QString& message);
    void ProcessShortcutSpeechResponse(const HttpResponse& reply);

    State state() const { return m_state; }
    QString recordingPath() const { return m_path; }

    // Reads result/interpretation/input (and its nomatch or noinput) from the root of the reply. Anything that is
    // not such a document is unusable.
    static MatchReply parseMatchReply(const QByteArray& xml);

private:
    void fail(const QString& why);
    void endRecording();
    // Writes 16 kHz audio to the recording at 8 kHz; false (the recording failed) when the write failed.
    bool writeToRecording(const QByteArray& samples);
    void showMessage(const QString& text);
    void backToIdle();
    // The service's message, if it sent one, then the idle look.
    void endAfterFailure(ResponseType code, const QString& message);

    Network m_network;
    Delegate* m_delegate = nullptr;
    State m_state = State::idle;
    QString m_path;
    std::unique_ptr<AudioFileWriter::File> m_audioRecorder;
    HalfRateDecimator m_decimator;
    int m_run = 0;
    Scheduler::TimerId m_timer = 0;
    Scheduler::TimerId m_greenLight = 0;
    Scheduler::TimerId m_stop = 0;
};
