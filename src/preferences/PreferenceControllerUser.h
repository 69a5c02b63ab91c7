#pragma once

#include <QString>
#include <memory>

#include "core/BaseVC.h"

namespace Ui {
class PreferenceControllerUser;
}

// The User tab: who is signed in and where (user name, server, speech topic, version), and in a phone dictation
// mode the QR code that pairs a phone microphone app with this account. It changes no setting. Everything is
// worked out again each time the tab is shown. Main thread only.
class PreferenceControllerUser : public BaseVC
{
    Q_OBJECT

public:
    explicit PreferenceControllerUser(QWidget* parent = nullptr);
    ~PreferenceControllerUser() override;

    // The QR code's side, in points.
    static constexpr int codeSize = 118;

    static const QString defaultInstructions;
    static const QString disabledInstructions;
    static const QString noCredentialsInstructions;

    QString instructionTitle() const { return m_instructionTitle; }
    void loadDefaults();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void showPairingCode();
    void hidePairingCode();

    std::unique_ptr<Ui::PreferenceControllerUser> m_ui;
    QString m_instructionTitle;
};
