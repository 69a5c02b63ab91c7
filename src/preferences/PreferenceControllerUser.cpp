/*
 * Implements the User tab, which shows account details and, in a phone dictation mode, a pairing
 * QR code. viewDidLoad sets the heading once, from the product name when app data is present.
 * viewWillAppear runs loadDefaults every time the tab is shown, so a mode chosen meanwhile on the
 * General tab is picked up: the labels are refilled from the credentials, settings, topic and
 * bundle version. It then either shows instructions and a code rendered from the mobile config
 * link, or shows the disabled or no-credentials text and clears the code.
 */
#include "preferences/PreferenceControllerUser.h"

#include <QPixmap>

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/SettingsKeys.h"
#include "core/UserFunctionHelper.h"
#include "preferences/PairingCode.h"
#include "preferences/PreferenceTabSupport.h"
#include "ui_PreferenceControllerUser.h"

const QString PreferenceControllerUser::defaultInstructions =
    QStringLiteral("Scan the QR code on your iPhone or iPad to configure your mobile device. Simply open your camera "
                   "and point it at the image to the right and open the link when prompted");
const QString PreferenceControllerUser::disabledInstructions =
    QStringLiteral("Smartphone mode is not enabled. Go to the General Tab, enable Smartphone mode then return to this "
                   "tab to setup your mobile device");
const QString PreferenceControllerUser::noCredentialsInstructions =
    QStringLiteral("No sign-in credentials are available to pair a mobile device. Sign in again, then return to this "
                   "tab to setup your mobile device");

PreferenceControllerUser::PreferenceControllerUser(QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::PreferenceControllerUser>())
{
    m_ui->setupUi(this);
}

PreferenceControllerUser::~PreferenceControllerUser() = default;

void PreferenceControllerUser::viewDidLoad()
{
    BaseVC::viewDidLoad();
    // Without app data the title stays empty, and the heading starts with a space.
    if (const std::optional<AppEnvironmentVars>& appData = DataManager::shared().appData) {
        m_instructionTitle = appData->productName;
    }
    m_ui->mobileInstructionLabel->setText(m_instructionTitle + QStringLiteral(" Mobile Microphone Setup"));
}

void PreferenceControllerUser::viewWillAppear()
{
    BaseVC::viewWillAppear();
    PreferenceTabSupport::takeWindowTitle(this);
    loadDefaults();
}

void PreferenceControllerUser::loadDefaults()
{
    const std::optional<UserData>& credentials = DataManager::shared().userCredentials;
    m_ui->logginInAs->setText(credentials ? credentials->userName : QStringLiteral("Unable to get username"));
    m_ui->loginServer->setText(Defaults::get(SettingsKeys::loginServer));
    m_ui->userTopic->setText(UserFunctionHelper::getUserTopic());
    // The version shown is the bundle's CFBundleVersion value.
    m_ui->bundleId->setText(Bundle::infoValue(QStringLiteral("CFBundleVersion")));

    if (!isPhoneMode(Defaults::get(SettingsKeys::dictationMode))) {
        m_ui->instructions->setText(disabledInstructions);
        hidePairingCode();
        return;
    }
    showPairingCode();
}

void PreferenceControllerUser::showPairingCode()
{
    // The link hands this account to whoever scans it: it is made only to be shown, and never logged.
    DataManager& data = DataManager::shared();
    const QString link = data.generateMobileConfigURL();
    // The scheme comes from the app data, or from the standard environment when there is none, so
    // the comparison below always has a value.
    const QString bareScheme = (data.appData ? *data.appData : AppEnvironmentVars::standard()).urlScheme;
    // Only the length is logged, never the link itself.
    LOG_DEBUG(QStringLiteral("Mobile URL Generated: %1 characters").arg(link.size()));
    if (link == bareScheme) {
        // Without credentials the code would pair nothing.
        m_ui->instructions->setText(noCredentialsInstructions);
        hidePairingCode();
        return;
    }
    m_ui->instructions->setText(defaultInstructions);
    const qreal ratio = devicePixelRatioF();
    // The image is rendered in physical pixels: at a ratio of 2, 118 points become 236 pixels.
    const QImage image = PairingCode::render(link, qRound(codeSize * ratio));
    if (!image.isNull()) {
        QPixmap pixmap = QPixmap::fromImage(image);
        // With the ratio set, the label lays the pixmap out at 118 points again, and its fixed
        // size comes from that.
        pixmap.setDevicePixelRatio(ratio);
        m_ui->mobileConfigQRImage->setFixedSize(pixmap.deviceIndependentSize().toSize());
        m_ui->mobileConfigQRImage->setPixmap(pixmap);
    }
    // The label is visible only while it holds a pixmap.
    m_ui->mobileConfigQRImage->setVisible(!m_ui->mobileConfigQRImage->pixmap().isNull());
}

void PreferenceControllerUser::hidePairingCode()
{
    // No image of the credentials stays behind a hidden view.
    m_ui->mobileConfigQRImage->clear();
    m_ui->mobileConfigQRImage->setVisible(false);
}
