#pragma once

#include <QPointer>
#include <QString>

#include "core/BaseVC.h"
#include "dictation/PreviewPopover.h"

class QLabel;
struct Notification;

// A one-line preview of the tail of the text recognised so far, cut at word boundaries to a length that suits the
// font size. Nothing opens it by itself; it follows the preview notifications from the moment its view loads until
// its view disappears. Main thread only.
class DirectTextPreviewWindowController : public BaseVC
{
    Q_OBJECT

public:
    DirectTextPreviewWindowController();
    ~DirectTextPreviewWindowController() override;

    PreviewPopover* popover() const { return m_popover; }
    void showRelativeTo(QWidget* anchor, Qt::Edge edge);

    void updatePreviewText(const Notification& notification);
    void closePreviewWindow(const Notification& notification);

    // 50 characters for font sizes 6 to 10, 45 for 11 to 16, 40 for 17 to 22, and 45 for any other size.
    static int maximumPreviewLength();
    static int maximumPreviewLength(double fontSize);
    // The whole text when it is shorter than the maximum length less 3; otherwise its last words, each followed by
    // a blank, until they reach the maximum length (a word is never cut, so the tail may be longer by one word).
    static QString previewTail(const QString& text);

    QLabel* directTextPreviewTextOutlet() const { return m_field; }

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

private:
    QLabel* m_field = nullptr;
    QPointer<PreviewPopover> m_popover;
};
