#pragma once

#include <QWidget>

// A small window beside another widget, as the preview popovers need: frameless, above other windows, and never
// taking the keyboard focus from the application the user dictates into. It holds one content widget. Closing it
// deletes it with its content. Main thread only.
class PreviewPopover : public QWidget
{
    Q_OBJECT

public:
    PreviewPopover();

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Shows the popover beside `anchor`, on its `edge` (on the opposite one when the screen has no room there),
    // centred along that edge and kept on the anchor's screen. Without an anchor it is not shown.
    void showRelativeTo(QWidget* anchor, Qt::Edge edge);
    // Where the popover's frame goes for an anchor at `anchorRect` (global coordinates) on a screen whose available
    // area is `screen`.
    static QRect placement(const QRect& anchorRect, const QSize& size, Qt::Edge edge, const QRect& screen);

    static constexpr int gap = 6;

private:
    QWidget* m_content = nullptr;
};
