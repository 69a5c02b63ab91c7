/*
 * Runs one voice shortcut. It records the microphone through HalfRateDecimator into a temporary
 * mu-law WAV, uploads it, asks the matching service for the recognised text, and hands a match to
 * the delegate. m_state moves from idle to recording, uploading and matching, and back to idle;
 * fail and endAfterFailure end a run early. m_run is bumped whenever recording ends, so
 * audio-input callbacks, which capture the run number, ignore a run that is over. Timers are
 * cancelled when recording ends and in the destructor, and network completions hold a QPointer so
 * they skip a destroyed helper.
 */
#include "lists/MatchingServiceHelper.h"

#include <QFile>
#include <QPointer>
#include <QXmlStreamReader>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/SettingsKeys.h"
#include "platform/Platform.h"

const QString MatchingServiceHelper::recordingFileName = QStringLiteral("scAudio.wav");
const QString MatchingServiceHelper::noMatchMessage = QStringLiteral("No match found");
const QString MatchingServiceHelper::noInputMessage = QStringLiteral("No audio input received");
const QString MatchingServiceHelper::unknownErrorMessage = QStringLiteral("Unknown error occured");
const QString MatchingServiceHelper::serverErrorPrefix = QStringLiteral("Server error uploading shortcut ");
const QString MatchingServiceHelper::clientErrorPrefix = QStringLiteral("Client error uploading shortcut ");

namespace {

// The default Network sends both calls to the shared ShortcutNetworkService; the other constructor
// takes a different one.
MatchingServiceHelper::Network sharedNetwork()
{
    return {[](const QString& filePath, ShortcutNetworkService::UploadCompletion completion) {
                ShortcutNetworkService::shared().uploadAudioForShortcutName(filePath, std::move(completion));
            },
            [](const QString& audioUrl, ShortcutNetworkService::MatchCompletion completion) {
                ShortcutNetworkService::shared().getShortcutMatch(audioUrl, std::move(completion));
            }};
}

} // namespace

MatchingServiceHelper::MatchingServiceHelper(QObject* parent) : MatchingServiceHelper(sharedNetwork(), parent) {}

MatchingServiceHelper::MatchingServiceHelper(Network network, QObject* parent)
    : QObject(parent), m_network(std::move(network))
{
}

MatchingServiceHelper::~MatchingServiceHelper()
{
    // Destroyed mid-recording: bumping the run drops any buffer still on its way, the writer is
    // closed without an error report, and the partial file is removed.
    if (m_state == State::recording && Platform::isInstalled()) {
        ++m_run;
        Platform::current().audioInput().stop();
        if (m_audioRecorder) {
            m_audioRecorder->close(nullptr);
        }
        QFile::remove(m_path);
    }
    // The scheduler comes from the platform, so the timers are cancelled only while it is
    // installed.
    if (Platform::isInstalled()) {
        Scheduler& scheduler = Platform::current().scheduler();
        scheduler.cancel(m_timer);
        scheduler.cancel(m_greenLight);
        scheduler.cancel(m_stop);
    }
}

