/*
 * Implements the General tab: it fills the controls from the stored settings and writes each user
 * change straight back. The constructor connects only user-driven signals (clicked, activated,
 * editingFinished and the font-size ComboCommit), so the loading in viewDidLoad (font list, device
 * list, settings, radios, in that order) stores nothing. A radio click announces the mode only
 * when it differs from m_savedMicMode, and a client-name edit only when it differs from
 * m_savedClientName. When no device list can be had, loadMicList itself switches the stored mode
 * to the HTTP phone mode and announces it.
 */
#include "preferences/PreferenceControllerGeneral.h"

#include <QLineEdit>
#include <cmath>
#include <cstdio>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "ui_PreferenceControllerGeneral.h"

namespace {

// What the device list shows when the system names no input a recording would use.
const QString kDefaultInput = QStringLiteral("Default Input");
// loadSettings selects the behaviour item by these texts and onBehaviourChange compares the chosen
// item with them, so they must match the combo box items exactly.
const QString kPushAndHold = QStringLiteral("Push and Hold");
const QString kToggle = QStringLiteral("Toggle");
// fontSizeAction strips exactly two trailing characters, so this suffix must stay two characters
// long.
const QString kPixels = QStringLiteral("px");
// This size lies inside the allowed range, so a text that is not a number is stored as 14 rather
// than refused.
constexpr double kFontSizeWhenNotANumber = 14.0;

// The whole text must be a number: no blanks around it.
std::optional<double> decimalNumber(const QString& text)
{
    // An empty text or one with blanks around it, such as " 12", is not a number here.
    if (text.isEmpty() || text.trimmed() != text) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

// The mode and client name stored at construction are the baselines against which later changes
// are judged before they are announced.
PreferenceControllerGeneral::PreferenceControllerGeneral(InputDeviceAccess devices, QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::PreferenceControllerGeneral>()), m_devices(std::move(devices)),
      m_savedMicMode(Defaults::get(SettingsKeys::dictationMode)),
      m_savedClientName(Defaults::get(SettingsKeys::clientName))
{
    m_ui->setupUi(this);
    // User actions only: what the code puts into the controls while loading stores nothing.
    connect(m_ui->microphoneRadio, &QRadioButton::clicked, this, [this] { micSelectedChange(); });
    connect(m_ui->smartPhoneRadio, &QRadioButton::clicked, this, [this] { micSelectedChange(); });
    // activated fires only when the user picks an item, never when code sets the index.
    connect(m_ui->microphone, &QComboBox::activated, this,
            [this] { onChangeMic(PreferenceTabSupport::shownText(m_ui->microphone)); });
    connect(m_ui->behaviour, &QComboBox::activated, this,
            [this] { onBehaviourChange(m_ui->behaviour->currentText()); });
    // ComboCommit runs the action on a picked item or on a finished edit whose text differs from
    // the last loaded one, and ignores re-entry while an action runs.
    m_fontSizeCommit.connect(m_ui->fontSize, this, [this](const QString& text) { fontSizeAction(text); });
    connect(m_ui->allTextToScratchpadSwitch, &QCheckBox::clicked, this,
            [this](bool on) { allTextToScratchpadAction(on); });
    // editingFinished fires on Enter and on focus loss; clientNameAction drops the second call
    // because the text then equals the saved name.
    connect(m_ui->clientName, &QLineEdit::editingFinished, this, [this] { clientNameAction(); });
}

PreferenceControllerGeneral::~PreferenceControllerGeneral() = default;

void PreferenceControllerGeneral::viewDidLoad()
{
    BaseVC::viewDidLoad();
    // This gives 17 items, 6px to 22px; a stored size outside them, such as 40, is still shown by
    // showText, as edit text or as the placeholder.
    for (int size = 6; size <= 22; ++size) {
        m_ui->fontSize->addItem(QString::number(size) + kPixels);
    }
    loadMicList();
    loadSettings();
    // This runs after loadMicList, so a mode it has just forced to the phone is the one the radios
    // show.
    setRadios(Defaults::get(SettingsKeys::dictationMode));
}

void PreferenceControllerGeneral::viewDidAppear()
{
    BaseVC::viewDidAppear();
    PreferenceTabSupport::takeWindowTitle(this);
}

void PreferenceControllerGeneral::loadMicList()
{
    // A missing getter is treated like a failed device query; an empty list is not nullopt and
    // takes the normal path with nothing to select.
    const std::optional<QStringList> devices =
        m_devices.getInputDevices ? m_devices.getInputDevices() : std::optional<QStringList>();
    QComboBox* combo = m_ui->microphone;
    combo->clear();
    if (!devices) {
        combo->setPlaceholderText(QStringLiteral("No Input Devices Available"));
        combo->setCurrentIndex(-1);
        combo->setEnabled(false);
        setRadios(DictationModes::wirelessHttp);
        LOG_ERROR(QStringLiteral("Unable to load Input devices. Switching to Smartphone Mode"));
        Defaults::set(SettingsKeys::dictationMode, DictationModes::wirelessHttp);
        // The announced mode is now the phone mode: a later choice of the microphone radio must be announced, or
        // the main window would stay set up for the phone while the setting says local.
        m_savedMicMode = DictationModes::wirelessHttp;
        postMicModeChanged(Defaults::get(SettingsKeys::dictationMode));
        return;
    }
    const QString saved = Defaults::get(SettingsKeys::microphone);
    LOG_INFO(QStringLiteral("Saved mic is ") + saved);
    for (const QString& name : *devices) {
        combo->addItem(name);
    }
    // A stored device that is gone (or the macOS default name, stored before any choice) shows the input a recording
    // really uses: the system's default one, which in a demo is the audio file.
    const QString fallback = m_devices.defaultInputDevice ? m_devices.defaultInputDevice() : QString();
    // With duplicate names the last one wins: in ["A", "B", "A"] a saved "A" selects index 2.
    qsizetype shown = devices->lastIndexOf(saved);
    if (shown < 0 && !fallback.isEmpty()) {
        shown = devices->lastIndexOf(fallback);
    }
    // When neither name is in the list, shown stays -1 and the box shows this placeholder, which
    // shownText then returns as the microphone name.
    combo->setPlaceholderText(fallback.isEmpty() ? kDefaultInput : fallback);
    combo->setCurrentIndex(static_cast<int>(shown));
}

void PreferenceControllerGeneral::loadSettings()
{
    showFontSize(Defaults::get(SettingsKeys::scratchPadFontSize));
    m_ui->behaviour->setCurrentText(
        Defaults::get(SettingsKeys::recordingBehaviour) == RecordingBehaviour::pushandhold ? kPushAndHold : kToggle);
    // Only the exact string "1" checks the box.
    m_ui->scratchPadTop->setChecked(Defaults::get(SettingsKeys::scratchpadOnTop) == QLatin1String("1"));
    m_ui->clientName->setText(Defaults::get(SettingsKeys::clientName));
    m_ui->allTextToScratchpadSwitch->setChecked(Defaults::get(SettingsKeys::allTextToScratchpad));
}

void PreferenceControllerGeneral::showFontSize(double size)
{
    // The fraction is dropped (17.9 shows as 17); a stored value that is no sensible number shows the default.
    const double shown = std::isfinite(size) && std::abs(size) < 1e9 ? std::trunc(size) : 16.0;
    // A size in the list selects its item; any other, such as 40px, is shown by showText, and
    // markLoaded records the text so a later commit compares against it.
    PreferenceTabSupport::showText(m_ui->fontSize, QString::number(static_cast<long long>(shown)) + kPixels);
    m_fontSizeCommit.markLoaded();
}

void PreferenceControllerGeneral::setRadios(DictationModes mode)
{
    const bool local = !isPhoneMode(mode);
    (local ? m_ui->microphoneRadio : m_ui->smartPhoneRadio)->setChecked(true);
    m_ui->microphone->setEnabled(local);
    // The client name can be edited only in a phone mode, and the behaviour only in the local
    // mode.
    m_ui->clientName->setEnabled(!local);
    m_ui->behaviour->setEnabled(local);
}

// With neither radio checked the local mode is returned; the phone radio picks WebSocket or HTTP
// from the useWebsockets setting as it stands at this call.
DictationModes PreferenceControllerGeneral::dictationModeFromRadios() const
{
    if (m_ui->microphoneRadio->isChecked()) {
        return DictationModes::localWebsockets;
    }
    if (m_ui->smartPhoneRadio->isChecked()) {
        return Defaults::get(SettingsKeys::useWebsockets) ? DictationModes::wirelessWebsocket
                                                          : DictationModes::wirelessHttp;
    }
    return DictationModes::localWebsockets;
}

void PreferenceControllerGeneral::micSelectedChange()
{
    const bool local = m_ui->microphoneRadio->isChecked();
    // Both radios are set explicitly, so exactly one is checked whichever was clicked.
    m_ui->microphoneRadio->setChecked(local);
    m_ui->smartPhoneRadio->setChecked(!local);
    m_ui->microphone->setEnabled(local);
    m_ui->clientName->setEnabled(!local);

    Defaults::set(SettingsKeys::dictationMode, dictationModeFromRadios());
    // The mode is read back from the store, so the comparisons below use exactly what was saved.
    const DictationModes stored = Defaults::get(SettingsKeys::dictationMode);
    if (stored == DictationModes::localWebsockets) {
        // When no item is current this is the placeholder name, for example the system default
        // input, and that name is stored.
        const QString micName = PreferenceTabSupport::shownText(m_ui->microphone);
        LOG_DEBUG(QStringLiteral("Microphone changed to: ") + micName);
        Defaults::set(SettingsKeys::activeMicName, micName);
    } else {
        Defaults::set(SettingsKeys::activeMicName, QString());
    }
    // Clicking the radio that is already checked stores the same mode again but announces nothing.
    if (stored != m_savedMicMode) {
        LOG_DEBUG(QStringLiteral("Microphone Mode Changed. Notifiying App"));
        m_savedMicMode = stored;
        postMicModeChanged(stored);
    }
    // This also updates the behaviour box, which the lines above leave untouched.
    setRadios(stored);
}

void PreferenceControllerGeneral::postMicModeChanged(DictationModes mode)
{
    // The payload carries the mode's raw value and featureUpdate set to false.
    NotificationCenter::shared().post(
        NotificationNames::micModeChanged,
        {{NotificationUserInfoKeys::micMode, rawValue(mode)}, {NotificationUserInfoKeys::featureUpdate, false}});
}

void PreferenceControllerGeneral::onChangeMic(const QString& text)
{
    LOG_INFO(QStringLiteral("Mic changed ") + text);
    // An empty name, or no setter, changes no device.
    if (!text.isEmpty() && m_devices.setDevice) {
        m_devices.setDevice(text);
    }
}

void PreferenceControllerGeneral::onBehaviourChange(const QString& text)
{
    if (text == kPushAndHold) {
        DialogHelpers::showAlert(QStringLiteral("Info"),
                                 QStringLiteral("If you enable Push and Hold mode, the microphone button on the app "
                                                "window will be disabled until you switch back to toggle mode"));
        Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::pushandhold);
    } else if (text == kToggle) {
        Defaults::set(SettingsKeys::recordingBehaviour, RecordingBehaviour::toggle);
    }
    // The toast is shown even when the text matches neither behaviour and nothing was stored.
    PreferenceTabSupport::showToast(this, QStringLiteral("Record Behaviour Updated"));
}

void PreferenceControllerGeneral::fontSizeAction(const QString& text)
{
    // "18px" becomes "18"; a text shorter than two characters gives an empty string, which counts
    // as no number.
    const QString number = text.size() < 2 ? QString() : text.chopped(2);
    const double size = decimalNumber(number).value_or(kFontSizeWhenNotANumber);
    if (!std::isfinite(size) || size < minimumFontSize || size > maximumFontSize) {
        DialogHelpers::showAlert(
            QStringLiteral("Invalid Value"),
            QStringLiteral("Font Size must be between %1 and %2").arg(minimumFontSize).arg(maximumFontSize));
        showFontSize(Defaults::get(SettingsKeys::scratchPadFontSize));
        return;
    }
    // The fraction is kept: "12.5px" stores 12.5, which showFontSize later shows as 12px.
    Defaults::set(SettingsKeys::scratchPadFontSize, size);
    PreferenceTabSupport::showToast(this, QStringLiteral("Font Size Updated"));
}

void PreferenceControllerGeneral::allTextToScratchpadAction(bool on)
{
    Defaults::set(SettingsKeys::allTextToScratchpad, on);
    PreferenceTabSupport::showToast(this, QStringLiteral("All Text To Scratchpad Updated"));
}

void PreferenceControllerGeneral::clientNameAction()
{
    const QString text = m_ui->clientName->text();
    if (text == m_savedClientName) {
        return;
    }
    // The line goes straight to standard output and is flushed so it appears at once.
    std::fputs("Client Name Change\n", stdout);
    std::fflush(stdout);
    // The baseline is updated before the post, so an edit that finishes again with the same text
    // is ignored.
    m_savedClientName = text;
    Defaults::set(SettingsKeys::clientName, text);
    NotificationCenter::shared().post(NotificationNames::clientNameChanged);
    PreferenceTabSupport::showToast(this, QStringLiteral("Wireless Client Name Updated"));
}
