#include "dictation/AudioStreamer.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "core/UserFunctionHelper.h"
#include "dictation/Dictation.h"
#include "dictation/DictationDelegate.h"
#include "dictation/DictationDelegateHelper.h"
#include "dictation/DictationDestinations.h"
#include "dictation/LevelMeterView.h"
#include "dictation/LocalDictationReports.h"
#include "platform/AudioInput.h"
#include "platform/Platform.h"

const QString AudioStreamer::timeLimitMessage =
    QStringLiteral("Did not receive server ready state within time limit. Closing job");
const QString AudioStreamer::inputErrorTitle = QStringLiteral("Microphone Error");

// Passes one session's reports on to the window, naming the session's dictation. Once a newer recording has
// replaced the session, its partial text and errors would reset or overwrite the dictation now running, so they do
// not reach the window as such: its partial text reaches it as an earlier dictation's (a Direct Text piece is still
// typed into its window), its final text still goes through in its turn, and its end without one delivers the text
// it had recognised, all to its own destination (the words of the earlier dictation are still the user's). A forced
// logout always goes through.
class AudioStreamer::SessionReporter : public DictationDelegateHelper
{
public:
    SessionReporter(AudioStreamer* owner, const DictationDelegate* session) : m_owner(owner), m_session(session) {}

    void onTextReceived(const Dictation& dictationObject) override { m_owner->textArrived(m_session, dictationObject); }
    void onFinalTextReceived(const Dictation& dictationObject) override
    {
        m_owner->finalTextArrived(m_session, dictationObject);
    }
    void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout) override
    {
        if (current()) {
            m_owner->m_window->onWSError(alertUser, displayMessage, forceLogout);
            return;
        }
        LOG_WARNING(QStringLiteral("An earlier dictation session ended with an error: ") + displayMessage);
        // Its words go to its own window first; a forced logout then ends everything, with its own alert.
        m_owner->earlierSessionFailed(m_session, forceLogout ? QString() : displayMessage);
        if (forceLogout) {
            m_owner->m_window->onWSError(alertUser, displayMessage, forceLogout);
        }
    }
    void onQuickStartStop() override
    {
        if (!current()) {
            // Stopped before the service answered, and replaced at once by the next recording: it has no words.
            m_owner->earlierSessionEndedWithoutWords(m_session);
            return;
        }
        m_owner->clearHeldAudio();
        m_owner->m_window->onQuickStartStop();
    }

private:
    bool current() const { return m_owner->isCurrent(m_session); }

    AudioStreamer* m_owner;
    const DictationDelegate* m_session;
};

struct AudioStreamer::Session
{
    std::unique_ptr<SessionReporter> reporter;
    std::unique_ptr<DictationDelegate> delegate;
    // The dictation whose words this session carries (their destination was decided when it started).
    DictationId dictation = 0;
    // The latest partial text the service recognised for this dictation: what the user keeps should it end
    // without its final text after a newer one has started.
    QString lastText;
    // A final text that waits for an earlier dictation's.
    std::optional<Dictation> finalText;
    bool finalDelivered = false;
    // Waited for too long: later final texts no longer wait for this one, which still delivers its own if it comes.
    bool waitedOut = false;
};

