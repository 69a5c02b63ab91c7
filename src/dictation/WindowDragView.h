#pragma once

#include <QPoint>
#include <QWidget>

// The background of a borderless window: pressing anywhere on it brings the application to the front and lets the
// window follow the mouse until the button is released.
class WindowDragView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool isDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The server's word on the primary button; true when it cannot tell.
    static bool primaryButtonHeld();
    // The window follows the pointer here rather than through the window manager's move: that move starts only
    // once the window manager reads our request, and a release that came before it (a click whose press and
    // release arrive together) is never seen, so the window would hang on the pointer until the next click.
    bool m_dragging = false;
    // Where the pointer holds the window: the pointer's global position less the window's.
    QPoint m_grip;
};
