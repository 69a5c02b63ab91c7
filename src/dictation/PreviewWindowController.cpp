#include "dictation/PreviewWindowController.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "dictation/PreviewPopover.h"

PreviewWindowController* PreviewWindowController::instantiateFromStoryboard()
{
    return new PreviewWindowController();
}

PreviewWindowController::PreviewWindowController()
{
    setObjectName(QStringLiteral("previewWindowView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The text view scrolls itself: it is the scroll view around the text too.
    m_previewText = new QTextEdit(this);
    m_previewText->setObjectName(QStringLiteral("previewText"));
    m_previewText->setReadOnly(true);
    m_previewText->setFrameShape(QFrame::NoFrame);
    m_previewText->setFocusPolicy(Qt::NoFocus);
    m_previewText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_previewText);
    resize(320, 120);

    m_popover = new PreviewPopover();
    m_popover->setContent(this);
}

void PreviewWindowController::showRelativeTo(QWidget* anchor, Qt::Edge edge)
{
    if (m_popover) {
        m_popover->showRelativeTo(anchor, edge);
    }
}

void PreviewWindowController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    m_previewText->setTextInteractionFlags(Qt::NoTextInteraction);
    NotificationCenter& center = NotificationCenter::shared();
    center.addObserver(PreviewNotifications::updatePreviewDictation, this,
                       [this](const Notification& notification) { updatePreviewText(notification); });
    center.addObserver(PreviewNotifications::closePreviewWindow, this,
                       [this](const Notification& notification) { closePreviewWindow(notification); });
}

void PreviewWindowController::viewWillAppear()
{
    BaseVC::viewWillAppear();
    QFont font = QApplication::font();
    // Read plainly, not through the typed setting; a size of 0 or less means the standard size.
    const double size = UserDefaults::standard().doubleValue(QStringLiteral("scratchPadFontSize"));
    if (size > 0) {
        font.setPointSizeF(size);
    }
    m_previewText->setFont(font);
    m_previewText->document()->setDocumentMargin(8);
}

void PreviewWindowController::viewWillDisappear()
{
    BaseVC::viewWillDisappear();
    NotificationCenter::shared().removeObservers(this);
}

void PreviewWindowController::updatePreviewText(const Notification& notification)
{
    const QVariant text = notification.userInfo.value(PreviewNotifications::textKey);
    // Every poster sends a text; anything else leaves the preview as it is.
    if (text.typeId() != QMetaType::QString) {
        return;
    }
    // Partial results often repeat the text already shown: laying it out again would only repaint the same words.
    if (text.toString() == m_shownText) {
        return;
    }
    m_shownText = text.toString();
    m_previewText->setPlainText(m_shownText);
    QScrollBar* bar = m_previewText->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void PreviewWindowController::closePreviewWindow(const Notification& notification)
{
    Q_UNUSED(notification);
    m_previewText->clear();
    m_shownText.clear();
    LOG_INFO(QStringLiteral("Closing Preview Window"));
    if (m_popover) {
        // Deletes the popover and this preview with it, once the notification has been delivered.
        m_popover->close();
    }
}
