#include "dictation/WindowDragView.h"

#include <QMouseEvent>

#include "platform/Platform.h"

void WindowDragView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QWidget* top = window();
    top->raise();
    top->activateWindow();
    m_dragging = true;
    m_grip = event->globalPosition().toPoint() - top->pos();
    event->accept();
}

bool WindowDragView::primaryButtonHeld()
{
    if (!Platform::isInstalled()) {
        return true;
    }
    return Platform::current().workspace().primaryButtonHeld().value_or(true);
}

void WindowDragView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // A release that went elsewhere (a menu or an alert that took the pointer, or the window manager's click
    // handling when press and release came together) ends the drag as well.
    if (!event->buttons().testFlag(Qt::LeftButton) || !primaryButtonHeld()) {
        m_dragging = false;
        return;
    }
    window()->move(event->globalPosition().toPoint() - m_grip);
    event->accept();
}

void WindowDragView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
