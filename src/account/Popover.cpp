#include "account/Popover.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

Popover::Popover(QWidget* content) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(content);
    qApp->installEventFilter(this);
}

Popover::~Popover()
{
    qApp->removeEventFilter(this);
}

void Popover::show(QWidget* anchor)
{
    m_anchor = anchor;
    adjustSize();
    if (anchor) {
        const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
        QPoint origin = below;
        if (const QScreen* screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            if (below.y() + height() > area.bottom()) {
                origin.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height());
            }
            origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - width())));
        }
        move(origin);
    }
    QWidget::show();
    raise();
    activateWindow();
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    if (m_transient && event->type() == QEvent::MouseButtonPress && isVisible() &&
        QApplication::activeModalWidget() == nullptr) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != this) {
            close();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        if (m_anchor && m_anchor->isVisible()) {
            m_anchor->activateWindow();
            m_anchor->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}