namespace {
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

AudioStreamer::AudioStreamer(LocalDictationReports* window, QObject* parent) : QObject(parent), m_window(window)
{
    m_sessionFactory = [] { return std::make_unique<DictationDelegate>(); };
}

AudioStreamer::~AudioStreamer()
{
    Platform& platform = Platform::current();
    platform.scheduler().cancel(m_meterTimer);
    platform.scheduler().cancel(m_stopWatchdog);
    platform.scheduler().cancel(m_finalOrderTimer);
    if (m_capturing) {
        platform.audioInput().stop();
    }
    closeDebugRecording();
}

void AudioStreamer::setBufferSize(long long requested)
{
    if (!AudioInput::isUsableBufferSize(requested)) {
        LOG_WARNING(QStringLiteral("Audio buffer size %1 is not usable; using %2 bytes")
                        .arg(requested)
                        .arg(AudioInput::defaultBufferSize));
        m_bufferSize = AudioInput::defaultBufferSize;
        return;
    }
    m_bufferSize = static_cast<int>(requested);
}

void AudioStreamer::reloadBufferSize()
{
    setBufferSize(Defaults::get(SettingsKeys::bufferSize));
}

DictationDelegate* AudioStreamer::delegate() const
{
    return m_current ? m_current->delegate.get() : nullptr;
}

bool AudioStreamer::socketReady() const
{
    return m_current && m_current->delegate->socketReady();
}

bool AudioStreamer::isCurrent(const DictationDelegate* session) const
{
    return m_current && m_current->delegate.get() == session && !m_restarting;
}

void AudioStreamer::clearHeldAudio()
{
    m_audioBufferCallbacks = 0;
    m_bufferQueue = QByteArray();
}

QString AudioStreamer::debugRecordingPath() const
{
    return m_recordFile ? m_recordFile->path() : QString();
}

void AudioStreamer::retireCurrentSession()
{
    // Sessions that are done can go; one that still waits for its final text, or holds one back, is kept.
    std::erase_if(m_retired, [](const std::unique_ptr<Session>& session) {
        return session->delegate->isClosed() && !session->finalText;
    });
    if (m_current && (!m_current->delegate->isClosed() || m_current->finalText)) {
        m_retired.push_back(std::move(m_current));
    }
    m_current.reset();
    // A session that has waited through several later recordings will not answer any more; what it recognised
    // still goes to its window.
    while (m_retired.size() > maxWaitingSessions) {
        std::unique_ptr<Session> oldest = std::move(m_retired.front());
        m_retired.erase(m_retired.begin());
        oldest->delegate->disconnect();
        if (!oldest->finalDelivered && !oldest->finalText) {
            m_window->onEarlierDictationFailed(oldest->dictation, oldest->lastText,
                                               DictationDelegate::lostConnectionMessage);
        }
    }
    releaseFinals();
}

std::vector<AudioStreamer::Session*> AudioStreamer::sessionsOldestFirst() const
{
    std::vector<Session*> sessions;
    for (const auto& retired : m_retired) {
        sessions.push_back(retired.get());
    }
    sessions.push_back(m_current.get());
    return sessions;
}

AudioStreamer::Session* AudioStreamer::sessionOf(const DictationDelegate* session) const
{
    if (m_current && m_current->delegate.get() == session) {
        return m_current.get();
    }
    for (const auto& retired : m_retired) {
        if (retired->delegate.get() == session) {
            return retired.get();
        }
    }
    return nullptr;
}

void AudioStreamer::textArrived(const DictationDelegate* session, const Dictation& dictationObject)
{
    Session* found = sessionOf(session);
    const QString text = dictationObject.data ? dictationObject.data->text.value_or(QString()) : QString();
    if (found && !text.isEmpty()) {
        found->lastText = text;
        if (m_destinations) {
            m_destinations->noteText(found->dictation, text);
        }
    }
    if (isCurrent(session)) {
        m_window->onDictationText(found ? found->dictation : 0, dictationObject);
    } else if (found) {
        m_window->onEarlierDictationText(found->dictation, dictationObject);
    }
}

void AudioStreamer::earlierSessionFailed(const DictationDelegate* session, const QString& displayMessage)
{
    Session* found = sessionOf(session);
    if (!found || found->finalDelivered || found->finalText) {
        // Its final text has gone out, or waits for its turn: nothing was lost.
        return;
    }
    found->finalDelivered = true;
    m_window->onEarlierDictationFailed(found->dictation, found->lastText, displayMessage);
    releaseFinals();
}

void AudioStreamer::earlierSessionEndedWithoutWords(const DictationDelegate* session)
{
    Session* found = sessionOf(session);
    if (!found || found->finalDelivered || found->finalText) {
        return;
    }
    found->finalDelivered = true;
    // Nothing waits behind it, and a quit does not wait for it.
    if (m_destinations) {
        m_destinations->finish(found->dictation);
    }
    releaseFinals();
}

bool AudioStreamer::sameDestination(const Session& first, const Session& second) const
{
    return !m_destinations || m_destinations->sameDestination(first.dictation, second.dictation);
}

bool AudioStreamer::awaitingFinalText() const
{
    const auto waiting = [](const Session* session) {
        return session && !session->finalDelivered &&
               (session->finalText || (!session->delegate->isClosed() && session->delegate->audioDoneSent()));
    };
    if (waiting(m_current.get())) {
        return true;
    }
    return std::any_of(m_retired.begin(), m_retired.end(),
                       [&](const std::unique_ptr<Session>& session) { return waiting(session.get()); });
}

void AudioStreamer::finishStoppedCapture()
{
    LOG_INFO(QStringLiteral("The previous recording ends now, before its last buffer, as a new one starts"));
    // Its reports can no longer change the recording that is starting.
    m_restarting = true;
    const QByteArray rest = Platform::current().audioInput().drain();
    if (!rest.isEmpty() && m_current) {
        if (m_recordFile) {
            writeDebugRecording(rest);
        }
        handleAudio(rest);
    }
    stopSequence(false);
    m_restarting = false;
}

void AudioStreamer::finalTextArrived(const DictationDelegate* session, const Dictation& dictationObject)
{
    for (Session* candidate : sessionsOldestFirst()) {
        if (candidate && candidate->delegate.get() == session && !candidate->finalDelivered) {
            candidate->finalText = dictationObject;
            // Should a quit come while it waits for its turn, the words are known.
            if (m_destinations && dictationObject.data) {
                m_destinations->noteFinalText(candidate->dictation,
                                              dictationObject.data->substitutedText.value_or(QString()));
            }
        }
    }
    releaseFinals();
}

void AudioStreamer::releaseFinals()
{
    if (m_releasing) {
        return;
    }
    m_releasing = true;
    const std::vector<Session*> sessions = sessionsOldestFirst();
    // Oldest first; a dictation that still waits for its final text holds back the later ones to the same
    // destination, and no other.
    std::vector<Session*> waiting;
    bool blocked = false;
    for (Session* session : sessions) {
        if (!session || session->finalDelivered) {
            continue;
        }
        const bool heldBack = std::any_of(waiting.begin(), waiting.end(),
                                          [&](const Session* earlier) { return sameDestination(*earlier, *session); });
        if (session->finalText) {
            if (heldBack) {
                blocked = true;
                continue;
            }
            const Dictation text = *std::exchange(session->finalText, std::nullopt);
            session->finalDelivered = true;
            if (isCurrent(session->delegate.get())) {
                m_window->onDictationFinalText(session->dictation, text);
            } else {
                m_window->onEarlierDictationFinalText(session->dictation, text);
            }
            continue;
        }
        if (!session->delegate->isClosed() && !session->waitedOut) {
            waiting.push_back(session);
        }
    }
    m_releasing = false;
    Scheduler& scheduler = Platform::current().scheduler();
    if (!blocked) {
        scheduler.cancel(m_finalOrderTimer);
        m_finalOrderTimer = 0;
    } else if (!m_finalOrderTimer) {
        m_finalOrderTimer = scheduler.after(
            finalOrderLimit,
            [this] {
                m_finalOrderTimer = 0;
                giveUpBlockingSessions();
            },
            this);
    }
}

void AudioStreamer::giveUpBlockingSessions()
{
    // The sessions that hold back a later final text to their destination, having neither answered nor ended, stop
    // holding it back; their own words still go out should they come (out of order then, rather than lost).
    const std::vector<Session*> sessions = sessionsOldestFirst();
    for (std::size_t held = 0; held < sessions.size(); ++held) {
        if (!sessions[held] || sessions[held]->finalDelivered || !sessions[held]->finalText) {
            continue;
        }
        for (std::size_t i = 0; i < held; ++i) {
            Session* session = sessions[i];
            if (session && !session->finalDelivered && !session->finalText && !session->delegate->isClosed() &&
                !session->waitedOut && sameDestination(*session, *sessions[held])) {
                LOG_WARNING(QStringLiteral("An earlier dictation has given no final text yet; the later ones no "
                                           "longer wait for it"));
                session->waitedOut = true;
            }
        }
    }
    releaseFinals();
}

bool AudioStreamer::startAudioListening(DictationId dictation)
{
    LOG_INFO(QStringLiteral("Starting startAudioListening function"));
    Platform& platform = Platform::current();
    if (m_capturing) {
        // The earlier recording has been stopped, but its last buffer has not come yet.
        finishStoppedCapture();
    }
    platform.scheduler().cancel(m_stopWatchdog);
    m_stopWatchdog = 0;

    retireCurrentSession();
    m_current = std::make_unique<Session>();
    m_current->delegate = m_sessionFactory();
    m_current->reporter = std::make_unique<SessionReporter>(this, m_current->delegate.get());
    m_current->delegate->setDelegate(m_current->reporter.get());
    m_current->delegate->setClosedHandler([this] { releaseFinals(); });
    if (m_destinations) {
        // Pieces or the hypothesis, as its destination was decided at its start.
        m_current->delegate->setStableText(m_destinations->asksForPieces(dictation));
    }
    m_current->dictation = dictation;

    m_currentPacket = 0;
    clearHeldAudio();

    LOG_DEBUG(QStringLiteral("Creating Audio recording queue object"));
    const int run = ++m_run;
    AudioInput& input = platform.audioInput();
    input.setErrorHandler([this, run](const QString& error) {
        if (run == m_run) {
            onInputError(error);
        }
    });
    QString error;
    const bool started = input.start(
        Defaults::get(SettingsKeys::microphone), m_bufferSize,
        [this, run](const QByteArray& buffer) {
            if (run == m_run) {
                audioQueueInputCallback(buffer);
            }
        },
        &error);
    if (!started) {
        LOG_ERROR(QStringLiteral("Unable to start the audio input: ") + error);
        m_current.reset();
        stopAsTheUserWould();
        // No socket was opened for this recording and nothing was heard: the window goes back to idle without
        // delivering anything.
        m_window->onQuickStartStop();
        DialogHelpers::showAlert(inputErrorTitle, QStringLiteral("Unable to record from the microphone: ") + error);
        return false;
    }
    m_capturing = true;

    if (Defaults::get(SettingsKeys::audioDebugging)) {
        openDebugRecording();
    }

    platform.scheduler().cancel(m_meterTimer);
    m_meterTimer = platform.scheduler().every(
        meterInterval, [this] { updateMeter(); }, this);
    updateMeter();

    LOG_DEBUG(QStringLiteral("Calling the onRecordingStart audio delegate"));
    m_current->delegate->onAudioRecordingStart();
    return true;
}

void AudioStreamer::stopDictation()
{
    stopMeter();
    m_dictating = false;
    if (!m_capturing) {
        return;
    }
    // The next buffer ends the recording. Should none come (the input stalled), end it anyway once two buffers'
    // worth of time has passed, so that the session is never left waiting.
    Scheduler& scheduler = Platform::current().scheduler();
    scheduler.cancel(m_stopWatchdog);
    const double bufferSeconds = static_cast<double>(m_bufferSize) / AudioInput::bytesPerSecond;
    const int run = m_run;
    m_stopWatchdog = scheduler.after(
        2 * bufferSeconds + 0.5,
        [this, run] {
            m_stopWatchdog = 0;
            if (run == m_run && m_capturing && !m_dictating) {
                LOG_WARNING(QStringLiteral("No audio arrived after the recording was stopped; ending it now"));
                stopSequence();
            }
        },
        this);
}

void AudioStreamer::audioQueueInputCallback(const QByteArray& buffer)
{
    if (!m_capturing || !m_current) {
        LOG_WARNING(QStringLiteral("InputCallBack - audio queue is nil"));
        return;
    }
    const qint64 packets = buffer.size() / 2;
    LOG_DEBUG(QStringLiteral("***RECORDING DEBUGGING*** || %1: Audio buffer is full and we are in the audio buffer "
                             "callback. isDictating state is %2 and inNumPackets is %3")
                  .arg(nowMs())
                  .arg(m_dictating ? QStringLiteral("true") : QStringLiteral("false"))
                  .arg(packets));

    if (packets > 0) {
        if (m_recordFile) {
            LOG_INFO(QStringLiteral("Audio Debugging is enabled"));
            writeDebugRecording(buffer);
        }
        if (!handleAudio(buffer)) {
            // The time limit ended the dictation; the next buffer runs the stop sequence.
            return;
        }
    }

    if (!m_dictating && m_capturing) {
        stopSequence();
    }
}

bool AudioStreamer::handleAudio(const QByteArray& buffer)
{
    const qint64 packets = buffer.size() / 2;
    DictationDelegate* session = m_current->delegate.get();
    if (session->socketReady()) {
        if (!m_bufferQueue.isEmpty()) {
            LOG_DEBUG(QStringLiteral("Local buffer queue has data. Lets append it, send it and clear it"));
            m_bufferQueue.append(buffer);
            const QByteArray frame = std::exchange(m_bufferQueue, QByteArray());
            m_audioBufferCallbacks = 0;
            session->onAudioRecordingData(frame);
        } else {
            LOG_DEBUG(QStringLiteral("Buffer queue is empty. Normal operation"));
            session->onAudioRecordingData(buffer);
        }
    } else {
        LOG_DEBUG(QStringLiteral("Socket isn't opened. We need to queue up the data"));
        if (m_audioBufferCallbacks >= holdLimit) {
            LOG_ERROR(QStringLiteral("Socket did not open in set time. Closing job. Please try again. Notifiying "
                                     "user"));
            clearHeldAudio();
            m_currentPacket += packets;
            if (!isCurrent(session)) {
                // A recording being ended for a new one: its stop sequence follows at once.
                return false;
            }
            // The recording ends here: the next buffer closes the session.
            m_dictating = false;
            m_window->onWSError(true, timeLimitMessage, false);
            return false;
        }
        ++m_audioBufferCallbacks;
        m_bufferQueue.append(buffer);
    }
    m_currentPacket += packets;
    return true;
}

void AudioStreamer::stopSequence(bool endRecording)
{
    Platform& platform = Platform::current();
    if (endRecording) {
        m_dictating = false;
    }
    platform.scheduler().cancel(m_stopWatchdog);
    m_stopWatchdog = 0;
    // Torn down first, so that nothing the session reports below can reach this capture again.
    m_capturing = false;
    ++m_run;
    DictationDelegate* session = m_current ? m_current->delegate.get() : nullptr;
    if (session) {
        session->onAudioRecordingStop();
    }
    platform.audioInput().stop();
    stopMeter();
    // The held audio belongs to this recording only.
    clearHeldAudio();
    closeDebugRecording();
    if (session) {
        session->onAudioQueueDisposed();
    }
}

void AudioStreamer::onInputError(const QString& error)
{
    LOG_ERROR(QStringLiteral("The audio input stopped: ") + error);
    if (!m_capturing) {
        return;
    }
    stopAsTheUserWould();
    // No further buffer will come to end the recording: what was recorded goes out now (then "AUDIODONE"), and the
    // user is told.
    stopSequence();
    DialogHelpers::showAlert(inputErrorTitle, QStringLiteral("Recording stopped: ") + error);
}

void AudioStreamer::stopAsTheUserWould()
{
    if (m_dictating) {
        m_window->onCaptureEnded();
    }
    m_dictating = false;
}

void AudioStreamer::setLevelIndicator(LevelMeterView* view)
{
    m_levelIndicator = view;
}

void AudioStreamer::updateMeter()
{
    AudioInput& input = Platform::current().audioInput();
    m_lastLevels = AudioLevels{std::min(meterGain * input.level(), 1.0f), input.peakLevel()};
    if (m_levelIndicator) {
        m_levelIndicator->setLevelProvider(m_lastLevels);
    }
    emit levelsChanged(m_lastLevels);
}

void AudioStreamer::stopMeter()
{
    Platform::current().scheduler().cancel(m_meterTimer);
    m_meterTimer = 0;
    // However the dictation ended, the meter shows silence afterwards.
    m_lastLevels = AudioLevels{};
    if (m_levelIndicator) {
        m_levelIndicator->setLevelProvider(m_lastLevels);
    }
    emit levelsChanged(m_lastLevels);
}

void AudioStreamer::openDebugRecording()
{
    const QString folder = UserFunctionHelper::getAudioDebugDirectory().toLocalFile();
    const QString path = QDir(folder).filePath(UserFunctionHelper::getDebugAudioFileName());
    LOG_DEBUG(QStringLiteral("Output file path is: ") + path);
    QString error;
    m_recordFile =
        Platform::current().audioFileWriter().open(path, AudioFileWriter::Format::CafPcm16, 16000, 1, &error);
    if (!m_recordFile) {
        // A debug copy is a help for support, never a reason to stop the user's dictation.
        LOG_ERROR(QStringLiteral("Unable to create the audio debugging file: ") + error);
    }
}

void AudioStreamer::writeDebugRecording(const QByteArray& buffer)
{
    QString error;
    if (!m_recordFile->write(buffer, &error)) {
        LOG_ERROR(QStringLiteral("Unable to write the audio debugging file; it is dropped for this recording: ") +
                  error);
        closeDebugRecording();
    }
}

void AudioStreamer::closeDebugRecording()
{
    if (!m_recordFile) {
        return;
    }
    QString error;
    if (!m_recordFile->close(&error)) {
        LOG_ERROR(QStringLiteral("Unable to finish the audio debugging file: ") + error);
    }
    m_recordFile.reset();
}
