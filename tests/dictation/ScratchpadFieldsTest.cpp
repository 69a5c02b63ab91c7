/*
 * Tests the bracket-field helpers behind the scratch pad: finding single and double fields by
 * bracket order alone, moving an insertion point out of any field, cycling between fields,
 * inserting dictated text, taking the context before the caret and stripping brackets for a
 * transfer. Most tests pass plain strings to static functions of ScratchpadFields. The navigation
 * tests instead give one instance its field list through setBracketsArray before calling move,
 * nextField or previousField; the instance keeps a current index and the kind of the selected
 * field between those calls. Every position is a QString UTF-16 index, so an emoji counts as two.
 */
#include <QString>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "dictation/ScratchpadFields.h"

namespace {

// Turns a UTF-8 literal into a QString so that the case tables can hold plain C strings, the emoji
// included.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// An emoji: two UTF-16 units.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// One parse case: the text, and the fields findBracket must return, in the order it returns them.
struct ParseCase
{
    const char* text;
    std::vector<Bracket> fields;
};

TEST(ScratchpadFieldsTest, FindsFieldsByTheOrderOfTheBracketsAlone)
{
    // A field is given by the index of its first opening bracket and of its first closing bracket,
    // so in "[[ ]]" the double field runs from 0 to 3 although its last bracket is at 4.
    const std::vector<ParseCase> cases = {
        {"no fields at all", {}},
        {"", {}},
        {"[ ]", {Bracket::single(0, 2)}},
        {"[[ ]]", {Bracket::twofold(0, 3)}},
        {"[]", {Bracket::single(0, 1)}},
        {"[[]]", {Bracket::twofold(0, 2)}},
        {"[a] [b]", {Bracket::single(0, 2), Bracket::single(4, 6)}},
        // Two opening brackets followed, whatever lies between, by two closing ones make one double field.
        {"[a [b] c]", {Bracket::twofold(0, 5)}},
        // Every match restarts the scan, so the inner single field is found first.
        {"[[a] [b]]", {Bracket::single(1, 3), Bracket::twofold(0, 7)}},
        {"]]", {}},
        {"][", {}},
        {"[[", {}},
        {"[[a]", {Bracket::single(1, 3)}},
        {"]] [a]", {Bracket::single(3, 5)}},
        {"Dear [[Name]], your [ 5 ] results", {Bracket::twofold(5, 11), Bracket::single(20, 24)}},
        {"[[a] [[b]] c]", {Bracket::single(1, 3), Bracket::twofold(5, 8), Bracket::single(0, 12)}},
    };
    // The comparison goes through std::vector so that a mismatch prints both lists in the test
    // output.
    for (const ParseCase& c : cases) {
        const QList<Bracket> found = ScratchpadFields::findBracket(u(c.text));
        EXPECT_EQ(std::vector<Bracket>(found.begin(), found.end()), c.fields) << c.text;
        for (const Bracket& field : found) {
            // Every field found is of exactly one kind, never both and never neither.
            EXPECT_NE(field.isSingle, field.isDouble) << c.text;
        }
    }
}

// Text put in at the answer never lands between a field's brackets, also where fields nest or brackets match
// nothing.
TEST(ScratchpadFieldsTest, AnInsertionPointInsideAFieldMovesPastItsClosingBrackets)
{
    struct Case
    {
        const char* text;
        int position;
        int outside;
    };
    const std::vector<Case> cases = {
        {"Dear [Name], notes", 5, 5},   // before the field
        {"Dear [Name], notes", 6, 11},  // just inside
        {"Dear [Name], notes", 10, 11}, // before its closing bracket
        {"Dear [Name], notes", 11, 11}, // after it
        {"for [[Name]] in", 5, 12},     // between the opening brackets
        {"for [[Name]] in", 10, 12},    // the end of a selected inside
        {"for [[Name]] in", 11, 12},    // between the closing brackets
        {"[a [b] c]", 7, 9},            // a double field closes with the "]" after its first one
        {"[[a] [b]]", 2, 9},            // out of the inner field, then out of the one around it
        {"]] [a", 1, 1},                // brackets that make no field
        {"[a]", 40, 3},                 // beyond the text
    };
    // A worked case: in "[[a] [b]]" position 2 lies in the single field at 1 to 3 and so moves to
    // 4; 4 still lies in the double field that spans 0 to 8, so the answer is 9.
    for (const Case& c : cases) {
        EXPECT_EQ(ScratchpadFields::outsideFields(u(c.text), c.position), c.outside) << c.text << " @" << c.position;
    }
}

TEST(ScratchpadFieldsTest, PositionsAreStringIndicesAlsoAfterWideCharacters)
{
    // The emoji takes indices 0 and 1, so the brackets of "[x]" sit at 3 and 5; a count by
    // characters would put them at 2 and 4.
    const QString text = kEmoji + u(" [x]");
    const QList<Bracket> found = ScratchpadFields::findBracket(text);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], Bracket::single(3, 5));
    EXPECT_EQ(text.mid(found[0].insideStart(), found[0].insideLength()), u("x"));
}