// Walks the XML keeping the path of open element names. Text directly in the first
// result/interpretation/input becomes the match, and a nomatch or noinput element directly inside
// such an input marks the reply. "<result><interpretation><input>call
// home</input></interpretation></result>" gives a match with "call home".
MatchingServiceHelper::MatchReply MatchingServiceHelper::parseMatchReply(const QByteArray& xml)
{
    static const QStringList inputPath = {QStringLiteral("result"), QStringLiteral("interpretation"),
                                          QStringLiteral("input")};
    QXmlStreamReader reader(xml);
    QStringList path;
    std::optional<QString> firstInput;
    QString inputText;
    bool inFirstInput = false;
    std::optional<MatchReply> marked;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path.append(reader.name().toString());
            // Only the first input counts: firstInput is set when it closes, and later ones are
            // not entered.
            if (path == inputPath && !firstInput) {
                inFirstInput = true;
            } else if (path.size() == 4 && path.mid(0, 3) == inputPath && !marked) {
                if (path.last() == QLatin1String("nomatch")) {
                    marked = MatchReply{MatchReply::Kind::noMatch, QString()};
                } else if (path.last() == QLatin1String("noinput")) {
                    // The service may say more inside it (a reason, a timestamp): its whole text is what gets logged.
                    marked = MatchReply{MatchReply::Kind::noInput,
                                        reader.readElementText(QXmlStreamReader::IncludeChildElements)};
                    // readElementText reads through the element's end tag, so no EndElement token
                    // follows for it; the path is popped here to stay balanced.
                    path.removeLast();
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (path == inputPath && inFirstInput) {
                inFirstInput = false;
                firstInput = inputText;
            }
            path.removeLast();
        } else if (token == QXmlStreamReader::Characters && inFirstInput && path == inputPath) {
            // Only the text directly inside the element counts, not that of elements within it.
            inputText += reader.text();
        }
    }
    // A read error discards whatever was found before it.
    if (reader.hasError()) {
        return {};
    }
    // A nomatch anywhere wins over a noinput, and either over the recognised text.
    if (marked && marked->kind == MatchReply::Kind::noMatch) {
        return *marked;
    }
    if (marked) {
        return *marked;
    }
    // An empty input element still gives a match, with empty text.
    if (firstInput) {
        return {MatchReply::Kind::match, *firstInput};
    }
    return {};
}

void MatchingServiceHelper::setupMicAndStartRecording()
{
    if (m_state != State::idle) {
        // Running the shortcut twice would paste its text twice.
        LOG_INFO(QStringLiteral("A voice shortcut is already under way; ignoring the new start"));
        return;
    }
    if (Platform::current().audioInput().isRunning()) {
        // A dictation is recording. The input would refuse a second run, and failing here would turn the light off
        // and show the idle look over the running dictation.
        LOG_INFO(QStringLiteral("The audio input is busy with a dictation; ignoring the voice shortcut"));
        return;
    }
    if (m_delegate && m_delegate->isScratchpadOpen()) {
        DialogHelpers::showAlert(QStringLiteral("Not Yet Supported"),
                                 QStringLiteral("Inserting a shortcut into an open scratchpad window isn't supported "
                                                "yet"));
        return;
    }
    if (m_delegate) {
        m_delegate->setLastFocusedWindow();
    }
    const QString folder = Paths::privateTempFolder();
    if (folder.isEmpty()) {
        DialogHelpers::showAlert(QStringLiteral("File Error"),
                                 QStringLiteral("Unable to save to temporary directory. Can't continue"));
        return;
    }
    m_path = folder + QLatin1Char('/') + recordingFileName;
    LOG_DEBUG(QStringLiteral("Shortcut temp location: ") + m_path);

    Platform& platform = Platform::current();
    Scheduler& scheduler = platform.scheduler();
    // A zero delay puts the green light on the next turn of the event loop, so a failure further
    // down can still cancel it.
    m_greenLight = scheduler.after(
        0.0,
        [this] {
            m_greenLight = 0;
            if (m_delegate) {
                m_delegate->writeMicrophoneLight(QStringLiteral("Green"));
            }
        },
        this);

    QString error;
    // The writer is opened before the input starts, so the first buffer already has a file.
    m_audioRecorder =
        platform.audioFileWriter().open(m_path, AudioFileWriter::Format::WavMuLaw, recordingSampleRate, 1, &error);
    if (!m_audioRecorder) {
        fail(error);
        return;
    }
    AudioInput& input = platform.audioInput();
    // A fresh filter, so no samples of an earlier recording reach this one.
    m_decimator = HalfRateDecimator();
    // The run number that this recording's callbacks compare against.
    const int run = ++m_run;
    QPointer<MatchingServiceHelper> self(this);
    input.setErrorHandler([self, run](const QString& why) {
        if (self && self->m_run == run && self->m_state == State::recording) {
            self->endRecording();
            self->fail(why);
        }
    });
    const bool started = input.start(
        Defaults::get(SettingsKeys::microphone), captureBufferBytes,
        [self, run](const QByteArray& buffer) {
            // A buffer is written only for this run and while the writer is open; the writer is
            // reset once the recording is closed.
            if (self && self->m_run == run && self->m_audioRecorder) {
                self->writeToRecording(buffer);
            }
        },
        &error);
    if (!started) {
        // The input did not start: the empty file is closed and removed before the failure is
        // reported.
        m_audioRecorder->close(nullptr);
        m_audioRecorder.reset();
        QFile::remove(m_path);
        fail(error);
        return;
    }

    m_state = State::recording;
    m_timer = scheduler.every(
        meterInterval, [this] { updateShortcutAudioMeter(); }, this);
    // Called at once, so the meter does not wait a whole interval.
    updateShortcutAudioMeter();
    if (m_delegate) {
        m_delegate->showShortcutLook();
    }
    const int seconds = Defaults::get(SettingsKeys::scTimeoutValue);
    // Ends the recording after scTimeoutValue seconds, with the path taken when the recording
    // started.
    m_stop = scheduler.after(
        seconds,
        [this, path = m_path] {
            m_stop = 0;
            stopRecordingAndUpload(path);
        },
        this);
}

