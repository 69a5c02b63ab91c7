#pragma once

#include <QPushButton>

// Buttons that read as links: underlined text in the link colour and a pointing hand, with no button face. A flat
// button draws no face, and so no focus mark either: a thin frame in the highlight colour shows where the keyboard
// is, and Return opens the link as Space does.
namespace LinkLook {

inline void apply(QPushButton* button)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Outside a dialog only an auto-default button answers Return.
    button->setAutoDefault(true);
    QFont font = button->font();
    font.setUnderline(true);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    // The frame is there, unseen, without the focus too, so the link keeps its size and place when it takes it.
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid transparent; border-radius: 3px;"
                                         " padding: 2px 4px; background: transparent; color: palette(link); }"
                                         "QPushButton:focus { border-color: palette(highlight); }"));
}

} // namespace LinkLook
