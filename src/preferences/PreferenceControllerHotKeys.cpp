/*
 * Implements the Hot Keys tab as five rows, each pairing a combo box with its settings key and its
 * toast text. Every combo box gets the KeyBoardManager names and cannot be edited. A pick looks up
 * its row by the combo box's object name, is checked against the names the other four currently
 * show, and is then stored as a key code or refused with an alert that puts back the stored name.
 * viewDidLoad shows the stored keys, and viewWillAppear enables the boxes only in the local
 * WebSocket mode.
 */
#include "preferences/PreferenceControllerHotKeys.h"

#include <QComboBox>

#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/KeyBoardManager.h"
#include "core/SettingsKeys.h"
#include "preferences/PreferenceTabSupport.h"
#include "ui_PreferenceControllerHotKeys.h"

struct PreferenceControllerHotKeys::Row
{
    QComboBox* combo;
    // A pointer to a SettingsKeys entry, which outlives the tab.
    const DefaultsKey<quint64>* key;
    QString toast;
};

PreferenceControllerHotKeys::PreferenceControllerHotKeys(QWidget* parent)
    : BaseVC(parent), m_ui(std::make_unique<Ui::PreferenceControllerHotKeys>())
{
    m_ui->setupUi(this);
    // m_rows is filled only here and never resized afterwards, so the row pointers returned by
    // rowOf stay valid.
    m_rows = {
        {m_ui->micHotKey, &SettingsKeys::micHotKeyBW, QStringLiteral("Record Key Updated")},
        {m_ui->voiceShortcutKey, &SettingsKeys::voiceHotKeyBW, QStringLiteral("Voice Shortcut Key Updated")},
        {m_ui->scratchpadKey, &SettingsKeys::scratchpadHotKeyBW, QStringLiteral("Transfer Text Key Updated")},
        {m_ui->clipboardHistoryKey, &SettingsKeys::clipboardHistoryHotKeyBW,
         QStringLiteral("Clipboard History Popup Key Updated")},
        {m_ui->shortcutPopupKey, &SettingsKeys::shortcutPopupHotKeyBW, QStringLiteral("Shortcut Popup Key Updated")},
    };
    for (const Row& row : m_rows) {
        // Only the 24 names can be chosen: nothing else can be typed.
        row.combo->setEditable(false);
        row.combo->addItems(KeyBoardManager::hotKeyNames());
        // A plain scrolling list of maxVisibleItems rows under the box: the desktop style would otherwise show all
        // 24 names at once around the current one, running off the bottom of the screen.
        row.combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        // The lambda captures the object name and looks the row up each time it fires, rather than
        // holding a reference into m_rows.
        const QString field = row.combo->objectName();
        connect(row.combo, &QComboBox::activated, this, [this, field] {
            if (const Row* changed = rowOf(field)) {
                onHotKeyChange(*changed);
            }
        });
    }
}

PreferenceControllerHotKeys::~PreferenceControllerHotKeys() = default;

void PreferenceControllerHotKeys::viewDidLoad()
{
    BaseVC::viewDidLoad();
    for (const Row& row : m_rows) {
        showStored(row);
    }
}

void PreferenceControllerHotKeys::viewWillAppear()
{
    BaseVC::viewWillAppear();
    setHotKeyControlsEnabled(Defaults::get(SettingsKeys::dictationMode));
}

void PreferenceControllerHotKeys::viewDidAppear()
{
    BaseVC::viewDidAppear();
    PreferenceTabSupport::takeWindowTitle(this);
}

void PreferenceControllerHotKeys::setHotKeyControlsEnabled(DictationModes mode)
{
    // Only localWebsockets enables the boxes; both phone modes disable them.
    const bool local = mode == DictationModes::localWebsockets;
    for (const Row& row : m_rows) {
        row.combo->setEnabled(local);
    }
}

// The first row whose combo box has this object name is returned, so object names must be
// distinct; nullptr when none matches.
const PreferenceControllerHotKeys::Row* PreferenceControllerHotKeys::rowOf(const QString& field) const
{
    for (const Row& row : m_rows) {
        if (row.combo->objectName() == field) {
            return &row;
        }
    }
    return nullptr;
}

void PreferenceControllerHotKeys::showStored(const Row& row)
{
    // A stored value without a name shows as no key at all.
    const QString name = KeyBoardManager::getHotKeyNames(Defaults::get(*row.key));
    row.combo->setPlaceholderText(QString());
    // findText gives -1 for a name not in the list, and with the placeholder emptied the box then
    // shows nothing.
    row.combo->setCurrentIndex(row.combo->findText(name));
}

bool PreferenceControllerHotKeys::isDuplicate(const QString& name, const QString& field) const
{
    if (!rowOf(field)) {
        return false;
    }
    // The other boxes are compared by the text they show, not by the stored settings; a blank box
    // shows "" and never matches a name.
    for (const Row& row : m_rows) {
        if (row.combo->objectName() != field && row.combo->currentText() == name) {
            return true;
        }
    }
    return false;
}

void PreferenceControllerHotKeys::onHotKeyChange(const Row& row)
{
    const QString name = row.combo->currentText();
    if (isDuplicate(name, row.combo->objectName())) {
        DialogHelpers::showAlert(QStringLiteral("Duplicate"),
                                 QStringLiteral("The key you selected is already assigned"));
        // The refused box goes back to the name of its stored code, so all five boxes stay in step
        // with the settings.
        showStored(row);
        return;
    }
    // getHotKeyCodes turns the chosen name back into the code that is stored.
    Defaults::set(*row.key, KeyBoardManager::getHotKeyCodes(name));
    PreferenceTabSupport::showToast(this, row.toast);
}
