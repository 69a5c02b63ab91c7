/*
 * Carries out everything the main window shows, working on the generated form through `m_ui`. Mic
 * button looks come from the `MicButtonLooks` table and are applied in one place, which also
 * records them. The panel border is painted by a `PanelBorder` event filter attached to
 * `mainView`. The preview and scratch pad windows are opened and closed through delayed steps on
 * the platform scheduler. Those steps share timer ids stored here, so that a new request replaces
 * one still pending. While a preview is open, the delivery target can be polled. The destructor
 * cancels every pending timer.
 */
#include "dictation/MainWindowLooks.h"

#include <QPainter>
#include <QPen>
#include <QProgressBar>
#include <QPushButton>

#include "core/AppStateManager.h"
#include "core/Defaults.h"
#include "core/DialogHelpers.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "core/SettingsKeys.h"
#include "core/SupportedMobileMicrophones.h"
#include "dictation/DictationState.h"
#include "dictation/MainWindowFrame.h"
#include "dictation/MainWindowMenuActions.h"
#include "dictation/MicButtonLooks.h"
#include "dictation/MicViewController.h"
#include "dictation/PreviewWindowController.h"
#include "dictation/ScratchPadController.h"
#include "platform/Platform.h"
#include "ui_MicViewController.h"

namespace {

// Paints the window's rounded white panel and its coloured border. Drawn here rather than through a style sheet,
// which would put every widget of the window under Qt's style-sheet style for as long as the window lives.
class PanelBorder final : public QObject
{
public:
    // Being a child of the panel, the border is deleted with it. Installing itself as the panel's
    // event filter is what lets it draw the panel.
    explicit PanelBorder(QWidget* panel) : QObject(panel)
    {
        setObjectName(QStringLiteral("panelBorder"));
        panel->installEventFilter(this);
    }

    // Returns the border already attached to the panel, or makes one, so repeated `setBorderColor`
    // calls reuse a single filter instead of stacking painters.
    static PanelBorder* of(QWidget* panel)
    {
        for (QObject* child : panel->children()) {
            if (auto* border = dynamic_cast<PanelBorder*>(child)) {
                return border;
            }
        }
        return new PanelBorder(panel);
    }

    // Repaints only on a real change. An invalid colour, which is what `setBorderColor` passes
    // when there is no border, draws no line.
    void setColor(const QColor& color)
    {
        if (color != m_color) {
            m_color = color;
            static_cast<QWidget*>(parent())->update();
        }
    }

protected:
    // Only paint events of the panel itself are taken. Every other event, and every other object,
    // passes through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent() || event->type() != QEvent::Paint) {
            return false;
        }
        auto* panel = static_cast<QWidget*>(watched);
        constexpr qreal width = MainWindowFrame::panelBorderWidth;
        constexpr qreal radius = MainWindowFrame::panelCornerRadius;
        QPainter painter(panel);
        painter.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so the rect is inset by half the pen width. With the
        // 3.0 pen on a 200x100 panel, the line runs on a rect from (1.5, 1.5) sized 197x97 and
        // stays wholly inside the widget.
        const QRectF outline = QRectF(panel->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        // A missing or fully transparent colour gives no pen at all, leaving just the white fill.
        painter.setPen(m_color.isValid() && m_color.alpha() > 0 ? QPen(m_color, width) : QPen(Qt::NoPen));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(outline, radius, radius);
        // The event is consumed, so the panel's own paint handler never runs and this drawing is
        // the panel's whole look.
        return true;
    }

private:
    QColor m_color;
};

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Log text for an action, from its raw enum value.
QString actionName(PreviewWindowActions action)
{
    return rawValue(action);
}

QString actionName(ScratchpadWindowActions action)
{
    return rawValue(action);
}

} // namespace

// Only references are held: the window and its form must outlive this object.
MainWindowLooks::MainWindowLooks(MicViewController& window, Ui::MicViewController& ui) : m_window(window), m_ui(ui) {}

