/*
 * Widget-free logic behind the scratch pad's fill-in fields. findBracket turns a text into Bracket
 * records by pairing its square brackets. An instance keeps that list with a selected index, which
 * nextField, previousField and selectFirstFieldIn move, and remembers whether the selected field
 * is double. The moves only index the stored list, so it matches the text only as of the last
 * setBracketsArray call. The static helpers keep positions inside the text and off the middle of a
 * surrogate pair, build the text a result makes, cut the context before the caret and strip
 * brackets for a transfer.
 */
#include "dictation/ScratchpadFields.h"

#include <algorithm>

#include "core/Log.h"

namespace {
const QChar kOpen = QLatin1Char('[');
const QChar kClose = QLatin1Char(']');
} // namespace

QList<Bracket> ScratchpadFields::findBracket(const QString& inputString)
{
    LOG_INFO(QStringLiteral("Remapping bracket locations"));
    // Every bracket position in text order; the matching below works on this list alone, so the
    // text between brackets never matters.
    QList<int> positions;
    for (int i = 0; i < inputString.size(); ++i) {
        if (inputString.at(i) == kOpen || inputString.at(i) == kClose) {
            positions.append(i);
        }
    }

    QList<Bracket> result;
    int i = 0;
    // Neighbouring positions i and i+1 are compared. Each match removes its brackets and restarts
    // from the front, so brackets once separated by an inner field can become neighbours. Each
    // pass either shrinks the list or advances i, so the loop ends. Example "[[a] [b]]": positions
    // 0,1,3,5 fail as a double, (1,3) matches as a single, and then 0,5,7,8 make the double (0,7).
    while (positions.size() >= 2 && i + 1 < positions.size()) {
        const int a = positions.at(i);
        const int b = positions.at(i + 1);
        const bool aOpens = inputString.at(a) == kOpen;
        const bool bOpens = inputString.at(b) == kOpen;
        if (aOpens && !bOpens) {
            result.append(Bracket::single(a, b));
            positions.remove(i, 2);
            i = 0;
        } else if (aOpens && bOpens) {
            if (positions.size() < i + 3) {
                LOG_WARNING(QStringLiteral("Didn't find matching close double brackets"));
                ++i;
                continue;
            }
            const int c = positions.at(i + 2);
            if (inputString.at(c) != kClose) {
                LOG_ERROR(QStringLiteral("No bracket match found. This shouldn't happen"));
                ++i;
                continue;
            }
            if (positions.size() < i + 4) {
                LOG_WARNING(QStringLiteral("Didn't find matching close double brackets"));
                ++i;
                continue;
            }
            const int d = positions.at(i + 3);
            if (inputString.at(d) == kClose) {
                result.append(Bracket::twofold(a, c));
                positions.remove(i, 4);
                i = 0;
            } else {
                LOG_ERROR(QStringLiteral("No bracket match found. This shouldn't happen"));
                ++i;
            }
        } else if (!bOpens) {
            LOG_WARNING(QStringLiteral("We should never find the double closing bracket pair ]]"));
            ++i;
        } else {
            LOG_WARNING(QStringLiteral("We should never find the close/open pair either"));
            ++i;
        }
    }
    return result;
}

void ScratchpadFields::clearFieldKind()
{
    m_inDoubleBracket = false;
    m_inSingleBracket = false;
}

std::optional<Bracket> ScratchpadFields::nextField()
{
    if (m_bracketsArray.isEmpty()) {
        LOG_WARNING(QStringLiteral("Brackets array is empty. Let's get outta here"));
        return std::nullopt;
    }
    // Wraps forward: with three fields the index goes -1→0, 0→1, 1→2 and 2→0.
    const int last = static_cast<int>(m_bracketsArray.size()) - 1;
    // An index beyond the end of a list that has become shorter starts again at the first field.
    m_currentIndex = (m_currentIndex < 0 || m_currentIndex >= last) ? 0 : m_currentIndex + 1;
    const Bracket field = m_bracketsArray.at(m_currentIndex);
    m_inDoubleBracket = field.isDouble;
    m_inSingleBracket = field.isSingle;
    return field;
}

std::optional<Bracket> ScratchpadFields::previousField()
{
    if (m_bracketsArray.isEmpty()) {
        LOG_WARNING(QStringLiteral("Brackets array is empty. Let's get outta here"));
        return std::nullopt;
    }
    // Wraps backward: with three fields -1 or 0 goes to 2, and 2 goes to 1.
    const int last = static_cast<int>(m_bracketsArray.size()) - 1;
    // An index beyond the end of a list that has become shorter lands on the last field.
    m_currentIndex = m_currentIndex > 0 ? std::min(m_currentIndex - 1, last) : last;
    const Bracket field = m_bracketsArray.at(m_currentIndex);
    m_inDoubleBracket = field.isDouble;
    return field;
}

std::optional<Bracket> ScratchpadFields::move(FieldMove direction)
{
    return direction == FieldMove::next ? nextField() : previousField();
}

