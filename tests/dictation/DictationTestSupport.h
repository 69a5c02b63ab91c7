#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

#include "FakeDialogs.h"
#include "FakeKeySynth.h"
#include "FakePlatform.h"
#include "core/AppStateManager.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/AudioStreamer.h"
#include "dictation/Dictation.h"
#include "dictation/DictationDelegate.h"
#include "dictation/DictationDelegateHelper.h"
#include "dictation/DictationSocket.h"
#include "dictation/DictationState.h"
#include "dictation/LocalDictationReports.h"
#include "dictation/TransferTextController.h"

// A dictation socket the test drives: it records what the session sends and delivers what the test says the
// service sent.
class FakeDictationSocket : public DictationSocket
{
public:
    struct Frame
    {
        bool binary = false;
        QByteArray bytes;
    };

    void open(const QUrl& target) override { url = target; }
    bool sendText(const QByteArray& utf8) override { return push(false, utf8); }
    bool sendBinary(const QByteArray& data) override { return push(true, data); }
    void close(int code) override
    {
        if (!finished) {
            finished = true;
            closeCode = code;
        }
    }
    QString stateText() const override { return finished ? QStringLiteral("closed") : QStringLiteral("open"); }

    // The service's side.
    void receive(const QString& text) { emit textReceived(text); }
    void receive(const QJsonObject& message) { receive(QString::fromUtf8(QJsonDocument(message).toJson())); }
    void answer(const QString& errorReason = {})
    {
        QJsonObject message{{QStringLiteral("apiVersion"), QStringLiteral("1.1")},
                            {QStringLiteral("method"), QStringLiteral("STARTDICTATION")}};
        if (!errorReason.isEmpty()) {
            message.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), errorReason}});
        }
        receive(message);
    }
    void text(const QString& kind, const QString& text, bool done = false)
    {
        receive(QJsonObject{{QStringLiteral("apiVersion"), QStringLiteral("1.1")},
                            {QStringLiteral("method"), QStringLiteral("TEXT")},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("kind"), kind},
                                                                 {QStringLiteral("textDone"), done},
                                                                 {QStringLiteral("text"), text},
                                                                 {QStringLiteral("substitutedText"), text}}}});
    }
    void finalText(const QString& text) { this->text(QStringLiteral("HYPOTHESISTEXT"), text, true); }
    void fail(Failure kind)
    {
        if (!finished) {
            finished = true;
            emit failed(kind, QStringLiteral("fake failure"));
        }
    }

    QList<QByteArray> binaryFrames() const
    {
        QList<QByteArray> result;
        for (const Frame& frame : frames) {
            if (frame.binary) {
                result.append(frame.bytes);
            }
        }
        return result;
    }
    // The text frames' "method" values, in order.
    QStringList textMethods() const
    {
        QStringList result;
        for (const Frame& frame : frames) {
            if (!frame.binary) {
                result.append(QJsonDocument::fromJson(frame.bytes).object().value(QStringLiteral("method")).toString());
            }
        }
        return result;
    }
    std::optional<QJsonObject> startMessage() const
    {
        for (const Frame& frame : frames) {
            const QJsonObject json = QJsonDocument::fromJson(frame.bytes).object();
            if (!frame.binary && json.value(QStringLiteral("method")) == QStringLiteral("STARTDICTATION")) {
                return json;
            }
        }
        return std::nullopt;
    }

    QUrl url;
    QList<Frame> frames;
    std::optional<int> closeCode;
    bool finished = false;
    bool failText = false;
    bool failBinary = false;

private:
    bool push(bool binary, const QByteArray& bytes)
    {
        if (finished || (binary ? failBinary : failText)) {
            return false;
        }
        frames.append({binary, bytes});
        return true;
    }
};

// Makes sessions whose sockets are fakes and keeps track of every socket made.
struct FakeSockets
{
    std::vector<FakeDictationSocket*> made;

    DictationDelegate::SocketFactory factory()
    {
        return [this] {
            auto socket = std::make_unique<FakeDictationSocket>();
            made.push_back(socket.get());
            return socket;
        };
    }
    AudioStreamer::SessionFactory sessionFactory()
    {
        return [this] { return std::make_unique<DictationDelegate>(factory()); };
    }
    FakeDictationSocket& last() { return *made.back(); }
};

