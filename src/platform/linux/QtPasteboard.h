#pragma once

#include "platform/Pasteboard.h"

// The clipboard through Qt. On X11 the text is served from this process, which owns the clipboard until another
// application takes it; Qt answers paste requests while the event loop runs.
class QtPasteboard : public Pasteboard
{
public:
    bool isAvailable() const override;
    QString unavailableReason() const override;

    QString text() const override;
    void clear() override;
    // False when the clipboard did not take the text (another application kept the ownership).
    bool setText(const QString& text) override;
};
