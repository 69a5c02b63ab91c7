#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
QClipboard* clipboard()
{
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}
} // namespace

bool QtPasteboard::isAvailable() const
{
    return clipboard() != nullptr;
}

QString QtPasteboard::unavailableReason() const
{
    return isAvailable() ? QString() : QStringLiteral("No graphical session");
}

QString QtPasteboard::text() const
{
    QClipboard* board = clipboard();
    return board ? board->text(QClipboard::Clipboard) : QString();
}

void QtPasteboard::clear()
{
    if (QClipboard* board = clipboard()) {
        board->clear(QClipboard::Clipboard);
    }
}

bool QtPasteboard::setText(const QString& text)
{
    QClipboard* board = clipboard();
    if (!board) {
        return false;
    }
    board->setText(text, QClipboard::Clipboard);
    // While we own the clipboard, reading it back is answered locally and tells whether the write took.
    return board->text(QClipboard::Clipboard) == text;
}