MainWindowLooks::~MainWindowLooks()
{
    // The scheduler is reached through the installed platform, so nothing is cancelled once it is
    // gone. `stopTargetTracking` makes the same check itself.
    if (Platform::isInstalled()) {
        Scheduler& scheduler = Platform::current().scheduler();
        scheduler.cancel(m_previewShowTimer);
        scheduler.cancel(m_previewCloseTimer);
        scheduler.cancel(m_shortcutLookTimer);
    }
    stopTargetTracking();
}

// ---------------------------------------------------------------------------------------------------------------
// Output windows

void MainWindowLooks::textOutputWindowControl(PreviewWindowActions previewAction,
                                              ScratchpadWindowActions scratchpadAction)
{
    // Read once on entry: `openScratchPadWithText` sets the flag to true, and the branches below
    // must judge by the state before that.
    const bool scratchpadWasOpen = DictationState::scratchPadOpen;
    LOG_DEBUG(QStringLiteral("In textoutput function. ") + actionName(previewAction) + QStringLiteral(", ") +
              actionName(scratchpadAction));
    LOG_DEBUG(QStringLiteral("Scratchpad open status is: ") + boolText(scratchpadWasOpen));

    // An open request only opens a scratch pad when none was open. It never touches the preview.
    if (scratchpadAction == ScratchpadWindowActions::open) {
        if (!scratchpadWasOpen) {
            openScratchPadWithText(QString());
            Platform::current().scheduler().after(
                MicViewController::scratchpadSettleDelay,
                [this] {
                    // The window may have been closed during the settle delay. The `QPointer` is
                    // then null and the step is skipped.
                    if (m_scratchpadController) {
                        m_scratchpadController->setIsDictationStarted(true);
                        m_scratchpadController->setDictationUI(true);
                    }
                },
                &m_window);
        }
        return;
    }
    // A close request for the scratch pad, or any request while one is open, leaves the preview
    // alone.
    if (scratchpadAction == ScratchpadWindowActions::close || scratchpadWasOpen) {
        return;
    }

    // While direct text is in effect no preview is shown.
    if (MicViewController::directTextInEffect()) {
        return;
    }
    // The setting is on but direct text is not in effect. The user is told why, the setting is
    // turned off, and the preview path then proceeds as if it had been off.
    if (Defaults::get(SettingsKeys::useDirectText)) {
        const SupportedMobileMicrophones app = AppStateManager::currentMobileMic;
        QString text;
        if (app == SupportedMobileMicrophones::zEduWirelessMicrophoneiOS ||
            app == SupportedMobileMicrophones::zEduWirelesMicrophoneAndroid) {
            text = QStringLiteral("Direct text mode for zEdu Wireless Mic Apps is NOT supported. Direct Text will be "
                                  "disabled");
            LOG_INFO(QStringLiteral("Direct Text attempted with zEdu Wireless App. Notified user"));
        } else {
            text = QStringLiteral("Please update your Mobile Microphone app to use Direct Text. Direct Text will be "
                                  "disabled");
            LOG_INFO(QStringLiteral("Direct Text attempted with zEdu Wireless App or Mobile Microphone app that "
                                    "doesn't support Direct Text. Prompted user to update to latest version"));
        }
        DialogHelpers::showPopupMessage(m_ui.activeIndicator, text, 7, 175, 80, 13);
        Defaults::set(SettingsKeys::useDirectText, false);
    }

    Scheduler& scheduler = Platform::current().scheduler();
    // Any preview action other than open schedules the close below, after `previewCloseDelay`.
    if (previewAction == PreviewWindowActions::open) {
        if (Defaults::get(SettingsKeys::pollForLastTarget)) {
            startTargetTracking();
        }
        showPreviewPopover();
        return;
    }
    // A close already pending is replaced, so only the last request's delay counts.
    scheduler.cancel(m_previewCloseTimer);
    m_previewCloseTimer = scheduler.after(
        MicViewController::previewCloseDelay,
        [this] {
            // The id is cleared first, so a later `showPreviewPopover` does not take this finished
            // close for a pending one.
            m_previewCloseTimer = 0;
            // Tracking is stopped only if it holds a timer; it may never have started when
            // `pollForLastTarget` was off.
            if (m_focusedAppCheckTime) {
                LOG_DEBUG(QStringLiteral("Invalidating window check for Preview Window"));
                stopTargetTracking();
            }
            m_isPreviewWindowOpen = false;
            NotificationCenter::shared().post(PreviewNotifications::closePreviewWindow);
        },
        &m_window);
}

