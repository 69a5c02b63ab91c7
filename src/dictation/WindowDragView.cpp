#include "dictation/WindowDragView.h"

#include <QMouseEvent>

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

void WindowDragView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // A release that went elsewhere (a menu or an alert that took the pointer) ends the drag as well.
    if (!event->buttons().testFlag(Qt::LeftButton)) {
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
