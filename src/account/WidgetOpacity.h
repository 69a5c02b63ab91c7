#pragma once

#include <QGraphicsOpacityEffect>
#include <QWidget>

// Dimming a control without disabling it, and the half-transparent look of a button that cannot be used.
namespace WidgetOpacity {

inline void setOpacity(QWidget* widget, double opacity)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// 1.0 for a control that was never dimmed.
inline double opacity(const QWidget* widget)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

inline void setUsable(QWidget* button, bool usable)
{
    button->setEnabled(usable);
    setOpacity(button, usable ? 1.0 : 0.5);
}

} // namespace WidgetOpacity
