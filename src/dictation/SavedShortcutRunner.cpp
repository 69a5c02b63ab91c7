#include "dictation/SavedShortcutRunner.h"

#include "core/DataManager.h"
#include "core/Defaults.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"
#include "dictation/TransferTextController.h"
#include "platform/Platform.h"

const QString SavedShortcutRunner::storedListKey = QStringLiteral("Shortcuts");
const QString SavedShortcutRunner::insertKind = QStringLiteral("Insert");
const QString SavedShortcutRunner::templateKind = QStringLiteral("Template");

SavedShortcutRunner::SavedShortcutRunner(Actions actions, QObject* context)
    : m_actions(std::move(actions)), m_context(context), m_hasContext(context != nullptr)
{
    if (!m_actions.pasteToFocus) {
        m_actions.pasteToFocus = [](const QString& text) { TransferTextController::shared().pasteToFocus(text); };
    }
}

void SavedShortcutRunner::reloadStoredList()
{
    const std::optional<QByteArray> stored = UserDefaults::standard().data(storedListKey);
    if (!stored) {
        return;
    }
    if (std::optional<QList<Shortcuts>> list = Shortcuts::listFromJson(*stored)) {
        DataManager::shared().localShortcutList = std::move(*list);
    }
}

std::optional<Shortcuts> SavedShortcutRunner::findShortcut(const QList<Shortcuts>& list, const QString& name)
{
    for (const Shortcuts& shortcut : list) {
        const bool runnable = shortcut.quickTypeName == insertKind || shortcut.quickTypeName == templateKind;
        // A shortcut without a text has nothing to paste or open: it is passed over like one of another kind.
        if (shortcut.spokenForm == name && runnable && shortcut.writtenForm) {
            return shortcut;
        }
    }
    return std::nullopt;
}

void SavedShortcutRunner::processShortcut(const QString& name)
{
    reloadStoredList();
    if (m_hasContext && m_context.isNull()) {
        return;
    }
    // The caller returns before the shortcut has run, as it did when the search ran on a worker; keeping it on the
    // main thread means the cached list is never read while it is being replaced. The work holds its own copy of
    // the actions, so it does not depend on this runner still being there.
    Platform::current().scheduler().after(
        0.0, [actions = m_actions, name] { run(actions, name); }, m_context.data());
}

void SavedShortcutRunner::run(const Actions& actions, const QString& name)
{
    const QList<Shortcuts> list = DataManager::shared().localShortcutList.value_or(QList<Shortcuts>());
    if (const std::optional<Shortcuts> shortcut = findShortcut(list, name)) {
        if (shortcut->quickTypeName == templateKind) {
            if (actions.openScratchPadWithText) {
                actions.openScratchPadWithText(*shortcut->writtenForm);
            }
        } else {
            actions.pasteToFocus(*shortcut->writtenForm);
        }
    }
    if (actions.showIdle) {
        actions.showIdle(Defaults::get(SettingsKeys::dictationMode));
    }
}
