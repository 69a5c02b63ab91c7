#pragma once

#include <QList>
#include <functional>

#include "platform/KeySynth.h"

struct _XDisplay;

// Keystrokes through the XTEST extension, delivered to the window that has the keyboard focus.
class X11KeySynth : public KeySynth
{
public:
    ~X11KeySynth() override;

    bool isAvailable() const override;
    QString unavailableReason() const override;

    // Ctrl+V, and nothing else: modifier keys held at that moment go up for it, and down again after those that the
    // user still holds. False when it cannot go out clean.
    bool sendPaste() override;
    // A key value in the app's form (modifier flags | virtual key code); the Command flag becomes Ctrl here.
    bool sendKey(std::uint32_t keyValue) override;
    // Characters that the keyboard layout lacks are typed through spare key codes bound for the purpose.
    bool typeText(const QString& text) override;

    // For tests: runs once the chord has gone out, before the held modifiers go down again (what the user's hand does
    // meanwhile).
    void setAfterChordForTesting(std::function<void()> call);

private:
    struct Binding
    {
        int keycode = 0;
        unsigned long keysym = 0;
    };
    struct Stroke
    {
        int keycode = 0;
        bool shift = false;
    };
    bool press(_XDisplay* display, const QList<unsigned long>& modifiers, const Stroke& stroke);
    Stroke strokeFor(_XDisplay* display, unsigned long keysym);
    void restoreBindings();

    // Spare key codes bound to characters the layout lacks, most recently used last. They stay bound until they are
    // needed for another character or this object goes: restoring them at once could race with the target
    // application reading the key map for the keystroke just sent.
    QList<Binding> m_bindings;
    _XDisplay* m_bindingDisplay = nullptr;
    std::function<void()> m_afterChord;
};
