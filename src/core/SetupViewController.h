#pragma once

#include <QKeySequence>
#include <QMap>
#include <QString>
#include <memory>

#include "core/BaseVC.h"
#include "platform/Scheduler.h"

namespace Ui {
class SetupViewController;
}

// The set-up window that start-up shows alone when this session cannot synthesise input. It explains why, lets the
// user ask the system for the right (on X11 there is nothing to grant: the check is whether the display offers the
// XTEST extension), watches the right every half second once asked, and relaunches the application, passing on the
// launch link that started this run.
class SetupViewController : public BaseVC
{
    Q_OBJECT

public:
    using LaunchParams = QMap<QString, QString>;

    static constexpr double pollInterval = 0.5;

    explicit SetupViewController(QWidget* parent = nullptr);
    ~SetupViewController() override;

    // Set by the application delegate before the window is shown.
    void setLaunchParam(const LaunchParams& params) { m_launchParam = params; }
    const LaunchParams& launchParam() const { return m_launchParam; }
    void setUriLaunchString(const QString& link) { m_uriLaunchString = link; }
    QString uriLaunchString() const { return m_uriLaunchString; }

    QString product() const { return m_product; }
    QString fallbackURL() const { return m_fallbackURL; }
    QString scheme() const { return m_scheme; }
    QKeySequence returnKeyEquivalent() const { return m_returnKeyEquivalent; }

    // The open-access button: starts the trust poll (one poll, however often it is pressed) and asks the system
    // to let the user grant the right.
    void openAccessAction();
    // One look at the trust: the buttons follow it.
    void handleTimerExecution();
    // "Close and Relaunch".
    void relaunchAction();
    // The link the new process is started with: the launch link's own text when it is one of ours, else the
    // fallback "qmx://".
    QString validateLaunchURL(const QString& link) const;

    bool isPolling() const;

protected:
    void viewDidLoad() override;

private:
    void relaunchApplication();
    void stopTimer();

    std::unique_ptr<Ui::SetupViewController> m_ui;
    Scheduler::TimerId m_timer = 0;
    QKeySequence m_returnKeyEquivalent{Qt::Key_Return};
    LaunchParams m_launchParam;
    QString m_uriLaunchString;
    QString m_product = QStringLiteral("Quillmarsh for macOS");
    QString m_fallbackURL = QStringLiteral("qmx://");
    QString m_scheme = QStringLiteral("qmx");
};
