#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "core/DictationEnums.h"
#include "core/ListRecords.h"

class QObject;

// Runs a saved shortcut named by voice-shortcut matching, the shortcut picker or a phone: finds it by its spoken
// name in the saved list and either pastes its text into the remembered target ("Insert") or opens the text in the
// scratch pad ("Template"); the main window then shows its idle look. The main window owns one and calls
// processShortcut(). Everything happens on the main thread: the list is only ever touched there.
class SavedShortcutRunner
{
public:
    // The plain user-defaults key holding the JSON array of the saved shortcuts.
    static const QString storedListKey;
    static const QString insertKind;
    static const QString templateKind;

    struct Actions
    {
        // Opens the scratch pad with a template's text.
        std::function<void(const QString& text)> openScratchPadWithText;
        // Pastes an "Insert" shortcut's text into the remembered target; when empty, the shared text delivery's
        // pasteToFocus() does it (the text gets its trailing blank and a clipboard-history entry).
        std::function<void(const QString& text)> pasteToFocus;
        // The idle look of the main window for the current dictation mode.
        std::function<void(DictationModes mode)> showIdle;
    };

    // `context`, when given, is the object whose end drops a shortcut that has not run yet (the main window).
    explicit SavedShortcutRunner(Actions actions, QObject* context = nullptr);

    // Refreshes the cached list from the stored one (when that decodes), then runs the shortcut in a later turn of
    // the event loop. A name with no runnable shortcut only brings back the idle look.
    void processShortcut(const QString& name);

    // The first shortcut, in list order, with exactly this spoken name, a runnable kind ("Insert" or "Template")
    // and a text. Others are passed over even when their name matches.
    static std::optional<Shortcuts> findShortcut(const QList<Shortcuts>& list, const QString& name);
    // Replaces DataManager's cached list with the stored list when that is data holding a valid JSON array of
    // shortcuts; otherwise the cache stays as it is.
    static void reloadStoredList();

private:
    static void run(const Actions& actions, const QString& name);

    Actions m_actions;
    QPointer<QObject> m_context;
    bool m_hasContext = false;
};
