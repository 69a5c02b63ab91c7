#pragma once

#include <QString>
#include <memory>

#include "core/BaseVC.h"
#include "core/DictationEnums.h"
#include "preferences/InputDeviceAccess.h"
#include "preferences/PreferenceTabSupport.h"

namespace Ui {
class PreferenceControllerGeneral;
}

// The General tab: who records (this computer or a phone), the computer's input device, the recording behaviour,
// the scratch pad's font size and whether all text goes there, and the name under which a phone microphone app
// shows this computer. Every control stores its setting as the user changes it; a new dictation mode or client name
// is announced to the main window. Main thread only.
class PreferenceControllerGeneral : public BaseVC
{
    Q_OBJECT

public:
    explicit PreferenceControllerGeneral(InputDeviceAccess devices, QWidget* parent = nullptr);
    ~PreferenceControllerGeneral() override;

    // Font sizes the scratch pad is given; a size outside them is refused.
    static constexpr double minimumFontSize = 6.0;
    static constexpr double maximumFontSize = 72.0;

    // The dictation mode as last announced.
    DictationModes savedMicMode() const { return m_savedMicMode; }
    QString savedClientName() const { return m_savedClientName; }

    // --- actions, each the answer to one control ---
    void onBehaviourChange(const QString& text);
    void fontSizeAction(const QString& text);
    void allTextToScratchpadAction(bool on);
    void onChangeMic(const QString& text);
    void clientNameAction();
    // The action of both radio buttons.
    void micSelectedChange();

    void loadMicList();
    void loadSettings();
    DictationModes dictationModeFromRadios() const;
    void setRadios(DictationModes mode);

protected:
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    void postMicModeChanged(DictationModes mode);
    void showFontSize(double size);

    std::unique_ptr<Ui::PreferenceControllerGeneral> m_ui;
    InputDeviceAccess m_devices;
    DictationModes m_savedMicMode;
    QString m_savedClientName;
    PreferenceTabSupport::ComboCommit m_fontSizeCommit;
};
