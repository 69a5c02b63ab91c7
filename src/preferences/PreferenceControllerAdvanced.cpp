/*
 * Runs the Advanced preferences tab. loadSettings copies the stored settings into the controls,
 * and each control's user signal stores a single setting, then shows a toast or posts a
 * notification. Buffer size and transfer delay are checked before they are stored. An entry that
 * is refused brings up an alert and puts the stored value back. A transfer-delay edit that holds a
 * non-digit is undone as it is typed. Choosing the remote-desktop paste turns Direct Text off and
 * locks it, and choosing debug logging records the time and arms DebugLoggingExpiry.
 */
#include "preferences/PreferenceControllerAdvanced.h"

#include <QLineEdit>
#include <cmath>
#include <cstdio>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "platform/Platform.h"
#include "preferences/DebugLoggingExpiry.h"
#include "preferences/PreferencesHelper.h"
#include "ui_PreferenceControllerAdvanced.h"

namespace {

// These are the paste-mode combo's item texts. RDPModeList compares the choice against them, and
// PreferencesHelper::setTransferMode receives them as they stand.
const QString kRDPCompatible = QStringLiteral("Microsoft RDP Compatible");
const QString kNormal = QStringLiteral("Normal");
// Text that is not a whole number is treated as this size, and it still has to pass the range and
// evenness checks.
constexpr int kBufferSizeWhenNotANumber = 16000;

QString modeName(DictationModes mode)
{
    // localWebsockets leaves the switch and meets the shared return, so a value outside the enum
    // also reads as "localWebsockets".
    switch (mode) {
    case DictationModes::wirelessWebsocket:
        return QStringLiteral("wirelessWebsocket");
    case DictationModes::wirelessHttp:
        return QStringLiteral("wirelessHttp");
    case DictationModes::localWebsockets:
        break;
    }
    return QStringLiteral("localWebsockets");
}

// A whole decimal number, the whole text and nothing else.
std::optional<int> wholeNumber(const QString& text)
{
    // Surrounding spaces are refused rather than trimmed: " 250" is not accepted. Text that
    // overflows an int also fails toInt and gives no value.
    if (text.isEmpty() || text.trimmed() != text) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Milliseconds as the field shows them: rounded, since 1.001 s times 1000 falls just below 1001.
QString delayText(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    // A non-finite value, or one beyond a billion milliseconds, shows the minimum delay. Otherwise
    // 1.001 s gives 1000.999…, which is rounded to 1001.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > 1e9) {
        return QString::number(PreferenceControllerAdvanced::minimumTransferDelay);
    }
    return QString::number(std::llround(milliseconds));
}

} // namespace

