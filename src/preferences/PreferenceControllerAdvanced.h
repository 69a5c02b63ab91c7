#pragma once

#include <QString>
#include <memory>

#include "core/BaseVC.h"
#include "core/DictationEnums.h"
#include "preferences/PreferenceTabSupport.h"

namespace Ui {
class PreferenceControllerAdvanced;
}

// The Advanced tab: how a dictation is carried out (voice-shortcut recording time, audio buffer size while audio
// debugging is on, the alternative microphone button map, the paste mode, the clipboard history, the delay before
// the paste keystroke, the phone connection type, following the last target, Direct Text) and the log level.
// Every control stores its setting as the user changes it; what the running main window must act on is announced.
// Main thread only.
class PreferenceControllerAdvanced : public BaseVC
{
    Q_OBJECT

public:
    explicit PreferenceControllerAdvanced(QWidget* parent = nullptr);
    ~PreferenceControllerAdvanced() override;

    // The buffer sizes the audio capture accepts: even, in bytes.
    static constexpr int minimumBufferSize = 320;
    static constexpr int maximumBufferSize = 320000;
    static constexpr int minimumTransferDelay = 250;
    static constexpr int maximumTransferDelay = 3000;

    QString transferTextDelayVal() const { return m_transferTextDelayVal; }
    QString transferTextDelayOrgValue() const { return m_transferTextDelayOrgValue; }

    // --- actions, each the answer to one control ---
    void bufferContentChanged(const QString& text);
    void shortcutTimeoutAction(const QString& text);
    void RDPModeList(const QString& text);
    void quillmarshButtonMappingAction(bool on);
    void useWebsocketsSwitchAction(bool on);
    void clipboardHistoryAction(bool on);
    void useNewUIAction(bool on);
    void transferDelayAction();
    void lastPollingSwitchAction(bool on);
    void directTextAction(bool on);
    void logLevelAction(const QString& text);
    // Every edit of the transfer-delay field: the field keeps only digits.
    void controlTextDidChange();

    void loadSettings();
    void setWirelessRestrictions(DictationModes mode);
    // The first character of the text as a digit; 3 when it is none.
    static int convertVCTimeoutToInt(const QString& inString);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    void showBufferSize(int size);

    std::unique_ptr<Ui::PreferenceControllerAdvanced> m_ui;
    QString m_transferTextDelayVal;
    QString m_transferTextDelayOrgValue;
    PreferenceTabSupport::ComboCommit m_bufferSizeCommit;
    // A modal alert moves the focus, which would end the delay field's editing a second time.
    bool m_inTransferDelayAction = false;
};
