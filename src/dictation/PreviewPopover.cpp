/*
 * Places and shows a small frameless tool window beside another widget. setContent puts one child
 * widget into its vertical layout. showRelativeTo sizes the popover to that content, then asks
 * placement for a frame on the anchor's screen and moves there. placement is pure geometry, so it
 * works without any widget: it puts the frame on the requested edge, flips to the opposite edge
 * only when that helps, then slides the frame back inside the screen.
 */
#include "dictation/PreviewPopover.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

PreviewPopover::PreviewPopover()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // The attribute and the window flags together keep the user's own application active and
    // focused while the popover shows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing deletes the popover, and with it the content it has taken as a child.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("previewPopover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    setStyleSheet(QStringLiteral("QWidget#previewPopover { background: white; border: 1px solid #b9b9b9; }"));
}

void PreviewPopover::setContent(QWidget* content)
{
    if (m_content == content) {
        return;
    }
    if (m_content) {
        // removeWidget only takes the old content out of the layout; it is not deleted and stays a
        // child of the popover.
        layout()->removeWidget(m_content);
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
    }
}

// Worked example: anchor (100,30) 40×20, size 200×50, TopEdge: x = 100 + (40−200)/2 = 20, y = 30 −
// 6 − 50 = −26. That is off a screen at (0,0) 1000×800, and the bottom side fits at y = 30 + 20 +
// 6 = 56, so the frame flips there.
QRect PreviewPopover::placement(const QRect& anchorRect, const QSize& size, Qt::Edge edge, const QRect& screen)
{
    const auto place = [&](Qt::Edge side) {
        const int centredX = anchorRect.x() + (anchorRect.width() - size.width()) / 2;
        const int centredY = anchorRect.y() + (anchorRect.height() - size.height()) / 2;
        switch (side) {
        case Qt::TopEdge:
            return QRect(QPoint(centredX, anchorRect.y() - gap - size.height()), size);
        case Qt::BottomEdge:
            return QRect(QPoint(centredX, anchorRect.y() + anchorRect.height() + gap), size);
        case Qt::LeftEdge:
            return QRect(QPoint(anchorRect.x() - gap - size.width(), centredY), size);
        case Qt::RightEdge:
            // RightEdge, and any other value, falls through to the placement on the right.
            break;
        }
        return QRect(QPoint(anchorRect.x() + anchorRect.width() + gap, centredY), size);
    };
    const auto opposite = [](Qt::Edge side) {
        switch (side) {
        case Qt::TopEdge:
            return Qt::BottomEdge;
        case Qt::BottomEdge:
            return Qt::TopEdge;
        case Qt::LeftEdge:
            return Qt::RightEdge;
        case Qt::RightEdge:
            break;
        }
        return Qt::LeftEdge;
    };
    QRect frame = place(edge);
    // An invalid screen rectangle skips both the flip and the clamp, and the frame is returned
    // exactly as placed.
    if (screen.isValid() && !screen.contains(frame)) {
        const QRect other = place(opposite(edge));
        // Only worth flipping when that side has the room.
        const bool vertical = edge == Qt::TopEdge || edge == Qt::BottomEdge;
        const bool fits = vertical ? other.top() >= screen.top() && other.bottom() <= screen.bottom()
                                   : other.left() >= screen.left() && other.right() <= screen.right();
        const bool fitsHere = vertical ? frame.top() >= screen.top() && frame.bottom() <= screen.bottom()
                                       : frame.left() >= screen.left() && frame.right() <= screen.right();
        // The flip happens only when the popover spills along the axis of its own edge and the
        // other side has room. Spilling only sideways is left to the clamp below.
        if (!fitsHere && fits) {
            frame = other;
        }
    }
    if (screen.isValid()) {
        // Slide along the screen so the whole popover stays visible.
        frame.moveLeft(
            std::clamp(frame.x(), screen.x(), std::max(screen.x(), screen.x() + screen.width() - size.width())));
        frame.moveTop(
            std::clamp(frame.y(), screen.y(), std::max(screen.y(), screen.y() + screen.height() - size.height())));
    }
    return frame;
}

void PreviewPopover::showRelativeTo(QWidget* anchor, Qt::Edge edge)
{
    if (!anchor) {
        return;
    }
    // adjustSize comes first so that size() reflects the content's size hint before placement uses
    // it.
    adjustSize();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // This falls back to the primary screen; with no screen at all the area is empty and no
    // clamping happens.
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect frame = placement(anchorRect, size(), edge, area);
    move(frame.topLeft());
    show();
}
