/*
 * Checks the websocket helper that follows a phone dictation: how it turns incoming JSON frames
 * into reports to its delegate, when it starts and ends, and how it builds the observer address
 * and the start message. The ObserverReportRecorder delegate stores each report as a short line
 * such as "partial KIND text", "final text", "ready true" or "error …". Its onFinal and onError
 * hooks let a test act from inside a report. Each test gets a fresh platform, defaults and
 * DataManager, and the static mobile-microphone state in AppStateManager is cleared before and
 * after because it changes how text frames are dispatched.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "FakeDialogs.h"
#include "FakePlatform.h"
#include "LogCapture.h"
#include "ObserverReportRecorder.h"
#include "core/AppStateManager.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/Dictation.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "microphones/WirelessWebsocketHelper.h"
#include "microphones/WirelessWebsocketHelperDelegate.h"

namespace {

// Compact JSON text, the form in which frames reach onMessage.
QString frame(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// With done left as nullopt the textDone field is absent, which tests that a missing field counts
// as not done.
QString textFrame(const QString& kind, const QString& text, std::optional<bool> done)
{
    QJsonObject data{{QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}};
    if (done) {
        data.insert(QStringLiteral("textDone"), *done);
    }
    return frame({{QStringLiteral("method"), QStringLiteral("TEXT")}, {QStringLiteral("data"), data}});
}

// An error object is added only when a reason is given; with no arguments the answer is a
// successful start.
QString startAnswer(const QString& reason = {}, const QString& message = {})
{
    QJsonObject json{{QStringLiteral("apiVersion"), QStringLiteral("1.1")},
                     {QStringLiteral("method"), QStringLiteral("STARTDICTATION")}};
    if (!reason.isEmpty()) {
        json.insert(QStringLiteral("error"),
                    QJsonObject{{QStringLiteral("reason"), reason}, {QStringLiteral("message"), message}});
    }
    return frame(json);
}

class ObserverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        // These members are static and outlive each test, so they are reset here and again in
        // TearDown.
        AppStateManager::currentMobileMic = SupportedMobileMicrophones::none;
        AppStateManager::mobileMicVersion.clear();
        // A new helper on each SetUp, so tests that call SetUp again get one that is not yet
        // closed.
        helper = std::make_unique<WirelessWebsocketHelper>();
        helper->setDelegate(&delegate);
    }
    void TearDown() override
    {
        AppStateManager::currentMobileMic = SupportedMobileMicrophones::none;
        AppStateManager::mobileMicVersion.clear();
    }

    ObserverReportRecorder delegate;
    // Declared after delegate, so it is destroyed first and never outlives the delegate it points
    // to.
    std::unique_ptr<WirelessWebsocketHelper> helper;
};

struct TextRow
{
    const char* name;
    const char* kind;
    std::optional<bool> textDone;
    bool useDirectText;
    bool supportedApp;
    bool scratchpadOpen;
    // The single expected report line; empty means the frame must produce none.
    const char* report; // empty: nothing
};

class TextDispatch : public ObserverTest, public ::testing::WithParamInterface<TextRow>
{
};

// Without direct text only HYPOTHESISTEXT partials are reported. With direct text, a supported app
// and no open scratchpad, only STABLETEXT is reported. An old app or an open scratchpad falls back
// to hypothesis text. textDone true gives "final" whatever the kind, and an unknown kind is
// ignored.
TEST_P(TextDispatch, FollowsTheKindOfTheTextModeInForce)
{
    const TextRow& row = GetParam();
    Defaults::set(SettingsKeys::useDirectText, row.useDirectText);
    if (row.supportedApp) {
        // The iOS app at version 1.21.0 is the supported case; otherwise the microphone stays none
        // from SetUp.
        AppStateManager::currentMobileMic = SupportedMobileMicrophones::quillmarshMobileMicrophoneiOS;
        AppStateManager::mobileMicVersion = QStringLiteral("1.21.0");
    }
    delegate.scratchpadOpen = row.scratchpadOpen;
    helper->onMessage(textFrame(QString::fromUtf8(row.kind), QStringLiteral("hello"), row.textDone));
    const QStringList expected = *row.report ? QStringList{QString::fromUtf8(row.report)} : QStringList();
    // A final text also ends the observer, which tells the window it is no longer ready.
    QStringList reports = delegate.reports;
    reports.removeAll(QStringLiteral("ready false"));
    EXPECT_EQ(reports, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TextDispatch,
    ::testing::Values(
        TextRow{"hypothesis", "HYPOTHESISTEXT", false, false, false, false, "partial HYPOTHESISTEXT hello"},
        TextRow{"hypothesisWithoutDone", "HYPOTHESISTEXT", std::nullopt, false, false, false,
                "partial HYPOTHESISTEXT hello"},
        TextRow{"stableWithoutDirectText", "STABLETEXT", false, false, false, false, ""},
        TextRow{"hypothesisUnderDirectText", "HYPOTHESISTEXT", false, true, true, false, ""},
        TextRow{"stableUnderDirectText", "STABLETEXT", false, true, true, false, "partial STABLETEXT hello"},
        TextRow{"directTextOfAnOldApp", "HYPOTHESISTEXT", false, true, false, false, "partial HYPOTHESISTEXT hello"},
        TextRow{"directTextWithScratchpad", "HYPOTHESISTEXT", false, true, true, true, "partial HYPOTHESISTEXT hello"},
        TextRow{"otherKind", "SOMETHINGELSE", false, false, false, false, ""},
        TextRow{"final", "HYPOTHESISTEXT", true, false, false, false, "final hello"},
        TextRow{"finalOfAnyKind", "STABLETEXT", true, true, true, false, "final hello"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObserverTest, TheStartAnswerMakesTheWindowReadyAndTheFinalTextEndsTheObserver)
{
    // A start answer without an error marks the dictation started and reports "ready true".
    helper->onMessage(startAnswer());
    EXPECT_TRUE(helper->dictationStarted());
    helper->onMessage(textFrame(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("hello"), true));
    EXPECT_EQ(delegate.reports, (QStringList{QStringLiteral("ready true"), QStringLiteral("final hello"),
                                             QStringLiteral("ready false")}));
    // The final text closed the helper, after reporting the text and then "ready false".
    EXPECT_TRUE(helper->isClosed());
    // Nothing is reported once the observer has ended.
    helper->onMessage(textFrame(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("late"), false));
    // Still three reports: a frame after the end is dropped.
    EXPECT_EQ(delegate.reports.size(), 3);
}

// With AUTH_FAILED the report carries a fixed sign-in message instead of the server's message.
// Another reason passes the server's message on, and an empty message is replaced by a fixed one.
TEST_F(ObserverTest, AStartAnswerWithAnErrorNeverMakesTheWindowReady)
{
    const struct
    {
        const char* reason;
        const char* message;
        const char* report;
    } rows[] = {
        {"AUTH_FAILED", "Invalid credentials",
         "error 1 1 Authentication Failure. Your password has changed or your account is disabled. Please login "
         "again"},
        {"SERVICE_BUSY", "Try again later", "error 1 0 Try again later"},
        {"SERVICE_BUSY", "", "error 1 0 The service refused to start following the phone dictation"},
    };
    for (const auto& row : rows) {
        // Fresh helper for each row; the delegate is kept, so its reports are cleared at the end
        // of the row.
        SetUp();
        helper->onMessage(startAnswer(QString::fromUtf8(row.reason), QString::fromUtf8(row.message)));
        // The reason comes first: a window that takes "not ready" for the end must know why it ended.
        EXPECT_EQ(delegate.reports, (QStringList{QString::fromUtf8(row.report), QStringLiteral("ready false")}))
            << row.reason;
        EXPECT_FALSE(helper->dictationStarted());
        EXPECT_TRUE(helper->isClosed());
        // A later answer without an error cannot revive it.
        helper->onMessage(startAnswer());
        EXPECT_FALSE(helper->dictationStarted());
        delegate.reports.clear();
    }
}

TEST_F(ObserverTest, AnUndecodableFrameIsLoggedAndSkipped)
{
    LogCapture capture(LogLevel::Warning);
    // Invalid JSON and a method of the wrong type are each skipped with one warning, and the
    // helper stays open for the valid frame that follows.
    helper->onMessage(QStringLiteral("{not json"));
    helper->onMessage(frame({{QStringLiteral("method"), 7}}));
    helper->onMessage(textFrame(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("hello"), false));
    EXPECT_EQ(delegate.reports, QStringList{QStringLiteral("partial HYPOTHESISTEXT hello")});
    EXPECT_EQ(capture.text().count(QStringLiteral("Skipping a websocket message that could not be decoded")), 2);
}

TEST_F(ObserverTest, TheWindowMayDropTheHelperInsideItsReports)
{
    // Run under the address sanitizer: any use of the helper after its report is a failure.
    delegate.onFinal = [this] { helper.reset(); };
    // The final report drops the helper from inside onMessage, and onMessage must return without
    // touching it again.
    helper->onMessage(textFrame(QStringLiteral("HYPOTHESISTEXT"), QStringLiteral("bye"), true));
    EXPECT_FALSE(helper);
    EXPECT_EQ(delegate.reports, QStringList{QStringLiteral("final bye")});

    SetUp();
    delegate.reports.clear();
    delegate.onFinal = nullptr;
    delegate.onError = [this] { helper.reset(); };
    // A server with a path has no valid observer address, so the launch fails through the error
    // report, whose hook drops the helper.
    Defaults::set(SettingsKeys::wssServer, QStringLiteral("s.example/path"));
    helper->onLaunchWebsocketObserver(QStringLiteral("k-1"));
    EXPECT_FALSE(helper);
}

TEST_F(ObserverTest, WithoutStoredCredentialsTheUserIsToldAndTheObserverEnds)
{
    Defaults::set(SettingsKeys::wssServer, QStringLiteral("127.0.0.1:9"));
    // A user name with both optional fields empty, which counts as missing credentials before any
    // connection is tried.
    DataManager::shared().userCredentials = UserData{QStringLiteral("dr.quill"), std::nullopt, std::nullopt};
    helper->onLaunchWebsocketObserver(QStringLiteral("k-1"));
    const auto& alerts = FakePlatform::current().fakeDialogs().alerts;
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().title, QStringLiteral("Error retrieving username"));
    EXPECT_TRUE(helper->isClosed());
    // The error report comes before "ready false", and the helper is closed.
    EXPECT_EQ(delegate.reports, (QStringList{QStringLiteral("error 0 0 ") + WirelessWebsocketHelper::credentialsMessage,
                                             QStringLiteral("ready false")}));
    // A second launch on the same helper starts nothing.
    helper->onLaunchWebsocketObserver(QStringLiteral("k-1"));
    EXPECT_EQ(alerts.size(), 1);
}

// The address carries the observer key: it goes to the private log, not to standard output (the session's journal).
TEST_F(ObserverTest, TheObserverAddressIsLoggedAndNeverPrinted)
{
    // Debug level, so the address line is captured.
    LogCapture capture(LogLevel::Debug);
    Defaults::set(SettingsKeys::wssServer, QStringLiteral("127.0.0.1:9"));
    DataManager::shared().userCredentials = UserData{QStringLiteral("dr.quill"), std::nullopt, std::nullopt};
    ::testing::internal::CaptureStdout();
    helper->onLaunchWebsocketObserver(QStringLiteral("observer-key-7"));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("observer-key-7"), std::string::npos) << printed;
    EXPECT_TRUE(capture.messagesAt(QStringLiteral("Debug"))
                    .contains(QStringLiteral("Websocket URL for observer is: wss://127.0.0.1:9/wsapi/v2/wsrouter/"
                                             "observer-key-7")));
}

// The server must be a bare host or host:port, and the key is percent-encoded whole: "a/b?c#d"
// becomes a%2Fb%3Fc%23d. A path, a user name, an empty server or an empty key gives no address.
TEST_F(ObserverTest, TheObserverAddressTakesOnlyAHostAndPortAndEncodesTheKey)
{
    const struct
    {
        const char* server;
        const char* key;
        const char* url; // empty: none
    } rows[] = {
        {"speech.example", "k-1", "wss://speech.example/wsapi/v2/wsrouter/k-1"},
        {"127.0.0.1:8443", "a/b?c#d", "wss://127.0.0.1:8443/wsapi/v2/wsrouter/a%2Fb%3Fc%23d"},
        {"speech.example/other", "k-1", ""},
        {"user@speech.example", "k-1", ""},
        {"", "k-1", ""},
        {"speech.example", "", ""},
    };
    for (const auto& row : rows) {
        const auto url =
            WirelessWebsocketHelper::observerUrl(QString::fromUtf8(row.server), QString::fromUtf8(row.key));
        EXPECT_EQ(url ? url->toString(QUrl::FullyEncoded) : QString(), QString::fromUtf8(row.url)) << row.server;
    }
}

TEST_F(ObserverTest, TheStartMessageCarriesTheContextAndCountsItsCharactersAsAUserSeesThem)
{
    // "e" + combining acute, and a flag made of two code points: two characters a user sees, four UTF-16 units
    // more than that.
    const QString context = QStringLiteral("Caf\u00e9 e\u0301 \U0001F1E8\U0001F1E6");
    const QByteArray message =
        WirelessWebsocketHelper::observerStartMessage(QStringLiteral("dr.quill"), QStringLiteral("pw"), context);
    // Unlike the compact frames, the start message is pretty-printed.
    EXPECT_TRUE(message.contains('\n')) << "pretty-printed";
    const QJsonObject json = QJsonDocument::fromJson(message).object();
    const QJsonObject params = json.value(QStringLiteral("params")).toObject();
    const QJsonObject sns = params.value(QStringLiteral("snsContext")).toObject();
    EXPECT_EQ(json.value(QStringLiteral("method")).toString(), QStringLiteral("STARTDICTATION"));
    EXPECT_EQ(params.value(QStringLiteral("id")).toString(), QStringLiteral("dr.quill"));
    EXPECT_EQ(params.value(QStringLiteral("authorization")).toString(), QStringLiteral("pw"));
    EXPECT_EQ(sns.value(QStringLiteral("dictationContextText")).toString(), context);
    // The selection offset counts user-visible characters, so it is 8, the end of the context, not
    // 12.
    EXPECT_EQ(sns.value(QStringLiteral("selectionOffset")).toInteger(), 8);
    EXPECT_EQ(sns.value(QStringLiteral("selectionEndIndex")).toInteger(), 0);

    const QJsonObject empty = QJsonDocument::fromJson(WirelessWebsocketHelper::observerStartMessage(
                                                          QStringLiteral("u"), QStringLiteral("p"), QString()))
                                  .object();
    // An empty context gives offset 0.
    EXPECT_EQ(
        empty[QStringLiteral("params")][QStringLiteral("snsContext")][QStringLiteral("selectionOffset")].toInteger(),
        0);
}

} // namespace