PreferenceControllerAdvanced::PreferenceControllerAdvanced(QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::PreferenceControllerAdvanced>())
{
    m_ui->setupUi(this);
    // User actions only: what the code puts into the controls while loading stores nothing.
    m_bufferSizeCommit.connect(m_ui->bufferSizeComboBox, this,
                               [this](const QString& text) { bufferContentChanged(text); });
    // QComboBox::activated, QAbstractButton::clicked and QLineEdit::textEdited are emitted for
    // user changes only. The setChecked and setText calls in loadSettings therefore store nothing.
    connect(m_ui->scTimeoutValue, &QComboBox::activated, this,
            [this] { shortcutTimeoutAction(m_ui->scTimeoutValue->currentText()); });
    connect(m_ui->listPasteMode, &QComboBox::activated, this,
            [this] { RDPModeList(m_ui->listPasteMode->currentText()); });
    connect(m_ui->loggingLevelOutlet, &QComboBox::activated, this,
            [this] { logLevelAction(m_ui->loggingLevelOutlet->currentText()); });
    connect(m_ui->useQuillmarshBtnsSwitch, &QCheckBox::clicked, this,
            [this](bool on) { quillmarshButtonMappingAction(on); });
    connect(m_ui->useWebsocketsSwitch, &QCheckBox::clicked, this, [this](bool on) { useWebsocketsSwitchAction(on); });
    connect(m_ui->enableClipboardHistorySwitch, &QCheckBox::clicked, this,
            [this](bool on) { clipboardHistoryAction(on); });
    connect(m_ui->useNewUI, &QCheckBox::clicked, this, [this](bool on) { useNewUIAction(on); });
    connect(m_ui->lastTargetPollOutlet, &QCheckBox::clicked, this, [this](bool on) { lastPollingSwitchAction(on); });
    connect(m_ui->directTextOutlet, &QCheckBox::clicked, this, [this](bool on) { directTextAction(on); });
    connect(m_ui->transferTextDelay, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(m_ui->transferTextDelay, &QLineEdit::editingFinished, this, [this] { transferDelayAction(); });
}

PreferenceControllerAdvanced::~PreferenceControllerAdvanced() = default;

void PreferenceControllerAdvanced::viewDidLoad()
{
    BaseVC::viewDidLoad();
    LOG_INFO(QStringLiteral("Frame sizes are %1, %2").arg(width()).arg(height()));
    // The levels are added before loadSettings, so the stored level is among the items when it is
    // shown.
    for (LoggingLevel level : LoggingLevels::allCases) {
        m_ui->loggingLevelOutlet->addItem(rawValue(level));
    }
    loadSettings();
}

void PreferenceControllerAdvanced::viewWillAppear()
{
    BaseVC::viewWillAppear();
    // This runs every time the tab appears, so a dictation mode changed elsewhere is picked up.
    setWirelessRestrictions(Defaults::get(SettingsKeys::dictationMode));
}

void PreferenceControllerAdvanced::viewDidAppear()
{
    BaseVC::viewDidAppear();
    PreferenceTabSupport::takeWindowTitle(this);
}

void PreferenceControllerAdvanced::setWirelessRestrictions(DictationModes mode)
{
    // In the phone modes the shortcut timeout and the button mapping are disabled.
    const bool local = !isPhoneMode(mode);
    m_ui->scTimeoutValue->setEnabled(local);
    m_ui->useQuillmarshBtnsSwitch->setEnabled(local);
}

void PreferenceControllerAdvanced::loadSettings()
{
    PreferenceTabSupport::showText(m_ui->scTimeoutValue,
                                   QString::number(Defaults::get(SettingsKeys::scTimeoutValue)) + QLatin1Char('s'));
    showBufferSize(Defaults::get(SettingsKeys::bufferSize));
    m_ui->useQuillmarshBtnsSwitch->setChecked(Defaults::get(SettingsKeys::quillmarshkeys));
    m_ui->enableClipboardHistorySwitch->setChecked(Defaults::get(SettingsKeys::enableClipboardHistory));
    m_ui->useWebsocketsSwitch->setChecked(Defaults::get(SettingsKeys::useWebsockets));
    m_ui->lastTargetPollOutlet->setChecked(Defaults::get(SettingsKeys::pollForLastTarget));
    m_ui->directTextOutlet->setChecked(Defaults::get(SettingsKeys::useDirectText));
    m_ui->transferTextDelay->setText(delayText(Defaults::get(SettingsKeys::transferTextDelay)));
    // The new-UI switch is always shown off, whatever is stored.
    m_ui->useNewUI->setChecked(false);
    // This is the baseline that transferDelayAction compares against and falls back to.
    m_transferTextDelayOrgValue = m_ui->transferTextDelay->text();
    // Direct Text cannot work with the remote-desktop paste; with the normal paste it is the user's choice.
    const bool remoteDesktop = Defaults::get(SettingsKeys::transferMode) == 2;
    PreferenceTabSupport::showText(m_ui->listPasteMode, remoteDesktop ? kRDPCompatible : kNormal);
    m_ui->directTextOutlet->setEnabled(!remoteDesktop);
    // The buffer-size combo is only enabled here; when audioDebugging is off it keeps whatever
    // state the form gave it.
    if (Defaults::get(SettingsKeys::audioDebugging)) {
        m_ui->bufferSizeComboBox->setEnabled(true);
    }
    PreferenceTabSupport::showText(m_ui->loggingLevelOutlet, rawValue(Defaults::get(SettingsKeys::loggingLevel)));
}

void PreferenceControllerAdvanced::showBufferSize(int size)
{
    PreferenceTabSupport::showText(m_ui->bufferSizeComboBox, QString::number(size));
    // Runs after the text is shown, both on load and when a rejected entry is put back.
    m_bufferSizeCommit.markLoaded();
}

void PreferenceControllerAdvanced::bufferContentChanged(const QString& text)
{
    const int size = wholeNumber(text).value_or(kBufferSizeWhenNotANumber);
    // For example, "3001" is refused as odd, and "abc" becomes 16000 before the range is checked.
    // A refused value shows the stored size again.
    if (size % 2 != 0 || size < minimumBufferSize || size > maximumBufferSize) {
        // The audio capture would not take it and would record with its default instead.
        DialogHelpers::showAlert(QStringLiteral("Invalid Value"),
                                 QStringLiteral("Buffer Size must be an even number of bytes between %1 and %2")
                                     .arg(minimumBufferSize)
                                     .arg(maximumBufferSize));
        showBufferSize(Defaults::get(SettingsKeys::bufferSize));
        return;
    }
    Defaults::set(SettingsKeys::bufferSize, size);
    NotificationCenter::shared().post(NotificationNames::bufferSizeChanged);
    PreferenceTabSupport::showToast(this, QStringLiteral("Buffer Size Updated"));
}

void PreferenceControllerAdvanced::shortcutTimeoutAction(const QString& text)
{
    Defaults::set(SettingsKeys::scTimeoutValue, convertVCTimeoutToInt(text));
    PreferenceTabSupport::showToast(this, QStringLiteral("Voice Shortcut Timeout Updated"));
}

int PreferenceControllerAdvanced::convertVCTimeoutToInt(const QString& inString)
{
    // Only the first character is read: "5s" gives 5. Empty text, or text that starts with
    // something other than a digit, gives 3.
    const QChar first = inString.isEmpty() ? QChar() : inString.front();
    if (first >= QLatin1Char('0') && first <= QLatin1Char('9')) {
        const int digit = first.unicode() - '0';
        LOG_INFO(QStringLiteral("Setting Voice Command timeout to %1").arg(digit));
        return digit;
    }
    LOG_INFO(QStringLiteral("Setting Voice Command timeout to 3"));
    return 3;
}

void PreferenceControllerAdvanced::RDPModeList(const QString& text)
{
    // The remote-desktop paste clears Direct Text in the settings and in the switch before the
    // transfer mode is stored. The normal paste only unlocks the switch and leaves its value as it
    // is.
    if (text == kRDPCompatible) {
        DialogHelpers::showAlert(QStringLiteral("Information"),
                                 QStringLiteral("You are enabling RDP Compatibilty mode. If you do NOT have Microsoft "
                                                "Remote Desktop installed, please install it"));
        Defaults::set(SettingsKeys::useDirectText, false);
        m_ui->directTextOutlet->setChecked(false);
        m_ui->directTextOutlet->setEnabled(false);
    } else {
        m_ui->directTextOutlet->setEnabled(true);
    }
    PreferencesHelper::setTransferMode(text);
    NotificationCenter::shared().post(NotificationNames::RDPModeChanged);
    PreferenceTabSupport::showToast(this, QStringLiteral("Transfer Mode Updated"), 3);
}

void PreferenceControllerAdvanced::quillmarshButtonMappingAction(bool on)
{
    Defaults::set(SettingsKeys::quillmarshkeys, on);
    PreferenceTabSupport::showToast(this, QStringLiteral("Button Mapping Updated"));
}

void PreferenceControllerAdvanced::useWebsocketsSwitchAction(bool on)
{
    const DictationModes mode = Defaults::get(SettingsKeys::dictationMode);
    LOG_INFO(QStringLiteral("Connection type changed. We are in ") + modeName(mode));
    // The connection-type notification is only posted in the phone modes, and it goes out before
    // the new value is stored.
    if (isPhoneMode(mode)) {
        NotificationCenter::shared().post(NotificationNames::wmConnectionTypeChange);
    }
    Defaults::set(SettingsKeys::useWebsockets, on);
    PreferenceTabSupport::showToast(this, QStringLiteral("Websockets Mode Updated"));
}

void PreferenceControllerAdvanced::clipboardHistoryAction(bool on)
{
    // Turning history off also empties the stored history list.
    if (!on) {
        UserDefaults::standard().set(SettingsKeys::clipboardHistory.name(), QStringList());
    }
    Defaults::set(SettingsKeys::enableClipboardHistory, on);
    PreferenceTabSupport::showToast(this, QStringLiteral("Clipboard History Updated"));
}

void PreferenceControllerAdvanced::useNewUIAction(bool on)
{
    Defaults::set(SettingsKeys::useNewUI, on);
}

void PreferenceControllerAdvanced::controlTextDidChange()
{
    QLineEdit* field = m_ui->transferTextDelay;
    const QString text = field->text();
    qsizetype begin = 0;
    qsizetype end = text.size();
    // These loops move past the leading digits and the trailing digits. Any character left between
    // them is a non-digit: "25a0" stops at begin 2 and end 3, so the previous text is put back.
    // "250" and "" are kept.
    while (begin < end && text.at(begin).isDigit()) {
        ++begin;
    }
    while (end > begin && text.at(end - 1).isDigit()) {
        --end;
    }
    if (begin < end) {
        field->setText(m_transferTextDelayVal);
    }
    // This is what the next edit that is refused falls back to.
    m_transferTextDelayVal = field->text();
}

void PreferenceControllerAdvanced::transferDelayAction()
{
    // The flag blocks a second run that starts while this one is still working, for example while
    // the alert is shown.
    if (m_inTransferDelayAction) {
        return;
    }
    m_inTransferDelayAction = true;
    QLineEdit* field = m_ui->transferTextDelay;
    const QString text = field->text();
    const std::optional<int> milliseconds = wholeNumber(text);
    // The value is entered in milliseconds and stored in seconds: 1500 becomes 1.5. An unchanged
    // text stores nothing and shows no toast.
    if (!milliseconds || *milliseconds < minimumTransferDelay || *milliseconds > maximumTransferDelay) {
        DialogHelpers::showAlert(QStringLiteral("Invalid Value"),
                                 QStringLiteral("Transfer Delay must be between 250 and 3000"));
        field->setText(m_transferTextDelayOrgValue);
    } else if (text != m_transferTextDelayOrgValue) {
        PreferenceTabSupport::showToast(this, QStringLiteral("Transfer Text Delay Updated"));
        m_transferTextDelayOrgValue = text;
        Defaults::set(SettingsKeys::transferTextDelay, *milliseconds / 1000.0);
    }
    m_inTransferDelayAction = false;
}

void PreferenceControllerAdvanced::lastPollingSwitchAction(bool on)
{
    Defaults::set(SettingsKeys::pollForLastTarget, on);
    PreferenceTabSupport::showToast(this, QStringLiteral("Last Target Polling Updated"));
}

void PreferenceControllerAdvanced::directTextAction(bool on)
{
    // In the phone modes the phone road renews this computer's registration when the setting changes, as it does
    // for every other change of Direct Text; it holds the renewal back while a phone dictation is followed, since
    // registering again deletes that dictation's pending events. A recording-mode announcement would re-register at
    // once, in the middle of the dictation.
    Defaults::set(SettingsKeys::useDirectText, on);
    // Only the setting is stored here; this method posts no notification and registers nothing
    // itself.
    LOG_INFO(QStringLiteral("Re-registering wireless mic mode to update direct text change"));
    PreferenceTabSupport::showToast(this, QStringLiteral("DirectText Mode Updated"));
}

void PreferenceControllerAdvanced::logLevelAction(const QString& text)
{
    // Choosing info calls arm, and because the level is now info, arm only cancels a pending
    // expiry.
    if (text == rawValue(LoggingLevel::info)) {
        Defaults::set(SettingsKeys::loggingLevel, LoggingLevel::info);
        log().setOutputLevel(LogLevel::Info);
        DebugLoggingExpiry::shared().arm();
    } else if (text == rawValue(LoggingLevel::debug)) {
        Defaults::set(SettingsKeys::loggingLevel, LoggingLevel::debug);
        log().setOutputLevel(LogLevel::Debug);
        // The level and the start time are stored before arm reads them. A fresh start makes the
        // first check come after checkInterval, 600 s.
        Defaults::set(SettingsKeys::debugEnabledDate, Platform::current().scheduler().now());
        DebugLoggingExpiry::shared().arm();
        DialogHelpers::showAlert(QStringLiteral("Debug Logging Enabled"),
                                 QStringLiteral("Debug logging has been enabled and will automatically disable in 24 "
                                                "hours. \nWarning: Dictated text will be captured in debug mode and "
                                                "saved in the logfile"));
    }
    // Text matching neither level stores nothing, but the toast is still shown.
    PreferenceTabSupport::showToast(this, QStringLiteral("Log Level Updated"));
}