// Stands in for the main window: records what the sessions report. With a streamer attached it also does what
// the window does to the recording on an error or a quick stop (clears the flag, stops the meter, drops the held
// audio).
class FakeDictationWindow : public DictationDelegateHelper, public LocalDictationReports
{
public:
    struct Error
    {
        bool alertUser = false;
        QString message;
        bool forceLogout = false;
    };

    // A session's own reports (when it reports here directly).
    void onTextReceived(const Dictation& dictationObject) override { partials.append(dictationObject); }
    void onFinalTextReceived(const Dictation& dictationObject) override { finals.append(dictationObject); }
    // The streamer's reports, naming their dictation: taken as the session's own.
    void onDictationText(DictationId, const Dictation& dictationObject) override { onTextReceived(dictationObject); }
    void onDictationFinalText(DictationId, const Dictation& dictationObject) override
    {
        onFinalTextReceived(dictationObject);
    }
    void onEarlierDictationText(DictationId, const Dictation&) override {}
    void onEarlierDictationFinalText(DictationId dictation, const Dictation& dictationObject) override
    {
        earlierDictations.append(dictation);
        earlierFinals.append(dictationObject);
    }
    void onEarlierDictationFailed(DictationId, const QString&, const QString&) override {}
    void onWSError(bool alertUser, const QString& displayMessage, bool forceLogout) override
    {
        errors.append({alertUser, displayMessage, forceLogout});
        if (streamer) {
            streamer->stopMeter();
            streamer->setDictating(false);
        }
    }
    void onQuickStartStop() override
    {
        ++quickStops;
        if (streamer) {
            streamer->clearHeldAudio();
            streamer->stopMeter();
            streamer->setDictating(false);
        }
    }
    // What the window's stop does to the recording.
    void onCaptureEnded() override
    {
        ++captureEnds;
        if (streamer) {
            streamer->stopDictation();
        }
    }

    QList<Dictation> partials;
    QList<Dictation> finals;
    // Final texts of dictations that a newer one had replaced.
    QList<Dictation> earlierFinals;
    // The dictations those final texts belong to.
    QList<DictationId> earlierDictations;
    QList<Error> errors;
    int quickStops = 0;
    int captureEnds = 0;
    AudioStreamer* streamer = nullptr;
};

// A fresh fake platform, empty settings, a signed-in account and no delivery state.
class DictationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        TransferTextController::shared().resetForTesting();
        DictationState::scratchPadOpen = false;
        // Loopback, so that the requests a dictation start makes on the side never leave the machine.
        Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://127.0.0.1:9"));
        signIn(QStringLiteral("alice"), QStringLiteral("s3cret"));
    }
    void TearDown() override
    {
        TransferTextController::shared().resetForTesting();
        DictationState::scratchPadOpen = false;
    }

    static void signIn(const QString& user, const std::optional<QString>& password)
    {
        UserData data;
        data.userName = user;
        data.password = password;
        DataManager::shared().userCredentials = data;
    }

    static FakePlatform& platform() { return FakePlatform::current(); }

public:
    // Direct Text in effect: the setting on and a phone app that supports it.
    static void enableDirectText()
    {
        Defaults::set(SettingsKeys::useDirectText, true);
        AppStateManager::currentMobileMic = SupportedMobileMicrophones::quillmarshMobileMicrophoneiOS;
        AppStateManager::mobileMicVersion = QStringLiteral("1.21.0");
    }
    // What the window received, paste by paste, joined by "|".
    static QString pastedInto(const Workspace::Application& window)
    {
        QStringList texts;
        for (const FakeKeySynth::Event& paste : platform().fakeKeySynth().ofKind(FakeKeySynth::Kind::Paste)) {
            if (paste.frontmost && paste.frontmost->pid == window.pid) {
                texts.append(paste.pasteboardText);
            }
        }
        return texts.join(QLatin1Char('|'));
    }
    // Every alert shown so far, as "title: message".
    static QStringList alerts()
    {
        QStringList result;
        for (const FakeDialogs::Alert& alert : platform().fakeDialogs().alerts) {
            result.append(alert.title + QStringLiteral(": ") + alert.message);
        }
        return result;
    }
};
