/*
 * Shows the end of the text recognised so far in a single unwrapped label inside a preview
 * popover. The constructor builds the label and hands the controller to the popover as its
 * content. Once the view loads, two preview notifications drive it: one replaces the label's text
 * with previewTail of the notification's string, the other clears the label and closes the
 * popover. The label takes the scratch pad font size each time the view appears, and
 * maximumPreviewLength reads that same setting to pick how long the tail may be.
 */
#include "dictation/DirectTextPreviewWindowController.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "core/Defaults.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/SettingsKeys.h"
#include "dictation/PreviewPopover.h"
#include "dictation/PreviewWindowController.h"

namespace {

// Characters as a reader counts them (an accented letter or an emoji is one), not UTF-16 units.
int characterCount(const QString& text)
{
    // Counts grapheme clusters: each positive boundary returned closes one character, and the end
    // of the text stops the loop. An "é" written as "e" plus a combining accent counts 1, though
    // it is 2 UTF-16 units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

} // namespace

DirectTextPreviewWindowController::DirectTextPreviewWindowController()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    m_field = new QLabel(this);
    m_field->setObjectName(QStringLiteral("directTextPreviewTextOutlet"));
    m_field->setTextFormat(Qt::PlainText);
    m_field->setWordWrap(false);
    layout->addWidget(m_field);

    m_popover = new PreviewPopover();
    m_popover->setContent(this);
}

DirectTextPreviewWindowController::~DirectTextPreviewWindowController() = default;

void DirectTextPreviewWindowController::showRelativeTo(QWidget* anchor, Qt::Edge edge)
{
    if (m_popover) {
        m_popover->showRelativeTo(anchor, edge);
    }
}

void DirectTextPreviewWindowController::viewDidLoad()
{
    BaseVC::viewDidLoad();
    m_field->setTextInteractionFlags(Qt::NoTextInteraction);
    NotificationCenter& center = NotificationCenter::shared();
    center.addObserver(PreviewNotifications::updatePreviewDictation, this,
                       [this](const Notification& notification) { updatePreviewText(notification); });
    center.addObserver(PreviewNotifications::closePreviewWindow, this,
                       [this](const Notification& notification) { closePreviewWindow(notification); });
}

void DirectTextPreviewWindowController::viewWillAppear()
{
    BaseVC::viewWillAppear();
    QFont font = QApplication::font();
    font.setPointSizeF(Defaults::get(SettingsKeys::scratchPadFontSize));
    m_field->setFont(font);
}

void DirectTextPreviewWindowController::viewWillDisappear()
{
    BaseVC::viewWillDisappear();
    NotificationCenter::shared().removeObservers(this);
}

void DirectTextPreviewWindowController::updatePreviewText(const Notification& notification)
{
    const QVariant text = notification.userInfo.value(PreviewNotifications::textKey);
    // A notification without a string under textKey is ignored, and the label keeps what it
    // showed.
    if (text.typeId() != QMetaType::QString) {
        return;
    }
    const QString tail = previewTail(text.toString());
    // An empty tail leaves the previous preview showing instead of blanking the label.
    if (!tail.isEmpty()) {
        m_field->setText(tail);
    }
}

void DirectTextPreviewWindowController::closePreviewWindow(const Notification& notification)
{
    Q_UNUSED(notification);
    m_field->clear();
    LOG_INFO(QStringLiteral("Closing Preview Window"));
    if (m_popover) {
        m_popover->close();
    }
}

int DirectTextPreviewWindowController::maximumPreviewLength()
{
    return maximumPreviewLength(Defaults::get(SettingsKeys::scratchPadFontSize));
}

int DirectTextPreviewWindowController::maximumPreviewLength(double fontSize)
{
    // Sizes between the bands, such as 10.5 or 16.5, and anything outside 6 to 22 fall through to
    // the default of 45.
    if (fontSize >= 6 && fontSize <= 10) {
        return 50;
    }
    if (fontSize >= 11 && fontSize <= 16) {
        return 45;
    }
    if (fontSize >= 17 && fontSize <= 22) {
        return 40;
    }
    return 45;
}

QString DirectTextPreviewWindowController::previewTail(const QString& text)
{
    // Dictated text goes to the private log only, never to standard output (the session's journal).
    LOG_DEBUG(QStringLiteral("Incoming Text is: ") + text);
    const int maximum = maximumPreviewLength();
    // Short text is shown whole. With the maximum at 45 (font size 13), text of up to 41
    // characters is returned as it is.
    if (characterCount(text) < maximum - 3) {
        return text;
    }
    // Splits on single spaces only, skipping empty pieces so that runs of blanks collapse; tabs
    // and line breaks stay inside words.
    const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString tail;
    // Builds from the last word backwards and checks the length before adding each word, so the
    // last word taken may carry the tail past the maximum. With a maximum of 45 and ten-letter
    // words, four words give 44 characters, so a fifth is still added, giving 55. The tail always
    // ends with a blank.
    for (qsizetype i = pieces.size() - 1; i >= 0 && characterCount(tail) < maximum; --i) {
        tail = pieces.at(i) + QLatin1Char(' ') + tail;
        LOG_DEBUG(QStringLiteral("Current string is: ") + tail);
    }
    return tail;
}
