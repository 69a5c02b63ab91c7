/*
 * Checks the user preferences tab, which shows the signed-in account and, in a phone mode, a QR
 * code holding the mobile pairing link. SetUp stores a login server and topic, signIn puts
 * credentials straight into the shared DataManager, and show() builds a fresh tab and shows it.
 * The code image is decoded with decodeQrCodes and compared with the link that DataManager
 * generates, while LogCapture collects log text to check what is logged and what is not.
 * PairingCode::render is also tested on its own with short, long and oversized links, and with a
 * library that cannot be loaded.
 */
#include <QLabel>
#include <QPixmap>
#include <memory>

#include "LogCapture.h"
#include "PreferencesTestSupport.h"
#include "QrDecode.h"
#include "core/Defaults.h"
#include "core/UserFunctionHelper.h"
#include "preferences/PairingCode.h"
#include "preferences/PreferenceControllerUser.h"
#include "preferences/QrencodeFunctions.h"

namespace {

class PreferenceControllerUserTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // The environment values and AES keys are loaded before any tab in a test is built.
        DataManager::shared().loadAppEnvironmentVars();
        DataManager::shared().loadAESKeys();
        Defaults::set(SettingsKeys::loginServer, QStringLiteral("https://speech.example"));
        Defaults::set(SettingsKeys::userTopic, QStringLiteral("veterinary"));
    }
    void signIn(const QString& user, const QString& password)
    {
        UserData credentials;
        credentials.userName = user;
        credentials.password = password;
        // Replaces whatever credentials the shared DataManager held, so each call in a loop
        // overwrites the one before.
        DataManager::shared().userCredentials = credentials;
    }
    PreferenceControllerUser& show()
    {
        m_tab = std::make_unique<PreferenceControllerUser>();
        m_tab->show();
        return *m_tab;
    }
    QLabel* label(const char* name) { return m_tab->findChild<QLabel*>(QString::fromLatin1(name)); }
    QLabel* code() { return label("mobileConfigQRImage"); }
    // Decodes every QR code found in the label's pixmap; a list of one link shows the image holds
    // exactly one code.
    QStringList decodedCode() { return decodeQrCodes(code()->pixmap().toImage()); }

    std::unique_ptr<PreferenceControllerUser> m_tab;
};

TEST_F(PreferenceControllerUserTest, ShowsWhoIsSignedInAndWhere)
{
    signIn(QStringLiteral("dr.quill"), QStringLiteral("Quill-pen-42!"));
    const QVariantMap before = storedSettings();
    show();
    EXPECT_EQ(label("logginInAs")->text(), QStringLiteral("dr.quill"));
    EXPECT_EQ(label("loginServer")->text(), QStringLiteral("https://speech.example"));
    EXPECT_EQ(label("userTopic")->text(), QStringLiteral("veterinary"));
    EXPECT_EQ(label("bundleId")->text(), Bundle::infoValue(QStringLiteral("CFBundleVersion")));
    EXPECT_EQ(label("mobileInstructionLabel")->text(), QStringLiteral("Quillmarsh Mobile Microphone Setup"));
    EXPECT_EQ(storedSettings(), before);
    EXPECT_TRUE(posted.isEmpty());

    // After the credentials are cleared, reloading without showing again replaces the name with a
    // fixed message.
    DataManager::shared().userCredentials.reset();
    m_tab->loadDefaults();
    EXPECT_EQ(label("logginInAs")->text(), QStringLiteral("Unable to get username"));
}

TEST_F(PreferenceControllerUserTest, InTheLocalModeThereIsNoCode)
{
    signIn(QStringLiteral("dr.quill"), QStringLiteral("Quill-pen-42!"));
    LogCapture capture;
    show();
    EXPECT_EQ(label("instructions")->text(), PreferenceControllerUser::disabledInstructions);
    EXPECT_FALSE(code()->isVisible());
    EXPECT_TRUE(code()->pixmap().isNull());
    // The link is not even made.
    EXPECT_FALSE(capture.text().contains(QStringLiteral("Mobile URL Generated")));
    EXPECT_FALSE(capture.text().contains(QStringLiteral("Mobile Config URL")));
}

