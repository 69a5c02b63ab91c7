#pragma once

#include <QList>
#include <cstdint>
#include <optional>

#include "platform/KeySynth.h"
#include "platform/Workspace.h"

// Records every synthesised keystroke with the fake clock's time, what the clipboard held and which application
// was frontmost at that moment: what a real paste would have delivered, and where.
class FakeKeySynth : public KeySynth
{
public:
    enum class Kind { Paste, Key, Text };
    struct Event
    {
        Kind kind = Kind::Paste;
        std::uint32_t keyValue = 0; // Key
        QString text;               // Text: the typed text
        QString pasteboardText;     // the clipboard at that moment
        std::optional<Workspace::Application> frontmost;
        double time = 0;
    };

    bool sendPaste() override;
    bool sendKey(std::uint32_t keyValue) override;
    bool typeText(const QString& text) override;

    // The events of one kind, in order.
    QList<Event> ofKind(Kind kind) const;
    // The clipboard texts that the pastes delivered, in order.
    QStringList pastedTexts() const;

    QList<Event> events;
    // Keystrokes fail (and are not recorded) while set.
    bool fail = false;

private:
    bool record(Event event);
};
