#pragma once

#include <QPointer>
#include <QString>

#include "core/BaseVC.h"
#include "dictation/PreviewPopover.h"

class QTextEdit;
struct Notification;

// The two notifications the previews follow; the main window posts them, with no sender.
namespace PreviewNotifications {
// user info: "text", the text to show.
inline const QString updatePreviewDictation = QStringLiteral("updatePreviewDictation");
inline const QString closePreviewWindow = QStringLiteral("closePreviewWindow");
inline const QString textKey = QStringLiteral("text");
} // namespace PreviewNotifications

// The preview of one dictation: the whole text recognised so far, in a popover beside the main window. It follows
// the two notifications from the moment its view loads until its view disappears; a closed preview is deaf to them
// and goes away with its popover. Main thread only.
class PreviewWindowController : public BaseVC
{
    Q_OBJECT

public:
    // A new preview inside its own popover, not yet shown.
    static PreviewWindowController* instantiateFromStoryboard();

    PreviewPopover* popover() const { return m_popover; }
    // Shows the popover beside `anchor` on that edge.
    void showRelativeTo(QWidget* anchor, Qt::Edge edge);

    // Observers of "updatePreviewDictation" and "closePreviewWindow".
    void updatePreviewText(const Notification& notification);
    void closePreviewWindow(const Notification& notification);

    QTextEdit* previewText() const { return m_previewText; }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    PreviewWindowController();

    QTextEdit* m_previewText = nullptr;
    // The text shown, as it was handed in.
    QString m_shownText;
    QPointer<PreviewPopover> m_popover;
};
