#include "dictation/WindowDragView.h"

#include <QMouseEvent>
#include <QWindow>

void WindowDragView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QWidget* top = window();
    top->raise();
    top->activateWindow();
    if (QWindow* handle = top->windowHandle()) {
        handle->startSystemMove();
    }
    event->accept();
}
