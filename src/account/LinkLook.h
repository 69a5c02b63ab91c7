#pragma once

#include <QPushButton>

// Buttons that read as links: underlined text in the link colour and a pointing hand, with no button face (a flat
// button still shows the keyboard focus, so they stay usable from the keyboard).
namespace LinkLook {

inline void apply(QPushButton* button)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setUnderline(true);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
}

} // namespace LinkLook
