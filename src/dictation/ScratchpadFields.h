#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// One fill-in field of a scratch pad text: "[...]" (single) or "[[...]]" (double). Positions are QString (UTF-16)
// indices into the text, the unit every position of the scratch pad uses.
struct Bracket
{
    int startIndex = 0; // the field's first opening bracket
    int endIndex = 0;   // the field's first closing bracket
    bool isSingle = false;
    bool isDouble = false;

    static Bracket single(int start, int end) { return {start, end, true, false}; }
    static Bracket twofold(int start, int end) { return {start, end, false, true}; }

    // The inside of the field, which gets selected so that the next dictation replaces it.
    int insideStart() const { return startIndex + (isDouble ? 2 : 1); }
    int insideLength() const { return endIndex - insideStart(); }

    bool operator==(const Bracket&) const = default;
};

// Which way a navigation request moves through the fields.
enum class FieldMove { next, previous };

// The scratch pad's fields and text rules, free of any widget: parsing the fields, moving from field to field,
// building the text a dictation result makes, the context handed to the next dictation, and the text a transfer
// hands on. Positions are QString indices throughout; none of the functions splits a surrogate pair or answers a
// position outside the text.
class ScratchpadFields
{
public:
    // How many characters before the caret are offered as the next dictation's context (the delivery side keeps
    // the last few of them).
    static constexpr int contextWindow = 10;
    // Key values of Tab and Shift-Tab.
    static constexpr quint64 tabKey = 0x30;
    static constexpr quint64 shiftTabKey = 0x20030;

    // The fields of a text, judged by the order of its square brackets alone. Fields are listed in the order they
    // were matched, which is not always their order in the text; unmatched brackets are passed over.
    static QList<Bracket> findBracket(const QString& inputString);

    // The fields of the current text. A new list keeps the selected index, so a move continues from the same
    // number.
    const QList<Bracket>& bracketsArray() const { return m_bracketsArray; }
    void setBracketsArray(const QList<Bracket>& brackets) { m_bracketsArray = brackets; }

    // Position in bracketsArray() of the selected field; -1 before the first move.
    int currentIndex() const { return m_currentIndex; }
    bool inSingleBracket() const { return m_inSingleBracket; }
    // A selected double field: no blank follows a dictation into it, and the next field is selected afterwards.
    bool inDoubleBracket() const { return m_inDoubleBracket; }
    // A click in the text forgets the kind of the selected field.
    void clearFieldKind();

    // Selects the next (or previous) field, wrapping around, and hands it back to be highlighted; none (with a
    // warning) when the text has no field.
    std::optional<Bracket> nextField();
    std::optional<Bracket> previousField();
    std::optional<Bracket> move(FieldMove direction);
    // Selects the first field, in text order, that begins in [from, to): text inserted there starts at its own
    // first field. None, and the selection unchanged, when no field begins there.
    std::optional<Bracket> selectFirstFieldIn(int from, int to);

    // Tab and Shift-Tab.
    static std::optional<FieldMove> moveForKey(quint64 keyValue);
    // The microphone command words "NEXTFIELD" / "PREVFIELD" and the phone's key commands "next-field-action" /
    // "previous-field-action".
    static std::optional<FieldMove> moveForCommand(const QString& command);

    // position moved into [0, text size], and past the second half of a surrogate pair it would split.
    static int clampPosition(const QString& text, int position);
    // Where text put in at `position` leaves every field of `text` whole: past the closing brackets of each field
    // the position lies within (after its first bracket, up to its last), or the position itself.
    static int outsideFields(const QString& text, int position);
    // currentValue with textToInsert put in front of the character at caretPosition (at the end when the position
    // is the length or beyond), followed by one blank unless the insertion goes into a double field.
    static QString buildScratchpadText(const QString& currentValue, const QString& textToInsert, int caretPosition,
                                       bool inDoubleBracket);
    // Up to contextWindow characters just before the caret.
    static QString contextBeforeCaret(const QString& text, int caret);
    // The last n characters of text (all of it when shorter), never starting inside a surrogate pair.
    static QString lastCharacters(const QString& text, int n);
    // What a transfer hands on: the text without any square bracket.
    static QString textForTransfer(const QString& content);

private:
    std::optional<Bracket> select(int index);

    QList<Bracket> m_bracketsArray;
    int m_currentIndex = -1;
    bool m_inSingleBracket = false;
    bool m_inDoubleBracket = false;
};
