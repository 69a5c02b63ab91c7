#pragma once

class AppMenu;
class QAction;
class SubstitutionsController;
class VocabularyController;

// How the user reaches the substitution and vocabulary windows: one of each at a time, raised when it is already
// open, from the items "Substitutions" and "Vocabulary" of the application's "Manage" menu (which is disabled
// while nobody is signed in).
class SubstitutionVocabularyWindows
{
public:
    SubstitutionVocabularyWindows() = delete;

    static SubstitutionsController* openSubstitutionsWindow();
    static VocabularyController* openVocabularyWindow();

    // Adds the two items to the menu's "Manage" menu, connected to the two openers.
    static void addManageMenuItems(AppMenu& menu);
    // The items, once added; null before.
    static QAction* substitutionsMenuItem(const AppMenu& menu);
    static QAction* vocabularyMenuItem(const AppMenu& menu);
};