std::optional<Bracket> ScratchpadFields::selectFirstFieldIn(int from, int to)
{
    // The smallest startIndex in [from, to) wins, because the list is in match order rather than
    // text order. On equal starts the earlier entry stays.
    int first = -1;
    for (int i = 0; i < static_cast<int>(m_bracketsArray.size()); ++i) {
        const int start = m_bracketsArray.at(i).startIndex;
        if (start >= from && start < to && (first < 0 || start < m_bracketsArray.at(first).startIndex)) {
            first = i;
        }
    }
    if (first < 0) {
        return std::nullopt;
    }
    m_currentIndex = first;
    const Bracket field = m_bracketsArray.at(first);
    m_inDoubleBracket = field.isDouble;
    m_inSingleBracket = field.isSingle;
    return field;
}

int ScratchpadFields::outsideFields(const QString& text, int position)
{
    // Clamped first, so a position past the end or inside a surrogate pair is treated as the
    // nearest valid one.
    int at = clampPosition(text, position);
    const QList<Bracket> fields = findBracket(text);
    // Fields may nest ("[[a] [b]]"): leaving the inner one can land inside the outer one.
    for (bool moved = true; moved;) {
        // Repeats until a full pass moves nothing. In "[[a] [b]]" position 2 leaves (1,3) for 4,
        // and then leaves (0,7) for 9.
        moved = false;
        for (const Bracket& field : fields) {
            // A double field closes with the next "]" after its first closing bracket, which the parser matched.
            const int lastClose =
                field.isDouble ? static_cast<int>(text.indexOf(kClose, field.endIndex + 1)) : field.endIndex;
            // end is one past the field's last bracket. For "[[ab]]", parsed as (0,4), the next
            // "]" is at 5, so end is 6 and position 3 becomes 6. With no later "]", indexOf gives
            // -1 and the first closing bracket ends the field.
            const int end = std::max(field.endIndex, lastClose) + 1;
            // Strictly after the opening bracket: a position right before a field is already
            // outside it and stays.
            if (at > field.startIndex && at < end) {
                at = end;
                moved = true;
            }
        }
    }
    return at;
}

std::optional<FieldMove> ScratchpadFields::moveForKey(quint64 keyValue)
{
    // Exact matches of the two constants only; any other value gives none.
    if (keyValue == tabKey) {
        return FieldMove::next;
    }
    if (keyValue == shiftTabKey) {
        return FieldMove::previous;
    }
    return std::nullopt;
}

std::optional<FieldMove> ScratchpadFields::moveForCommand(const QString& command)
{
    // Case-sensitive exact comparisons, so "nextfield" is not recognised.
    if (command == QLatin1String("NEXTFIELD") || command == QLatin1String("next-field-action")) {
        return FieldMove::next;
    }
    if (command == QLatin1String("PREVFIELD") || command == QLatin1String("previous-field-action")) {
        return FieldMove::previous;
    }
    return std::nullopt;
}

int ScratchpadFields::clampPosition(const QString& text, int position)
{
    const int size = static_cast<int>(text.size());
    // A negative position becomes 0 and one past the end becomes the length. Then in "a" followed
    // by an emoji (three QChars), position 2 sits between the pair's halves and becomes 3.
    position = std::clamp(position, 0, size);
    if (position > 0 && position < size && text.at(position - 1).isHighSurrogate() &&
        text.at(position).isLowSurrogate()) {
        ++position;
    }
    return position;
}

QString ScratchpadFields::buildScratchpadText(const QString& currentValue, const QString& textToInsert,
                                              int caretPosition, bool inDoubleBracket)
{
    const int at = clampPosition(currentValue, caretPosition);
    QString inserted = textToInsert;
    // A double field takes the text without a trailing blank; elsewhere one blank follows it.
    // Example: "Hi there" with "Bob" at 3 gives "Hi " + "Bob " + "there", that is "Hi Bob there".
    if (!inDoubleBracket) {
        inserted.append(QLatin1Char(' '));
    }
    return currentValue.left(at) + inserted + currentValue.mid(at);
}

QString ScratchpadFields::contextBeforeCaret(const QString& text, int caret)
{
    const int end = clampPosition(text, caret);
    return lastCharacters(text.left(end), contextWindow);
}

QString ScratchpadFields::lastCharacters(const QString& text, int n)
{
    const int size = static_cast<int>(text.size());
    // A negative or zero n gives an empty result. With 12 characters and n of 10, start is 2.
    int start = std::max(0, size - std::max(0, n));
    // Half a character is no character: drop the low half of a pair cut at the start.
    if (start > 0 && start < size && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate()) {
        ++start;
    }
    return text.mid(start);
}

QString ScratchpadFields::textForTransfer(const QString& content)
{
    QString text = content;
    // Only the bracket characters go and field contents stay, so "Dear [name]" hands on "Dear
    // name".
    text.remove(kOpen);
    text.remove(kClose);
    return text;
}
