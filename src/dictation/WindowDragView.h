#pragma once

#include <QWidget>

// The background of a borderless window: pressing anywhere on it brings the application to the front and lets the
// window follow the mouse.
class WindowDragView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
