#pragma once

#include <QString>
#include <optional>
#include <vector>

// The stretch of the scratch pad that the running dictation wrote. Each result of the dictation replaces this
// stretch and nothing else; the user may go on writing in the pad meanwhile, and their edits move the stretch along
// instead of being overwritten.
//
// Characters the user types inside the stretch are the user's: they are kept, and the next result puts them right
// after the dictation's new text (the recogniser revises its words as a whole, so there is no telling where inside
// them they would belong). Characters of the dictation that the user deletes come back with the next result, which
// carries the whole text so far. Text the user drags from one place to another stays where they drop it; the
// dictation's words it passes, or the words themselves when they are what the user dragged, stay the dictation's.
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

    // A change the user made (typing, deleting, pasting, dragging, undoing, a template going in), as the text view
    // reported it, with the whole text before and after it.
    void userChange(const QString& before, const QString& after, const Edit& reported);

    // The replacement that puts `dictated` in place of the dictation's stretch of `content`.
    Replacement plan(const QString& content, const QString& dictated) const;
    // Where a position of the text before `replacement` lands after it: before the stretch or at its start it stays,
    // after it it moves along; inside, it follows the user's characters it stood after, or stays among the
    // dictation's words. (The caret the dictation carries along at its end is the caller's to place.)
    int map(const Replacement& replacement, int position) const;
    // The stretch is now the dictation's new text; the user's characters after it are outside it.
    void applied(const Replacement& replacement);

private:
    // Text that left `from` (`length` characters) and went in at `to`, a position of the text once it had left.
    struct Move
    {
        int from = 0;
        int length = 0;
        int to = 0;
    };

    // The edit that turned `before` into `after`. The text view's own report is taken when it agrees with the two
    // texts; otherwise (it can over-report around the document's first and last blocks) the smallest edit that
    // explains the difference.
    static Edit editBetween(const QString& before, const QString& after, const Edit& reported);
    // The smallest edit that explains the difference: the text both share at the start and at the end is left out.
    static Edit smallestEdit(const QString& before, const QString& after);
    // Whether `edit` removes characters of the stretch, or, while it has none, spans its place.
    bool takesFromStretch(const Edit& edit) const;
    // A drop moves its text in one step, which the text view reports as one change spanning both the place the text
    // left and the place it went: when the change whose smallest edit is `least` is such a move, the move that takes
    // the fewest of the stretch's characters along.
    std::optional<Move> moveAcross(const QString& before, const QString& after, const Edit& least) const;
    // Whether the `length` characters from `from` were turned about (a move within them), and which move that was.
    std::optional<Move> turnedAbout(const QString& before, const QString& after, int from, int length) const;
    // One contiguous edit: typing, deleting, or typing over a selection.
    void userEdit(const Edit& edit);

    bool m_active = false;
    bool m_hasResult = false;
    int m_start = 0;
    // One entry per character of the stretch: true where the user typed it.
    std::vector<bool> m_typedByUser;
};
