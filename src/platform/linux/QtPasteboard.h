#pragma once

#include <memory>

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
    int servedCount() const override;

    // Shared with the clipboard's copy of the text, which may outlive this object.
    struct Counter
    {
        int served = 0;
        bool readingOurselves = false;
    };

private:
    std::shared_ptr<Counter> m_counter = std::make_shared<Counter>();
};
