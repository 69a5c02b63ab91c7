#include "dictation/PreviewPopover.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

PreviewPopover::PreviewPopover()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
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
        layout()->removeWidget(m_content);
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
    }
}

QRect PreviewPopover::placement(const QRect& anchorRect, const QSize& size, Qt::Edge edge, const QRect& screen)
{
    const auto place = [&](Qt::Edge side) {
        QRect frame(QPoint(0, 0), size);
        switch (side) {
        case Qt::TopEdge:
            frame.moveBottom(anchorRect.top() - gap);
            frame.moveLeft(anchorRect.center().x() - size.width() / 2);
            break;
        case Qt::BottomEdge:
            frame.moveTop(anchorRect.bottom() + gap);
            frame.moveLeft(anchorRect.center().x() - size.width() / 2);
            break;
        case Qt::LeftEdge:
            frame.moveRight(anchorRect.left() - gap);
            frame.moveTop(anchorRect.center().y() - size.height() / 2);
            break;
        case Qt::RightEdge:
            frame.moveLeft(anchorRect.right() + gap);
            frame.moveTop(anchorRect.center().y() - size.height() / 2);
            break;
        }
        return frame;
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
    if (screen.isValid() && !screen.contains(frame)) {
        const QRect other = place(opposite(edge));
        // Only worth flipping when that side has the room.
        const bool vertical = edge == Qt::TopEdge || edge == Qt::BottomEdge;
        const bool fits = vertical ? other.top() >= screen.top() && other.bottom() <= screen.bottom()
                                   : other.left() >= screen.left() && other.right() <= screen.right();
        const bool fitsHere = vertical ? frame.top() >= screen.top() && frame.bottom() <= screen.bottom()
                                       : frame.left() >= screen.left() && frame.right() <= screen.right();
        if (!fitsHere && fits) {
            frame = other;
        }
    }
    if (screen.isValid()) {
        // Slide along the screen so the whole popover stays visible.
        frame.moveLeft(
            std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() - size.width() + 1)));
        frame.moveTop(
            std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() + 1)));
    }
    return frame;
}

void PreviewPopover::showRelativeTo(QWidget* anchor, Qt::Edge edge)
{
    if (!anchor) {
        return;
    }
    adjustSize();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect frame = placement(anchorRect, size(), edge, area);
    move(frame.topLeft());
    show();
}
