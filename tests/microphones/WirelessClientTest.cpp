/*
 * Checks the helpers and completion rules of the wireless dictation client. These cover the stored
 * destination id, the features string and form bodies for registration and the dictation factory,
 * the reading of the done header, and the observer address derived from a dictation location. They
 * also cover the parsing of the factory's HTML reply through a lazily loaded libxml2 and the
 * deferred completion of calls that never reach the network. Each fixture test starts from a fresh
 * fake platform, empty user defaults and a reset DataManager holding a fixed OS version, which the
 * features string quotes. Table-driven parts use gtest value parameters named after each row.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <string>

#include "FakePlatform.h"
#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "core/UserFunctionHelper.h"
#include "microphones/DictationFactoryPage.h"
#include "microphones/LibXml2Functions.h"
#include "microphones/WirelessClient.h"

namespace {

// Runs the event loop five times so that completions posted by the client, and anything they post
// in turn, are delivered; five is a fixed number of passes, not a wait until the queue is idle.
void drainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

class WirelessClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakePlatform::installFresh();
        UserDefaults::resetForTests();
        DataManager::shared().resetForTesting();
        // The OS version set here is the "12.4.0" that the expected features string ends its
        // version part with.
        DataManager::shared().systemInfo = SystemInfo{QStringLiteral("12.4.0"), QStringLiteral("desk")};
    }
};

TEST_F(WirelessClientTest, TheDestinationIdIsMadeOnceAsSixteenDigitsAndThenKept)
{
    // Before any generation there is no stored id and the getter gives an empty string.
    EXPECT_EQ(WirelessClient::destinationId(), QString());
    WirelessClient::generateDestinationId();
    const QString first = WirelessClient::destinationId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{16}$")).match(first).hasMatch()) << first.toStdString();
    // Reloading the defaults from their store proves the id was persisted; a second generation
    // must then keep it instead of making a new one.
    UserDefaults::reloadForTests();
    WirelessClient::generateDestinationId();
    EXPECT_EQ(WirelessClient::destinationId(), first);
}

TEST_F(WirelessClientTest, AnIdSetByHandIsKeptWhateverItsFormAndANonTextOneIsReplaced)
{
    // A hand-set value is kept even though it has spaces, a slash and not 16 digits.
    UserDefaults::standard().set(WirelessClient::destinationKey, QStringLiteral("my desk/1"));
    WirelessClient::generateDestinationId();
    EXPECT_EQ(WirelessClient::destinationId(), QStringLiteral("my desk/1"));

    // A stored integer is not text, so the getter reads it as empty and the next generation
    // replaces it with a fresh 16-character id.
    UserDefaults::standard().set(WirelessClient::destinationKey, 42);
    EXPECT_EQ(WirelessClient::destinationId(), QString());
    WirelessClient::generateDestinationId();
    EXPECT_EQ(WirelessClient::destinationId().size(), 16);
}

struct FeaturesRow
{
    const char* name;
    bool useWebsockets;
    bool useDirectText;
    // The tail that the two settings add after the fixed vendor, product and version part.
    const char* ending;
};

class RegistrationForm : public WirelessClientTest, public ::testing::WithParamInterface<FeaturesRow>
{
};

TEST_P(RegistrationForm, CarriesTheProtocolAndTextModeOfTheSettings)
{
    const FeaturesRow& row = GetParam();
    // The settings matter for registrationForm below, which takes no flags and must produce the
    // same features string as the explicit call.
    Defaults::set(SettingsKeys::useWebsockets, row.useWebsockets);
    Defaults::set(SettingsKeys::useDirectText, row.useDirectText);
    // The bundle version is read at run time, so the expected string follows whatever version the
    // build carries.
    const QString features = QStringLiteral("clientVendor:Dravik,clientProduct:Quillmarsh for macOS,clientVersion: "
                                            "QMX Version ") +
                             Bundle::infoValue(QStringLiteral("CFBundleVersion")) +
                             QStringLiteral(" OS Version 12.4.0") + QString::fromUtf8(row.ending);
    EXPECT_EQ(WirelessClient::features(row.useWebsockets, row.useDirectText), features);

    // The form body: keys sorted, everything but unreserved characters escaped, so the "+", "&" and "=" of a
    // client name reach the service as written.
    const QByteArray body = HttpClient::formEncode(
        WirelessClient::registrationForm(QStringLiteral("0123456789012345"), QStringLiteral("Desk +1 & A=B")));
    // Keys come in the order destinationId, displayName, features; the features value is escaped
    // with toPercentEncoding, which, like the form encoder, keeps only unreserved characters.
    EXPECT_EQ(body,
              QByteArrayLiteral("destinationId=0123456789012345&displayName=Desk%20%2B1%20%26%20A%3DB&features=") +
                  features.toUtf8().toPercentEncoding());
}

// The four rows cover both flags: the protocol follows the websocket setting, and
// textMode:STABLETEXT is appended only under direct text.
INSTANTIATE_TEST_SUITE_P(
    Rows, RegistrationForm,
    ::testing::Values(FeaturesRow{"websocket", true, false,
                                  ",preferredCommProtocol:websocket,shortcut_types: insert, shortcut_voice: "
                                  "true,splitObserverKey:true"},
                      FeaturesRow{"websocketDirectText", true, true,
                                  ",preferredCommProtocol:websocket,shortcut_types: insert, shortcut_voice: "
                                  "true,splitObserverKey:true,textMode:STABLETEXT"},
                      FeaturesRow{"http", false, false,
                                  ",preferredCommProtocol:http,shortcut_types: insert, shortcut_voice: "
                                  "true,splitObserverKey:true"},
                      FeaturesRow{"httpDirectText", false, true,
                                  ",preferredCommProtocol:http,shortcut_types: insert, shortcut_voice: "
                                  "true,splitObserverKey:true,textMode:STABLETEXT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WirelessClientTest, TheFactoryFormAppendsTheAudioLocationToTheServerLessOneTrailingSlash)
{
    const struct
    {
        const char* server;
        const char* audio;
    } rows[] = {
        {"https://speech.example", "https://speech.example/audio/a-1"},
        {"https://speech.example/", "https://speech.example/audio/a-1"},
        {"https://speech.example//", "https://speech.example//audio/a-1"},
    };
    for (const auto& row : rows) {
        const QVariantMap form = WirelessClient::factoryForm(QStringLiteral("dr.quill"), QString::fromUtf8(row.server),
                                                             QStringLiteral("/audio/a-1"));
        EXPECT_EQ(form.value(QStringLiteral("audio-url")).toString(), QString::fromUtf8(row.audio)) << row.server;
    }
    // The whole encoded form: keys sorted, the audio URL fully escaped, and every other field
    // fixed whatever the profile and server.
    EXPECT_EQ(HttpClient::formEncode(WirelessClient::factoryForm(
                  QStringLiteral("dr.quill"), QStringLiteral("https://s.example"), QStringLiteral("/a"))),
              QByteArrayLiteral("audio-format=ogg&audio-post-process=false&audio-url=https%3A%2F%2Fs.example%2Fa&"
                                "audio-url-complete=false&client-observer-id=12345&delay=0&directText=false&"
                                "priority=42&profile=dr.quill&pronunciation=false&streaming=true"));
}

struct DoneRow
{
    const char* name;
    // Headers given as name-value pairs in order, so rows can list the same name in several
    // casings.
    HttpHeaders headers;
    bool present;
    // present says a done header was found at all; done says its value counted as true.
    bool done;
};

class DoneHeaderTable : public ::testing::TestWithParam<DoneRow>
{
};

TEST_P(DoneHeaderTable, OnlyTheExactValueTrueEndsTheDictation)
{
    const DoneRow& row = GetParam();
    // Returns nullopt when no casing of the header is present.
    const auto header = WirelessClient::doneHeader(row.headers);
    ASSERT_EQ(header.has_value(), row.present);
    if (header) {
        EXPECT_EQ(header->done, row.done);
    }
}

// Names match in any case, but the value must be exactly lowercase "true": "TRUE" and "true " read
// as not done. When several casings are present, the all-lowercase name wins over "X-zedu-done",
// which wins over any other casing, whatever the order in the list.
INSTANTIATE_TEST_SUITE_P(
    Rows, DoneHeaderTable,
    ::testing::Values(DoneRow{"none", {{QStringLiteral("Content-Type"), QStringLiteral("text/plain")}}, false, false},
                      DoneRow{"lowerTrue", {{QStringLiteral("x-zedu-done"), QStringLiteral("true")}}, true, true},
                      DoneRow{"canadaTrue", {{QStringLiteral("X-zedu-done"), QStringLiteral("true")}}, true, true},
                      DoneRow{"otherCaseTrue", {{QStringLiteral("X-ZEDU-DONE"), QStringLiteral("true")}}, true, true},
                      DoneRow{"lowerFalse", {{QStringLiteral("x-zedu-done"), QStringLiteral("false")}}, true, false},
                      DoneRow{"capitalValue", {{QStringLiteral("x-zedu-done"), QStringLiteral("TRUE")}}, true, false},
                      DoneRow{"paddedValue", {{QStringLiteral("x-zedu-done"), QStringLiteral("true ")}}, true, false},
                      DoneRow{"lowerWinsOverCanada",
                              {{QStringLiteral("X-zedu-done"), QStringLiteral("true")},
                               {QStringLiteral("x-zedu-done"), QStringLiteral("false")}},
                              true,
                              false},
                      DoneRow{"canadaWinsOverOtherCase",
                              {{QStringLiteral("X-ZEDU-DONE"), QStringLiteral("false")},
                               {QStringLiteral("X-zedu-done"), QStringLiteral("true")}},
                              true,
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a whole "dictations" path segment becomes "observers"; the id after it is kept,
// "/12345/deregister" is appended, and a trailing slash after the id is dropped.
TEST_F(WirelessClientTest, TheObserverAddressChangesOnlyWholeDictationsSegments)
{
    const struct
    {
        const char* location;
        const char* observer; // empty: none
    } rows[] = {
        {"https://s.example/SCDictation/rest/zEdu/dictations/d-1",
         "https://s.example/SCDictation/rest/zEdu/observers/d-1/12345/deregister"},
        // A host or an id that holds the word is left alone.
        {"https://dictations.example/rest/dictations/mydictations",
         "https://dictations.example/rest/observers/mydictations/12345/deregister"},
        {"https://s.example/rest/dictations/d-1/", "https://s.example/rest/observers/d-1/12345/deregister"},
        {"not a url", ""},
    };
    for (const auto& row : rows) {
        // Returns nullopt for text that is not a URL, which the check turns into the empty
        // expected string.
        const auto url = WirelessClient::observerDeregistrationURL(QString::fromUtf8(row.location));
        EXPECT_EQ(url.value_or(QString()), QString::fromUtf8(row.observer)) << row.location;
    }
}

struct PageRow
{
    const char* name;
    const char* html;
    DictationFactoryPage::Problem problem;
    // The expected link, empty whenever a problem is expected.
    const char* dictationURL;
};

class FactoryPage : public ::testing::TestWithParam<PageRow>
{
};

TEST_P(FactoryPage, YieldsOnlyATrustedFirstOfExactlyTwoLinks)
{
    const PageRow& row = GetParam();
    // The second argument is the server the page came from; relative links resolve against it.
    const auto result = DictationFactoryPage::read(QByteArray(row.html), QStringLiteral("https://s.example:8443"));
    EXPECT_EQ(result.problem, row.problem) << result.detail.toStdString();
    EXPECT_EQ(result.dictationURL, QString::fromUtf8(row.dictationURL));
}

using Problem = DictationFactoryPage::Problem;
// A page must hold exactly two links, with tag and attribute case ignored, and only the first is
// returned. That link must be https and carry no user name; another host or port is accepted. A
// relative link is resolved against the server, a link without href gives missingHref, and an
// empty page is unreadable.
INSTANTIATE_TEST_SUITE_P(
    Rows, FactoryPage,
    ::testing::Values(PageRow{"twoLinks",
                              R"(<html><body><a href="https://s.example:8443/SCDictation/rest/zEdu/dictations/d-1">d</a>
                   <p><A HREF="https://s.example:8443/queued">q</A></p></body></html>)",
                              Problem::none, "https://s.example:8443/SCDictation/rest/zEdu/dictations/d-1"},
                      PageRow{"oneLink", R"(<a href="https://s.example:8443/d/1">d</a>)", Problem::linkCount, ""},
                      PageRow{"threeLinks",
                              R"(<a href="https://s.example:8443/d/1">1</a><a href="/q">2</a><a href="/x">3</a>)",
                              Problem::linkCount, ""},
                      PageRow{"otherHost", R"(<a href="https://elsewhere.example:8443/d/1">d</a><a href="/q">q</a>)",
                              Problem::none, "https://elsewhere.example:8443/d/1"},
                      PageRow{"otherPort", R"(<a href="https://s.example/d/1">d</a><a href="/q">q</a>)", Problem::none,
                              "https://s.example/d/1"},
                      PageRow{"otherScheme", R"(<a href="ftp://s.example:8443/d/1">d</a><a href="/q">q</a>)",
                              Problem::untrustedLink, ""},
                      PageRow{"plainHttp", R"(<a href="http://s.example:8443/d/1">d</a><a href="/q">q</a>)",
                              Problem::untrustedLink, ""},
                      PageRow{"credentialsInLink", R"(<a href="https://me@s.example:8443/d/1">d</a><a href="/q">q</a>)",
                              Problem::untrustedLink, ""},
                      PageRow{"relativeLink",
                              R"(<a href="/SCDictation/rest/zEdu/dictations/d-2">d</a><a href="q">q</a>)",
                              Problem::none, "https://s.example:8443/SCDictation/rest/zEdu/dictations/d-2"},
                      PageRow{"linkWithoutHref", R"(<a name="d">d</a><a href="/q">q</a>)", Problem::missingHref, ""},
                      PageRow{"empty", "", Problem::unreadable, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A libxml2 that cannot be opened, or a library under its name that is not libxml2, makes a good page unreadable,
// with the reason the phone dictation logs; nothing crashes.
TEST(FactoryPageWithoutLibXml2, IsUnreadableAndSaysWhy)
{
    // A page that parses correctly with a working libxml2, so any failure below comes from the
    // library alone.
    const QByteArray page = R"(<a href="https://s.example:8443/d/1">d</a><a href="/q">q</a>)";
    const struct
    {
        QByteArray soname;
        QString expected;
    } cases[] = {
        {"libquillmarsh-absent-xml.so.0", QStringLiteral("libquillmarsh-absent-xml.so.0 cannot be loaded")},
        {QFile::encodeName(QLibraryInfo::path(QLibraryInfo::LibrariesPath)) + "/libQt6Core.so.6",
         QStringLiteral("has no function htmlReadMemory")},
    };
    for (const auto& c : cases) {
        // The library is opened under the given name only when read asks for it, and read reports
        // its load or lookup failure as the detail.
        LazyLibrary<LibXml2Functions> library(c.soname);
        const auto result = DictationFactoryPage::read(page, QStringLiteral("https://s.example:8443"), library);
        EXPECT_EQ(result.problem, DictationFactoryPage::Problem::unreadable);
        EXPECT_TRUE(result.detail.contains(c.expected)) << result.detail.toStdString();
        EXPECT_TRUE(result.dictationURL.isEmpty());
    }
}

// Each of the four calls is refused before anything is sent, yet its completion must still run,
// and only later from the event loop.
TEST_F(WirelessClientTest, CallsThatSendNothingStillCompleteOnceAndNeverInsideTheCall)
{
    // A login server is set, so each refusal comes from the reason named in the comment below, not
    // from a missing server.
    Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://s.example"));
    WirelessClient client;
    int completions = 0;
    // A refused call reports no reply, no success and status 0.
    const auto expectNotSent = [&](const WirelessResult& result) {
        ++completions;
        EXPECT_TRUE(result.noReply);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.status, 0);
    };
    // No signed-in user, no dictation id, no observed dictation, an address in the clear.
    client.dictationsFactory(QStringLiteral("/audio/a-1"),
                             [&](const std::optional<QString>& url, const WirelessResult& result) {
                                 EXPECT_FALSE(url);
                                 expectNotSent(result);
                             });
    client.sendAudioDone(QString(), expectNotSent);
    client.deregisterObserver(QStringLiteral("https://s.example/rest/dictations/d-1"), expectNotSent);
    // A plain http address on another host is refused before any request is made.
    client.getHypothesisText(QStringLiteral("http://elsewhere.example/rest/dictations/d-1"),
                             [&](const QString& text, bool done, const WirelessResult& result) {
                                 EXPECT_TRUE(text.isEmpty());
                                 EXPECT_FALSE(done);
                                 expectNotSent(result);
                             });
    // Zero right after the calls proves that no completion ran inside a call.
    EXPECT_EQ(completions, 0);
    drainEvents();
    // Four completions in total once the queue is drained, one per refused call.
    EXPECT_EQ(completions, 4);
}

} // namespace
