#pragma once

#include <QPointer>
#include <QtGlobal>
#include <optional>

#include "platform/Workspace.h"

class ScratchPadController;

// Names one dictation (either road) for as long as its words are on their way; 0 names none.
using DictationId = quint64;

// Where one dictation's words go, decided once when it starts: an application window, or one scratch pad. A pad is
// named by the window itself and by the number of its opening, so that a pad closed since (or another pad opened
// in its place) is recognised as gone.
class DictationDestination
{
public:
    enum class Kind { application, scratchPad };

    DictationDestination() = default;

    // The window that had the focus; none when no window was ever remembered (its deliveries then tell the user).
    static DictationDestination application(const std::optional<Workspace::Application>& window)
    {
        DictationDestination destination;
        destination.m_application = window;
        return destination;
    }
    // `padObject` is the same pad as a QObject, which tells when its window has gone.
    static DictationDestination scratchPad(ScratchPadController* pad, QObject* padObject, quint64 opening)
    {
        DictationDestination destination;
        destination.m_kind = Kind::scratchPad;
        destination.m_pad = pad;
        destination.m_padObject = padObject;
        destination.m_padOpening = opening;
        return destination;
    }

    Kind kind() const { return m_kind; }
    bool isScratchPad() const { return m_kind == Kind::scratchPad; }
    const std::optional<Workspace::Application>& window() const { return m_application; }
    // The pad, while its window lives; null once it has gone.
    ScratchPadController* pad() const { return m_padObject ? m_pad : nullptr; }
    quint64 padOpening() const { return m_padOpening; }

    // The tracking of the frontmost window (a user setting) may move an application destination.
    void moveToWindow(const Workspace::Application& window) { m_application = window; }

    // The same record: the same application window, or the same opening of the pad.
    bool sameAs(const DictationDestination& other) const
    {
        if (m_kind != other.m_kind) {
            return false;
        }
        if (m_kind == Kind::scratchPad) {
            return m_padOpening == other.m_padOpening;
        }
        if (!m_application || !other.m_application) {
            return !m_application && !other.m_application;
        }
        return m_application->pid == other.m_application->pid &&
               m_application->windowId == other.m_application->windowId;
    }

private:
    Kind m_kind = Kind::application;
    std::optional<Workspace::Application> m_application;
    ScratchPadController* m_pad = nullptr;
    QPointer<QObject> m_padObject;
    quint64 m_padOpening = 0;
};