void MainWindowLooks::startTargetTracking()
{
    // A timer still running from an earlier preview is replaced, not left running beside the new one.
    stopTargetTracking();
    // The repeating check calls the window's `updateTargetWindow` every `targetCheckInterval`. The
    // call right after it fixes the target at once instead of after the first interval.
    m_focusedAppCheckTime = Platform::current().scheduler().every(
        MicViewController::targetCheckInterval, [this] { m_window.updateTargetWindow(); }, &m_window);
    m_window.updateTargetWindow();
}

void MainWindowLooks::stopTargetTracking()
{
    // This can run from the destructor after the platform is gone. The held id is dropped either
    // way.
    if (m_focusedAppCheckTime && Platform::isInstalled()) {
        Platform::current().scheduler().cancel(*m_focusedAppCheckTime);
    }
    m_focusedAppCheckTime.reset();
}

ScratchPadController* MainWindowLooks::scratchpadController() const
{
    // Null once the scratch pad window has been destroyed, since the pointer is a `QPointer`.
    return m_scratchpadController.data();
}

bool MainWindowLooks::isTargetTrackingRunning() const
{
    // True only while an id is held and the scheduler still reports that timer active.
    return m_focusedAppCheckTime && Platform::current().scheduler().isActive(*m_focusedAppCheckTime);
}

void MainWindowLooks::openScratchPadWithText(const QString& text)
{
    if (m_scratchpadController && m_scratchpadController->isVisible()) {
        // A second scratch pad would cover the first and its text, and only one of them could take the results.
        m_scratchpadController->insertTemplate(text);
        m_scratchpadController->raise();
        m_scratchpadController->activateWindow();
        return;
    }
    LOG_INFO(QStringLiteral("Opening scratchpad with text ") + text);
    // The flag is set before the window exists. Nothing in this class clears it again.
    DictationState::scratchPadOpen = true;
    m_scratchpadController = ScratchPadController::openWindow(text, &m_window);
    // The new scratch pad, like every open window, is made to stay on top as the main window does.
    MainWindowMenuActions::raiseAllWindowsToFloating();
}

void MainWindowLooks::showPreviewPopover()
{
    Scheduler& scheduler = Platform::current().scheduler();
    // A preview that was asked to close belongs to the dictation before; its pending close must not close the one
    // that opens now, so it is closed at once instead.
    if (m_previewCloseTimer) {
        scheduler.cancel(m_previewCloseTimer);
        m_previewCloseTimer = 0;
        NotificationCenter::shared().post(PreviewNotifications::closePreviewWindow);
    }
    // A show still pending from a quick earlier call is replaced, so two opens in a row show one
    // preview, `previewShowDelay` after the last.
    scheduler.cancel(m_previewShowTimer);
    m_previewShowTimer = scheduler.after(
        MicViewController::previewShowDelay,
        [this] {
            m_previewShowTimer = 0;
            // A fresh preview controller is made each time and placed against the top edge of the
            // window's `mainWindow`.
            PreviewWindowController* preview = PreviewWindowController::instantiateFromStoryboard();
            preview->showRelativeTo(m_ui.mainWindow, Qt::TopEdge);
            m_isPreviewWindowOpen = true;
        },
        &m_window);
}