TEST_F(PreferenceControllerUserTest, InAPhoneModeTheCodeCarriesExactlyThePairingLink)
{
    const std::pair<const char*, const char*> accounts[] = {
        {"dr.quill", "Quill-pen-42!"},
        // Long credentials make a long link, and a larger code.
        {"a.very.long.user.name.for.a.clinic@hospital.example.org", "Pässwörd-with-many-characters-0123456789-abcdef"},
    };
    for (DictationModes mode : {DictationModes::wirelessWebsocket, DictationModes::wirelessHttp}) {
        for (const auto& [user, password] : accounts) {
            SCOPED_TRACE(user);
            Defaults::set(SettingsKeys::dictationMode, mode);
            signIn(QString::fromUtf8(user), QString::fromUtf8(password));
            LogCapture capture;
            show();
            // Generated again here for comparison, so the test relies on repeated calls giving the
            // same link.
            const QString link = DataManager::shared().generateMobileConfigURL();
            ASSERT_TRUE(link.startsWith(QStringLiteral("qmmm://?ecreds=")));

            EXPECT_EQ(label("instructions")->text(), PreferenceControllerUser::defaultInstructions);
            EXPECT_TRUE(code()->isVisible());
            EXPECT_EQ(decodedCode(), QStringList{link});
            // The code is at least codeSize wide and always square.
            EXPECT_GE(code()->width(), PreferenceControllerUser::codeSize);
            EXPECT_EQ(code()->width(), code()->height());

            // Only that a link was made, and its length: never the link, which opens the account.
            const QString logged = capture.text();
            EXPECT_TRUE(logged.contains(QStringLiteral("Mobile URL Generated: %1 characters").arg(link.size())));
            EXPECT_FALSE(logged.contains(link.mid(15, 32)));
        }
    }
}

TEST_F(PreferenceControllerUserTest, WithoutCredentialsThePhoneModeSaysSoAndShowsNoCode)
{
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessWebsocket);
    // Three ways of lacking a password: no credentials, a user with no password, and a user with
    // an empty password. Each one gives the no-credentials text and no code.
    const std::optional<UserData> cases[] = {std::nullopt, UserData{QStringLiteral("dr.quill"), std::nullopt, {}},
                                             UserData{QStringLiteral("dr.quill"), QString(), {}}};
    for (const std::optional<UserData>& credentials : cases) {
        DataManager::shared().userCredentials = credentials;
        show();
        EXPECT_EQ(label("instructions")->text(), PreferenceControllerUser::noCredentialsInstructions);
        EXPECT_FALSE(code()->isVisible());
        EXPECT_TRUE(code()->pixmap().isNull());
    }
}

// The tab is worked out again each time it is shown: a mode changed meanwhile on the General tab shows here.
TEST_F(PreferenceControllerUserTest, ShowingTheTabAgainFollowsTheMode)
{
    signIn(QStringLiteral("dr.quill"), QStringLiteral("Quill-pen-42!"));
    show();
    EXPECT_FALSE(code()->isVisible());

    m_tab->hide();
    Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
    m_tab->show();
    EXPECT_TRUE(code()->isVisible());
    EXPECT_EQ(decodedCode(), QStringList{DataManager::shared().generateMobileConfigURL()});

    m_tab->hide();
    Defaults::set(SettingsKeys::dictationMode, DictationModes::localWebsockets);
    m_tab->show();
    EXPECT_FALSE(code()->isVisible());
    // Going back to local drops the previous image as well as hiding the label.
    EXPECT_TRUE(code()->pixmap().isNull());
}

TEST_F(PreferenceControllerUserTest, TheCodeDecodesBackToAShortAndALongLink)
{
    QString longLink = QStringLiteral("qmmm://?ecreds=");
    // The link starts at 15 characters and gains 16 at a time while under 600, so 37 chunks bring
    // it to 607 and the suffix to 622.
    while (longLink.size() < 600) {
        longLink += QStringLiteral("0123456789abcdef");
    }
    longLink += QStringLiteral("&country=CANADA");
    for (const QString& link :
         {QStringLiteral("qmmm://"), QStringLiteral("qmmm://?ecreds=00ff&country=TEST"), longLink}) {
        SCOPED_TRACE(link.size());
        const QImage image = PairingCode::render(link, PreferenceControllerUser::codeSize);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), PreferenceControllerUser::codeSize);
        EXPECT_EQ(decodeQrCodes(image), QStringList{link});
    }
    // The shortest link fits in exactly codeSize pixels.
    EXPECT_EQ(PairingCode::render(QStringLiteral("qmmm://"), PreferenceControllerUser::codeSize).width(),
              PreferenceControllerUser::codeSize);
    // Beyond what a QR code holds.
    EXPECT_TRUE(PairingCode::render(QString(5000, QLatin1Char('x')), PreferenceControllerUser::codeSize).isNull());
}

// Without libqrencode there is no code to show, and the log says why.
TEST_F(PreferenceControllerUserTest, WithoutLibqrencodeThereIsNoCodeAndTheLogSaysWhy)
{
    LogCapture log;
    // A library name that cannot be loaded, passed to render as its QR library.
    LazyLibrary<QrencodeFunctions> absent("libquillmarsh-absent-qrencode.so.0");
    EXPECT_TRUE(PairingCode::render(QStringLiteral("qmmm://?ecreds=00ff"), PreferenceControllerUser::codeSize, absent)
                    .isNull());
    EXPECT_TRUE(log.text().contains(
        QStringLiteral("No pairing code: The library libquillmarsh-absent-qrencode.so.0 cannot be loaded")))
        << log.text().toStdString();
}

} // namespace