void MatchingServiceHelper::updateShortcutAudioMeter()
{
    if (m_state != State::recording || !m_delegate) {
        return;
    }
    const float peak = Platform::current().audioInput().peakLevel();
    // The mono peak drives both meter channels.
    m_delegate->setMeterLevels(peak, peak);
}

void MatchingServiceHelper::endRecording()
{
    // Bumped first, so buffers that arrive while the input stops are dropped.
    ++m_run;
    Scheduler& scheduler = Platform::current().scheduler();
    scheduler.cancel(m_timer);
    m_timer = 0;
    scheduler.cancel(m_stop);
    m_stop = 0;
    if (m_delegate) {
        m_delegate->setMeterLevels(0.0f, 0.0f);
    }
    Platform::current().audioInput().stop();
}

bool MatchingServiceHelper::writeToRecording(const QByteArray& samples)
{
    QString error;
    // Each buffer is filtered before it is written. A failed write ends the recording and fails
    // the run, and false tells the caller to stop.
    if (m_audioRecorder->write(m_decimator.process(samples), &error)) {
        return true;
    }
    endRecording();
    fail(error);
    return false;
}

void MatchingServiceHelper::stopRecordingAndUpload(const QString& filePath)
{
    if (m_state != State::recording) {
        return;
    }
    // The words said since the last whole buffer are part of the name: taken before the input stops and drops them.
    const QByteArray rest = Platform::current().audioInput().drain();
    if (!writeToRecording(rest)) {
        // writeToRecording has already failed the run.
        return;
    }
    endRecording();
    QString error;
    // The filter's last outputs wait on audio after the end.
    if (!m_audioRecorder->write(m_decimator.finish(), &error)) {
        fail(error);
        return;
    }
    // The file is closed before the upload reads it.
    const bool closed = m_audioRecorder->close(&error);
    m_audioRecorder.reset();
    if (!closed) {
        fail(error);
        return;
    }
    // While the state is not idle, a new start is refused.
    m_state = State::uploading;
    QPointer<MatchingServiceHelper> self(this);
    m_network.upload(
        filePath, [self, filePath](const std::optional<QString>& audioUrl, ResponseType code, const QString& message) {
            // The recording is the user's voice: it stays no longer than its upload.
            QFile::remove(filePath);
            if (self) {
                self->handleUploadResponse(audioUrl, code, message);
            }
        });
    // The light goes off when the recording ends, whatever the upload does.
    Platform::current().scheduler().cancel(m_greenLight);
    m_greenLight = 0;
    if (m_delegate) {
        m_delegate->writeMicrophoneLight(QStringLiteral("Off"));
    }
}

