#pragma once

#include <QString>
#include <vector>

// The stretch of the scratch pad that the running dictation wrote. Each result of the dictation replaces this
// stretch and nothing else; the user may go on writing in the pad meanwhile, and their edits move the stretch along
// instead of being overwritten.
//
// Characters the user types inside the stretch are the user's: they are kept, and the next result puts them right
// after the dictation's new text (the recogniser revises its words as a whole, so there is no telling where inside
// them they would belong). Characters of the dictation that the user deletes come back with the next result, which
// carries the whole text so far.
//
// Positions are QString indices of the pad's plain text. Plain arithmetic, no widgets: the scratch pad feeds it the
// edits of its text view and applies the replacements it plans.
class LiveDictationText
{
public:
    // One change of the text: `removed` characters at `position` gave way to `added` new ones.
    struct Edit
    {
        int position = 0;
        int removed = 0;
        int added = 0;
    };
    // What a result does to the text: `length` characters from `from` become `text`, which is the dictation's new
    // text (`dictatedLength` characters) followed by the user's characters that stood inside the old one.
    struct Replacement
    {
        int from = 0;
        int length = 0;
        QString text;
        int dictatedLength = 0;
    };

    // A dictation's first result goes at `at`; until it is applied the dictation's stretch is empty there.
    void begin(int at);
    void stop();
    bool isActive() const { return m_active; }
    int start() const { return m_start; }
    int end() const { return m_start + static_cast<int>(m_typedByUser.size()); }
    // Whether a result of the dictation has gone in yet.
    bool hasResult() const { return m_hasResult; }

    // An edit the user made (typing, deleting, pasting, undoing, a template going in).
    void userEdit(const Edit& edit);

    // The replacement that puts `dictated` in place of the dictation's stretch of `content`.
    Replacement plan(const QString& content, const QString& dictated) const;
    // Where a position of the text before `replacement` lands after it: before the stretch or at its start it stays,
    // after it it moves along; inside, it follows the user's characters it stood after, or stays among the
    // dictation's words. (The caret the dictation carries along at its end is the caller's to place.)
    int map(const Replacement& replacement, int position) const;
    // The stretch is now the dictation's new text; the user's characters after it are outside it.
    void applied(const Replacement& replacement);

    // The edit that turned `before` into `after`. The text view's own report is taken when it agrees with the two
    // texts; otherwise (it can over-report around the document's first and last blocks) the smallest edit that
    // explains the difference.
    static Edit editBetween(const QString& before, const QString& after, const Edit& reported);

private:
    bool m_active = false;
    bool m_hasResult = false;
    int m_start = 0;
    // One entry per character of the stretch: true where the user typed it.
    std::vector<bool> m_typedByUser;
};