void MainWindowLooks::setMicButtonState(DictationModes mode, MicButtonState state)
{
    // The look is picked from the mode and state together.
    const MicButtonLook look = MicButtonLooks::look(mode, state);
    // The scratch pad hears only of recording and idle. Other states, such as busy ones, leave its
    // dictation UI as it was.
    if ((state == MicButtonState::recording || state == MicButtonState::idle) && DictationState::scratchPadOpen &&
        m_scratchpadController) {
        const bool started = state == MicButtonState::recording;
        m_scratchpadController->setIsDictationStarted(started);
        m_scratchpadController->setDictationUI(started);
    }
    // The button is disabled in every phone mode, whatever the look, since dictation there is
    // driven from the phone.
    applyMicButtonLook(look.image, look.border, look.busy, look.tint, look.hideShortcut,
                       MicViewController::isPhone(mode));
}

void MainWindowLooks::applyMicButtonLook(int image, int border, bool busy, const QColor& tint, bool hideShortcut,
                                         bool disable)
{
    // All parts of a look are applied together on each call, and the full set of arguments is then
    // recorded.
    QPushButton* button = m_ui.micButton;
    button->setIcon(MicButtonLooks::buttonIcon(image));
    button->setEnabled(!disable);
    MicButtonLooks::applyTint(m_ui.activeIndicator, tint);
    m_ui.spinnerImage->setVisible(!busy);
    m_ui.activeIndicator->setVisible(true);
    // The tint tells the looks apart; only a busy one animates, so that a window that waits repaints nothing.
    if (busy) {
        startIndicator();
    } else {
        stopIndicator();
    }
    m_ui.shortcutButtonOutlet->setVisible(!hideShortcut);
    setBorderColor(border);
    // Kept so `appliedLook()` can be compared with the `operator==` of `AppliedLook`.
    m_appliedLook = AppliedLook{image, border, busy, tint, hideShortcut, disable};
}

void MainWindowLooks::setBorderColor(int border)
{
    // A border index with no colour in the table gives an empty optional and so no border line.
    const std::optional<QColor> color = MicButtonLooks::borderColor(border);
    PanelBorder::of(m_ui.mainView)->setColor(color.value_or(QColor()));
}

void MainWindowLooks::startIndicator()
{
    // Under its tint the indicator is drawn in one colour, so the moving chunk of a busy bar cannot be seen, while
    // the style would still repaint it thirty times a second (and, once started, for good). The busy look is the
    // full bar, drawn once: the colour tells the looks apart.
    m_ui.activeIndicator->setRange(0, 1);
    m_ui.activeIndicator->setValue(1);
    // The flag marks the busy look as shown, though nothing moves.
    m_indicatorAnimating = true;
}

void MainWindowLooks::stopIndicator()
{
    // The same range as the busy look, at zero, so only the value and tint differ between the two.
    m_ui.activeIndicator->setRange(0, 1);
    m_ui.activeIndicator->setValue(0);
    m_indicatorAnimating = false;
}

void MainWindowLooks::showShortcutLook(double milliseconds)
{
    // As with any look, the button stays disabled in phone modes.
    const bool phone = MicViewController::isPhoneMode();
    const MicButtonLook look =
        MicButtonLooks::look(MicViewController::currentMode(), MicButtonState::shortcutRecording);
    applyMicButtonLook(look.image, look.border, look.busy, look.tint, look.hideShortcut, phone);
    const double seconds = milliseconds / 1000.0;
    // Only a length between 1.5 and 5 seconds, both ends excluded, is used; anything else shows
    // the look for 3 seconds. For example, 2000 ms gives 2.0 s, while 1500 ms and 6000 ms both
    // give 3.0 s.
    const double shown = seconds > 1.5 && seconds < 5.0 ? seconds : 3.0;
    // An earlier shortcut look's return to idle is cancelled, so it cannot cut this one short.
    cancelShortcutLook();
    m_shortcutLookTimer = Platform::current().scheduler().after(
        shown,
        [this] {
            m_shortcutLookTimer = 0;
            // The idle look of the mode current when the timer fires, which may differ from the
            // mode when it was set.
            setMicButtonState(MicViewController::currentMode(), MicButtonState::idle);
        },
        &m_window);
}

void MainWindowLooks::cancelShortcutLook()
{
    // The id is cleared after cancelling so that a later call cancels nothing stale.
    Platform::current().scheduler().cancel(m_shortcutLookTimer);
    m_shortcutLookTimer = 0;
}
