#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "dictation/AudioLevels.h"
#include "dictation/DictationDestination.h"
#include "platform/AudioFileWriter.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

class DictationDelegate;
class LocalDictationReports;
class DictationDestinations;
struct Dictation;
class LevelMeterView;

// The audio side of a local dictation, owned by the main window: records 16 kHz 16-bit mono audio, hands every
// filled buffer to the current dictation session as one binary frame, holds the audio back until the service has
// answered the start message, feeds the level meter, optionally keeps a debug recording, and ends the session once
// the recording flag has been cleared.
//
// Hold and flush: before the answer each buffer is held (up to six); the first buffer after the answer goes out
// together with the held audio as one frame (held audio first); a seventh buffer without an answer drops the held
// audio and ends the dictation with the time-limit error. The held audio and the ready flag belong to one session:
// a session replaced by a newer recording can change neither.
//
// Every stopped recording ends with its own stop sequence, also when the next one starts before its last buffer
// came: the audio recorded so far goes out and "AUDIODONE" follows. Each session belongs to one dictation
// (DictationDestinations) and reports naming it. Final texts for the same destination reach the window in the order
// the dictations were started; one that arrives early waits until the earlier dictations to that destination have
// delivered theirs or ended without one (for finalOrderLimit seconds at most). Between different destinations
// nothing waits.
class AudioStreamer : public QObject
{
    Q_OBJECT
public:
    using SessionFactory = std::function<std::unique_ptr<DictationDelegate>()>;

    static constexpr int holdLimit = 6;
    static constexpr double meterInterval = 0.02;
    // Earlier sessions still waiting for their final text; older ones are closed.
    static constexpr std::size_t maxWaitingSessions = 3;
    // How long a final text waits behind an earlier dictation that neither answers nor ends; it then goes out, and
    // the earlier one's text follows whenever it comes.
    static constexpr double finalOrderLimit = 15.0;
    static constexpr float meterGain = 1.5f;
    static const QString timeLimitMessage;
    static const QString inputErrorTitle;

    // window receives the sessions' reports; it must outlive this object.
    explicit AudioStreamer(LocalDictationReports* window, QObject* parent = nullptr);
    ~AudioStreamer() override;

    // Sessions are plain DictationDelegates unless a factory says otherwise (tests).
    void setSessionFactory(SessionFactory factory) { m_sessionFactory = std::move(factory); }
    // Where each dictation's words go, to keep their order per destination and to note what each recognised.
    // Without it every dictation counts as going to the same place.
    void setDestinations(DictationDestinations* destinations) { m_destinations = destinations; }

    // Bytes per buffer. A value that is not a positive even number of sane size (AudioInput::isUsableBufferSize)
    // falls back to the default of 16000.
    int bufferSize() const { return m_bufferSize; }
    void setBufferSize(long long requested);
    // Takes the setting "bufferSize" (at load and on "bufferSizeChanged").
    void reloadBufferSize();

    // Starts the capture and the session of `dictation`. False when the capture cannot start: the recording has then
    // ended through the window's own stop (onCaptureEnded), the window has been reset (onQuickStartStop), the user
    // told, and no session was opened.
    bool startAudioListening(DictationId dictation = 0);
    // The recording flag. The next buffer after it is cleared ends the recording (sending "AUDIODONE", or closing
    // at once when no audio went out).
    bool dictating() const { return m_dictating; }
    void setDictating(bool dictating) { m_dictating = dictating; }
    // The audio part of the window's stop: meter to zero and stopped, recording flag cleared. Should the input
    // stop delivering, the recording is still ended a little later.
    void stopDictation();

    // The session of the current (or last) recording.
    DictationDelegate* delegate() const;
    // The current session's ready flag.
    bool socketReady() const;
    const QByteArray& bufferQueue() const { return m_bufferQueue; }
    int audioBufferCallbacks() const { return m_audioBufferCallbacks; }
    // Drops the held audio (a quick stop).
    void clearHeldAudio();
    // A dictation whose audio has ended still waits for its final text (or holds it back for an earlier one's).
    bool awaitingFinalText() const;
    // True from a successful start until the recording has been torn down.
    bool isCapturing() const { return m_capturing; }
    // The debug recording of the current recording, when one is being written.
    QString debugRecordingPath() const;

    void setLevelIndicator(LevelMeterView* view);
    // One meter tick: the capture's level (gain 1.5, at most 1) and peak to the level meter.
    void updateMeter();
    // Stops the meter and clears it to silence.
    void stopMeter();
    AudioLevels lastLevels() const { return m_lastLevels; }

    // Handles one filled buffer of the capture (public for tests and benchmarks).
    void audioQueueInputCallback(const QByteArray& buffer);

signals:
    void levelsChanged(const AudioLevels& levels);

private:
    class SessionReporter;
    struct Session;

    // The stop sequence; endRecording clears the recording flag (not when a new recording is starting).
    void stopSequence(bool endRecording = true);
    // At a start while the capture of a stopped recording still runs: that recording ends now.
    void finishStoppedCapture();
    // Sends one buffer of filled bytes, or holds it. False when the time limit has ended the dictation.
    bool handleAudio(const QByteArray& buffer);
    void finalTextArrived(const DictationDelegate* session, const Dictation& dictationObject);
    // Keeps the session's text so far and passes it on as the running or an earlier dictation's.
    void textArrived(const DictationDelegate* session, const Dictation& dictationObject);
    // A replaced session ended without its final text: its text so far goes to its own target.
    void earlierSessionFailed(const DictationDelegate* session, const QString& displayMessage);
    // A replaced session ended before the service answered: its dictation is over, with nothing to deliver.
    void earlierSessionEndedWithoutWords(const DictationDelegate* session);
    Session* sessionOf(const DictationDelegate* session) const;
    // The replaced sessions, then the current one (null when there is none).
    std::vector<Session*> sessionsOldestFirst() const;
    bool sameDestination(const Session& first, const Session& second) const;
    void releaseFinals();
    void giveUpBlockingSessions();
    void onInputError(const QString& error);
    // The input ended the recording by itself: while it was still running, the window stops it as the user would.
    void stopAsTheUserWould();
    void openDebugRecording();
    void writeDebugRecording(const QByteArray& buffer);
    void closeDebugRecording();
    void retireCurrentSession();
    bool isCurrent(const DictationDelegate* session) const;

    LocalDictationReports* m_window = nullptr;
    DictationDestinations* m_destinations = nullptr;
    SessionFactory m_sessionFactory;
    std::unique_ptr<Session> m_current;
    // Replaced sessions still waiting for their final text; they may deliver it but touch nothing else.
    std::vector<std::unique_ptr<Session>> m_retired;

    // True while a stopped recording is being ended for a new one: nothing of it may reach the window's state.
    bool m_restarting = false;
    bool m_releasing = false;
    Scheduler::TimerId m_finalOrderTimer = 0;

    int m_bufferSize = 16000;
    bool m_dictating = false;
    bool m_capturing = false;
    QByteArray m_bufferQueue;
    int m_audioBufferCallbacks = 0;
    qint64 m_currentPacket = 0;
    std::unique_ptr<AudioFileWriter::File> m_recordFile;

    QPointer<LevelMeterView> m_levelIndicator;
    Scheduler::TimerId m_meterTimer = 0;
    Scheduler::TimerId m_stopWatchdog = 0;
    AudioLevels m_lastLevels;
    // Bumped at every start so that callbacks of an earlier capture are recognised and ignored.
    int m_run = 0;
};