TEST(ScratchpadFieldsTest, TheInsideOfAFieldIsWhatLiesBetweenItsBrackets)
{
    struct Case
    {
        const char* text;
        const char* inside;
    };
    // For nested text the last field found is the outer one, so "[a [b] c]" yields the double
    // field whose inside runs from index 2 up to its first closing bracket at 5, which is " [b".
    for (const Case& c : {Case{"[ ]", " "}, Case{"[[ ]]", " "}, Case{"[]", ""}, Case{"[[]]", ""},
                          Case{"x [name] y", "name"}, Case{"[a [b] c]", " [b"}}) {
        const QString text = u(c.text);
        const Bracket field = ScratchpadFields::findBracket(text).constLast();
        EXPECT_EQ(text.mid(field.insideStart(), field.insideLength()), u(c.inside)) << c.text;
        EXPECT_GE(field.insideLength(), 0) << c.text;
    }
}

// A navigation step and the index it must select afterwards.
struct Step
{
    FieldMove move;
    int index;
};

// Every character other than '>' maps to previous, so the optional always holds a value and the
// dereference at the call is defined.
std::optional<FieldMove> parseMove(char c)
{
    return c == '>' ? std::optional(FieldMove::next) : std::optional(FieldMove::previous);
}

TEST(ScratchpadFieldsTest, NavigationWrapsAroundInBothDirections)
{
    struct Case
    {
        const char* text;
        const char* moves; // '>' next, '<' previous
        std::vector<int> indices;
    };
    const std::vector<Case> cases = {
        // No move made yet: next selects the first field, previous the last.
        {"[a] [b]", ">", {0}},
        {"[a] [b]", "<", {1}},
        {"[a] [b]", ">>>", {0, 1, 0}},
        {"[a] [b]", "><", {0, 1}},
        {"[a] [b] [c]", "<<<<", {2, 1, 0, 2}},
        {"[a] [b] [c]", ">><", {0, 1, 0}},
        {"[only]", "><>", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh instance for each case, so every move sequence starts with no field selected.
        ScratchpadFields fields;
        fields.setBracketsArray(ScratchpadFields::findBracket(u(c.text)));
        std::vector<int> indices;
        for (const char* m = c.moves; *m; ++m) {
            // Each move must select something, because every case text holds at least one field.
            ASSERT_TRUE(fields.move(*parseMove(*m)).has_value()) << c.text;
            indices.push_back(fields.currentIndex());
        }
        EXPECT_EQ(indices, c.indices) << c.text << " " << c.moves;
    }
}

TEST(ScratchpadFieldsTest, AMoveWithoutFieldsChangesNothing)
{
    // With an empty list nothing can be selected, so both moves return no value and the index
    // stays at -1.
    ScratchpadFields fields;
    fields.setBracketsArray(ScratchpadFields::findBracket(u("plain text")));
    EXPECT_FALSE(fields.nextField().has_value());
    EXPECT_FALSE(fields.previousField().has_value());
    EXPECT_EQ(fields.currentIndex(), -1);
    EXPECT_FALSE(fields.inSingleBracket());
    EXPECT_FALSE(fields.inDoubleBracket());
}

TEST(ScratchpadFieldsTest, AStaleIndexInAShorterListLandsOnTheFirstOrTheLastField)
{
    for (const auto& [move, expected] : {std::pair{FieldMove::next, 0}, std::pair{FieldMove::previous, 1}}) {
        ScratchpadFields fields;
        fields.setBracketsArray(ScratchpadFields::findBracket(u("[a] [b] [c] [d]")));
        // Four steps forward from no selection visit indices 0, 1, 2 and 3.
        for (int i = 0; i < 4; ++i) {
            fields.nextField();
        }
        ASSERT_EQ(fields.currentIndex(), 3);
        // The user deleted the brackets of two fields.
        fields.setBracketsArray(ScratchpadFields::findBracket(u("[a] [b] c d")));
        const std::optional<Bracket> selected = fields.move(move);
        ASSERT_TRUE(selected.has_value());
        EXPECT_EQ(fields.currentIndex(), expected);
        EXPECT_EQ(*selected, fields.bracketsArray().at(expected));
    }
}

TEST(ScratchpadFieldsTest, TheSelectedFieldsKindIsKeptUntilAClick)
{
    ScratchpadFields fields;
    // The double field comes first here, so the first step selects it and the second selects the
    // single field.
    fields.setBracketsArray(ScratchpadFields::findBracket(u("[[a]] [b]")));
    fields.nextField();
    EXPECT_TRUE(fields.inDoubleBracket());
    EXPECT_FALSE(fields.inSingleBracket());
    fields.nextField();
    EXPECT_FALSE(fields.inDoubleBracket());
    EXPECT_TRUE(fields.inSingleBracket());
    // Moving back copies only the double-field flag.
    fields.previousField();
    EXPECT_TRUE(fields.inDoubleBracket());
    EXPECT_TRUE(fields.inSingleBracket());
    // Clearing drops both kind flags but keeps the index, so navigation carries on from field 0.
    fields.clearFieldKind();
    EXPECT_FALSE(fields.inDoubleBracket());
    EXPECT_FALSE(fields.inSingleBracket());
    EXPECT_EQ(fields.currentIndex(), 0);
}

TEST(ScratchpadFieldsTest, KeysCommandWordsAndPhoneCommandsMapToMoves)
{
    EXPECT_EQ(ScratchpadFields::moveForKey(0x30), FieldMove::next);
    EXPECT_EQ(ScratchpadFields::moveForKey(0x20030), FieldMove::previous);
    EXPECT_EQ(ScratchpadFields::moveForKey(0x40030), std::nullopt); // Control-Tab
    EXPECT_EQ(ScratchpadFields::moveForKey(0x31), std::nullopt);

    struct Case
    {
        const char* command;
        std::optional<FieldMove> move;
    };
    // Commands match only in their exact case and spelling: "nextfield" in lower case, an
    // unrelated command and the empty string all give no move.
    for (const Case& c :
         {Case{"NEXTFIELD", FieldMove::next}, Case{"PREVFIELD", FieldMove::previous},
          Case{"next-field-action", FieldMove::next}, Case{"previous-field-action", FieldMove::previous},
          Case{"nextfield", std::nullopt}, Case{"TRANSFERTEXT", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(ScratchpadFields::moveForCommand(u(c.command)), c.move) << c.command;
    }
}

TEST(ScratchpadFieldsTest, InsertionPutsTheTextAtTheCaretWithABlankOutsideDoubleFields)
{
    struct Case
    {
        const char* current;
        const char* insert;
        int caret;
        bool inDouble;
        const char* expected;
    };
    // A blank follows the inserted text unless the caret is inside a double field; for example
    // "ab" with the caret at 1 becomes "aX b". An empty insertion still adds the blank.
    const std::vector<Case> cases = {
        {"", "hello", 0, false, "hello "},
        {"ab", "X", 1, false, "aX b"},
        {"ab", "X", 2, false, "abX "},
        {"[[]]", "Name", 2, true, "[[Name]]"},
        {"[]", "5", 1, false, "[5 ]"},
        // Positions outside the text are taken as its end or start.
        {"ab", "X", 7, true, "abX"},
        {"ab", "X", -3, false, "X ab"},
        {"", "", 0, false, " "},
    };
    // Out-of-range carets are clamped first: 7 becomes 2 in "ab", giving "abX" with no blank since
    // that case is in a double field, and -3 becomes 0.
    for (const Case& c : cases) {
        EXPECT_EQ(ScratchpadFields::buildScratchpadText(u(c.current), u(c.insert), c.caret, c.inDouble), u(c.expected))
            << c.current << " + " << c.insert << " at " << c.caret;
    }
}

TEST(ScratchpadFieldsTest, PositionsNeverSplitASurrogatePairOrLeaveTheText)
{
    const QString text = u("a") + kEmoji + u("b"); // a, high, low, b
    // Index 2 lies between the emoji's two halves, at 1 and 2, so the position moves forward to 3
    // rather than back to 1.
    EXPECT_EQ(ScratchpadFields::clampPosition(text, 2), 3);
    EXPECT_EQ(ScratchpadFields::clampPosition(text, 1), 1);
    EXPECT_EQ(ScratchpadFields::clampPosition(text, 99), 4);
    EXPECT_EQ(ScratchpadFields::clampPosition(text, -1), 0);
    // The insertion at 2 is moved past the whole emoji before the X goes in.
    EXPECT_EQ(ScratchpadFields::buildScratchpadText(text, u("X"), 2, true), u("a") + kEmoji + u("Xb"));
}

TEST(ScratchpadFieldsTest, TheContextIsAtMostTenCharactersBeforeTheCaretAndNeverHalfACharacter)
{
    struct Case
    {
        QString text;
        int caret;
        QString expected;
    };
    // With the caret at 11 in the emoji followed by "123456789", ten units back falls on index 1,
    // the emoji's second half, so the context keeps only the nine digits. In "x", emoji,
    // "12345678" ten units back is index 1, the emoji's first half, so the whole emoji stays.
    const std::vector<Case> cases = {
        {u("0123456789abcdef"), 16, u("6789abcdef")},
        {u("0123456789abcdef"), 11, u("123456789a")},
        {u("0123456789abcdef"), 10, u("0123456789")},
        {u("0123456789abcdef"), 3, u("012")},
        {u("0123456789abcdef"), 0, QString()},
        {u("short"), 40, u("short")},
        // Ten units back falls between the halves of the emoji: the half is dropped.
        {kEmoji + u("123456789"), 11, u("123456789")},
        {u("x") + kEmoji + u("12345678"), 11, kEmoji + u("12345678")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScratchpadFields::contextBeforeCaret(c.text, c.caret), c.expected) << c.text.toStdString();
    }
    // The last four units would begin with the emoji's second half, so only "abc" is returned.
    EXPECT_EQ(ScratchpadFields::lastCharacters(kEmoji + u("abc"), 4), u("abc"));
    EXPECT_EQ(ScratchpadFields::lastCharacters(u("abc"), 10), u("abc"));
}

TEST(ScratchpadFieldsTest, ATransferRemovesEverySquareBracketAndNothingElse)
{
    // Only square brackets go: the spaces inside "[ 5 ]" stay, which leaves two blanks on each
    // side of the 5.
    EXPECT_EQ(ScratchpadFields::textForTransfer(u("[[Name]] is [ 5 ] years")), u("Name is  5  years"));
    EXPECT_EQ(ScratchpadFields::textForTransfer(u("]a[b[[c")), u("abc"));
    EXPECT_EQ(ScratchpadFields::textForTransfer(u("[][[]]")), QString());
    // Round and curly brackets and wide characters pass through unchanged.
    EXPECT_EQ(ScratchpadFields::textForTransfer(kEmoji + u(" (x) {y}")), kEmoji + u(" (x) {y}"));
}

} // namespace
