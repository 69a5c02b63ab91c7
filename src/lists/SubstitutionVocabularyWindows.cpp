/*
 * Keeps at most one substitutions window and one vocabulary window alive at a time. Each is
 * tracked by a function-local QPointer that becomes null once the window deletes itself on close,
 * so the next request builds a fresh window. The Manage menu's two actions are found again by
 * object name. That lets addManageMenuItems run more than once without adding duplicates, and lets
 * the item accessors look the actions up later.
 */
#include "lists/SubstitutionVocabularyWindows.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

#include "core/AppMenu.h"
#include "core/WindowPlacement.h"
#include "lists/SubstitutionsController.h"
#include "lists/VocabularyController.h"

namespace {

const QString kSubstitutionsItem = QStringLiteral("substitutionsMenuItem");
const QString kVocabularyItem = QStringLiteral("vocabularyMenuItem");

// A null pointer (never opened, or closed and deleted) creates the window and places it relative
// to the active window. An existing window is only shown, raised and activated.
template <typename Window> Window* openOne(QPointer<Window>& open)
{
    if (!open) {
        open = new Window();
        // A closed window goes: the next one fetches its list afresh.
        open->setAttribute(Qt::WA_DeleteOnClose);
        WindowPlacement::placeFocusWindow(open, QApplication::activeWindow());
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open.data();
}

QAction* findItem(const AppMenu& menu, const QString& name)
{
    return menu.manageMenu() ? menu.manageMenu()->findChild<QAction*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

SubstitutionsController* SubstitutionVocabularyWindows::openSubstitutionsWindow()
{
    static QPointer<SubstitutionsController> open;
    return openOne(open);
}

VocabularyController* SubstitutionVocabularyWindows::openVocabularyWindow()
{
    static QPointer<VocabularyController> open;
    return openOne(open);
}

void SubstitutionVocabularyWindows::addManageMenuItems(AppMenu& menu)
{
    QMenu* manage = menu.manageMenu();
    // The substitutions item stands for both items: once it exists, a later call adds nothing.
    if (!manage || findItem(menu, kSubstitutionsItem)) {
        return;
    }
    auto* substitutions = new QAction(QStringLiteral("Substitutions"), manage);
    substitutions->setObjectName(kSubstitutionsItem);
    QObject::connect(substitutions, &QAction::triggered, manage, [] { openSubstitutionsWindow(); });
    auto* vocabulary = new QAction(QStringLiteral("Vocabulary"), manage);
    vocabulary->setObjectName(kVocabularyItem);
    QObject::connect(vocabulary, &QAction::triggered, manage, [] { openVocabularyWindow(); });
    manage->addAction(substitutions);
    manage->addAction(vocabulary);
}

QAction* SubstitutionVocabularyWindows::substitutionsMenuItem(const AppMenu& menu)
{
    return findItem(menu, kSubstitutionsItem);
}

QAction* SubstitutionVocabularyWindows::vocabularyMenuItem(const AppMenu& menu)
{
    return findItem(menu, kVocabularyItem);
}
