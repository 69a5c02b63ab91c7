/*
 * Each keystroke method builds an Event and hands it to record. record stamps it with the current
 * platform's clipboard text, frontmost application and fake-clock time, then appends it. While
 * fail is set, nothing is recorded.
 */
#include "FakeKeySynth.h"

#include <QStringList>

#include "platform/Platform.h"

bool FakeKeySynth::record(Event event)
{
    if (fail) {
        return false;
    }
    Platform& platform = Platform::current();
    event.pasteboardText = platform.pasteboard().text();
    event.frontmost = platform.workspace().frontmostApplication();
    event.time = platform.scheduler().now();
    events.append(std::move(event));
    return true;
}

bool FakeKeySynth::sendPaste()
{
    return record({Kind::Paste, 0, {}, {}, {}, 0});
}

bool FakeKeySynth::sendKey(std::uint32_t keyValue)
{
    return record({Kind::Key, keyValue, {}, {}, {}, 0});
}

bool FakeKeySynth::typeText(const QString& text)
{
    return record({Kind::Text, 0, text, {}, {}, 0});
}

QList<FakeKeySynth::Event> FakeKeySynth::ofKind(Kind kind) const
{
    QList<Event> result;
    for (const Event& event : events) {
        if (event.kind == kind) {
            result.append(event);
        }
    }
    return result;
}

QStringList FakeKeySynth::pastedTexts() const
{
    QStringList result;
    // Only paste events count, each giving the clipboard text it captured.
    for (const Event& event : ofKind(Kind::Paste)) {
        result.append(event.pasteboardText);
    }
    return result;
}
