#include "account/Popover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "core/WindowPlacement.h"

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
        move(placeFor(anchor));
    }
    QWidget::show();
    raise();
    activateWindow();
}

QPoint Popover::placeFor(const QWidget* anchor) const
{
    const QWidget* opener = anchor->window();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // Just below what opened it, and no wider out than its window where it fits in there.
    QRect wanted(QPoint(anchorRect.left(), anchorRect.bottom() + 1), size());
    const QRect openerRect(opener->mapToGlobal(QPoint(0, 0)), opener->size());
    if (wanted.right() > openerRect.right() && wanted.width() <= openerRect.width()) {
        wanted.moveRight(openerRect.right());
    }
    // What it opened from stays in sight, and so do the window's own buttons (Close, Sign In): a click meant for
    // them would only close the pop-up.
    QList<QRect> keepClear{anchorRect};
    for (const QAbstractButton* button : opener->findChildren<const QAbstractButton*>()) {
        const auto* push = qobject_cast<const QPushButton*>(button);
        if (button != anchor && button->isVisible() && !(push && push->isFlat())) {
            keepClear.append(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
        }
    }
    const QScreen* screen = anchor->screen();
    const QRect screenArea = screen ? screen->availableGeometry() : QRect();
    const QRect inside = screenArea.isEmpty() ? openerRect : openerRect.intersected(screenArea);
    const QPoint placed = WindowPlacement::place(wanted, keepClear, inside, clearance);
    const QRect frame(placed, size());
    const bool hides = std::any_of(keepClear.cbegin(), keepClear.cend(), [&](const QRect& rect) {
        return frame.intersects(rect.adjusted(-clearance, -clearance, clearance, clearance));
    });
    // No room inside the window: anywhere on the screen.
    if (hides || !inside.contains(frame)) {
        return screenArea.isEmpty() ? placed : WindowPlacement::place(wanted, keepClear, screenArea, clearance);
    }
    return placed;
}

void Popover::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // It has no title bar or frame of the window manager: its own edge and a lighter ground set it apart from the
    // window it lies on.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Dark), frameWidth));
    painter.drawRect(QRectF(rect()).adjusted(frameWidth / 2.0, frameWidth / 2.0, -frameWidth / 2.0, -frameWidth / 2.0));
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