void MatchingServiceHelper::handleUploadResponse(const std::optional<QString>& audioUrl, ResponseType code,
                                                 const QString& message)
{
    // A success without a URL is handled as a failure.
    if (code == ResponseType::success && audioUrl) {
        m_state = State::matching;
        matchRecording(*audioUrl);
        return;
    }
    m_state = State::idle;
    // Nothing was uploaded, so there is nothing to match: the window must not stay in its shortcut look.
    endAfterFailure(code, message);
}

void MatchingServiceHelper::endAfterFailure(ResponseType code, const QString& message)
{
    // Only server and client errors show a message; other results only restore the idle look.
    if (code == ResponseType::serverError) {
        showMessage(serverErrorPrefix + message);
    } else if (code == ResponseType::clientError) {
        showMessage(clientErrorPrefix + message);
    }
    backToIdle();
}

void MatchingServiceHelper::matchRecording(const QString& audioUrl)
{
    if (m_state == State::idle) {
        // A start of the helper's own meanwhile would run a second shortcut over this one.
        m_state = State::matching;
    }
    QPointer<MatchingServiceHelper> self(this);
    m_network.match(audioUrl,
                    [self](const std::optional<HttpResponse>& reply, ResponseType code, const QString& message) {
                        if (self) {
                            self->handleMatchingResponse(reply, code, message);
                        }
                    });
}

void MatchingServiceHelper::handleMatchingResponse(const std::optional<HttpResponse>& reply, ResponseType code,
                                                   const QString& message)
{
    // Idle before the reply is handled, so the helper is free for the next start whatever the
    // reply brings.
    if (m_state == State::matching) {
        m_state = State::idle;
    }
    if (code == ResponseType::success && reply) {
        ProcessShortcutSpeechResponse(*reply);
    } else {
        endAfterFailure(code, message);
    }
}

void MatchingServiceHelper::ProcessShortcutSpeechResponse(const HttpResponse& reply)
{
    const MatchReply parsed = parseMatchReply(reply.body);
    switch (parsed.kind) {
    // A match returns without restoring the idle look.
    case MatchReply::Kind::match:
        if (m_delegate) {
            m_delegate->processShortcut(parsed.text);
        }
        return;
    case MatchReply::Kind::noInput:
        LOG_DEBUG(QStringLiteral("**SHORTCUT MATCHING** || No audio input message. Value: ") + parsed.text);
        showMessage(noInputMessage);
        break;
    case MatchReply::Kind::unusable:
        // A 200 that says nothing usable: for the user that is simply no match.
        LOG_WARNING(QStringLiteral("The matching reply could not be read; taken as no match"));
        [[fallthrough]];
    case MatchReply::Kind::noMatch:
        showMessage(noMatchMessage);
        break;
    }
    QPointer<MatchingServiceHelper> self(this);
    // The idle look comes on the next event-loop turn after the popup is asked for, and only if
    // the helper still exists.
    Platform::current().scheduler().after(
        0.0,
        [self] {
            if (self) {
                self->backToIdle();
            }
        },
        this);
}

// Callable at any stage: it resets the state to idle, drops the writer without closing it, removes
// any recording, turns the light off, shows the generic message and restores the idle look.
void MatchingServiceHelper::fail(const QString& why)
{
    LOG_ERROR(QStringLiteral("Voice Shortcut error ") + why);
    m_state = State::idle;
    m_audioRecorder.reset();
    if (!m_path.isEmpty()) {
        QFile::remove(m_path);
    }
    // A light still waiting to turn green must not come on after the failure.
    Platform::current().scheduler().cancel(m_greenLight);
    m_greenLight = 0;
    if (m_delegate) {
        m_delegate->writeMicrophoneLight(QStringLiteral("Off"));
    }
    showMessage(unknownErrorMessage);
    backToIdle();
}

void MatchingServiceHelper::showMessage(const QString& text)
{
    if (m_delegate) {
        // Shown over the delegate's active indicator; without a delegate nothing is shown.
        DialogHelpers::showPopupMessage(m_delegate->activeIndicator(), text, 2, 175, 50, 16.0);
    }
}

void MatchingServiceHelper::backToIdle()
{
    if (m_delegate) {
        m_delegate->showIdleLook();
    }
}
