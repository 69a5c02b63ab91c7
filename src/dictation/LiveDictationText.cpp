#include "dictation/LiveDictationText.h"

#include <algorithm>

void LiveDictationText::begin(int at)
{
    m_active = true;
    m_hasResult = false;
    m_start = std::max(0, at);
    m_typedByUser.clear();
}

void LiveDictationText::stop()
{
    m_active = false;
    m_hasResult = false;
    m_typedByUser.clear();
}

void LiveDictationText::userChange(const QString& before, const QString& after, const Edit& reported)
{
    if (!m_active) {
        return;
    }
    const Edit edit = editBetween(before, after, reported);
    if (takesFromStretch(edit)) {
        // The text view reports a change as one span, which can hold more than the user changed: a paste that puts
        // the same words back over them, or a drop, which removes its text at one place and puts it in at another.
        // The stretch is taken to be gone only when nothing explains the change without it.
        const Edit least = smallestEdit(before, after);
        if (!takesFromStretch(least)) {
            userEdit(least);
            return;
        }
        if (const std::optional<Move> move = moveAcross(before, after, least)) {
            // The two edits it is: the text leaves its place, then goes in at the other.
            userEdit({move->from, move->length, 0});
            userEdit({move->to, 0, move->length});
            return;
        }
    }
    userEdit(edit);
}

bool LiveDictationText::takesFromStretch(const Edit& edit) const
{
    const int s = m_start;
    const int e = end();
    const int p = edit.position;
    const int r = edit.removed;
    if (s == e) {
        return p < s && s < p + r;
    }
    return std::min(p + r, e) > std::max(p, s);
}

std::optional<LiveDictationText::Move> LiveDictationText::moveAcross(const QString& before, const QString& after,
                                                                     const Edit& least) const
{
    const int p = least.position;
    const int n = least.removed;
    if (n < 2 || least.added != n) {
        return std::nullopt;
    }
    // Text turned about keeps its characters; most other changes are told apart here, before any search.
    QString was = before.mid(p, n);
    QString now = after.mid(p, n);
    std::sort(was.begin(), was.end());
    std::sort(now.begin(), now.end());
    if (was != now) {
        return std::nullopt;
    }
    // The smallest edit leaves out what the two pieces of a move share at their starts or ends (text moved past
    // "pain " that ends in a blank as well): the span is widened back over the shared text, a little at a time.
    constexpr int widest = 32;
    const int mostLeft = std::min(p, widest);
    const int mostRight = std::min(static_cast<int>(before.size()) - (p + n), widest);
    for (int widened = 0; widened <= mostLeft + mostRight; ++widened) {
        for (int left = std::max(0, widened - mostRight); left <= std::min(widened, mostLeft); ++left) {
            if (const std::optional<Move> move = turnedAbout(before, after, p - left, n + widened)) {
                return move;
            }
        }
    }
    return std::nullopt;
}

std::optional<LiveDictationText::Move> LiveDictationText::turnedAbout(const QString& before, const QString& after,
                                                                      int from, int length) const
{
    const int s = m_start;
    const int e = end();
    // How much of the stretch the characters from `first` to `last` of the text before hold; for a stretch without
    // characters, whether its place lies among them.
    const auto stretchIn = [s, e](int first, int last) {
        if (s == e) {
            return first < s && s < last ? 1 : 0;
        }
        return std::max(0, std::min(last, e) - std::max(first, s));
    };
    const QString was = before.mid(from, length);
    const QString twice = was + was;
    const QStringView now = QStringView(after).mid(from, length);
    std::optional<Move> best;
    int bestTaken = 0;
    const auto consider = [&](const Move& move, int taken) {
        if (!best || taken < bestTaken || (taken == bestTaken && move.length < best->length)) {
            best = move;
            bestTaken = taken;
        }
    };
    // The new text is the old one turned about at `head`: its first `head` characters went after the rest, or, what
    // reads the same, the rest went in front of them. A drop moved one of the two; the one that takes the fewest of
    // the stretch's characters along is taken, so that a stretch the drop only passed stays whole.
    for (qsizetype k = twice.indexOf(now, 1); k > 0 && k < length; k = twice.indexOf(now, k + 1)) {
        const int head = static_cast<int>(k);
        consider({from, head, from + length - head}, stretchIn(from, from + head));
        consider({from + head, length - head, from}, stretchIn(from + head, from + length));
    }
    return best;
}

void LiveDictationText::userEdit(const Edit& edit)
{
    const int p = edit.position;
    const int r = std::max(0, edit.removed);
    const int a = std::max(0, edit.added);
    const int e = end();
    if (p + r <= m_start) {
        // Wholly before the stretch; typing at its very start is typing before it.
        m_start += a - r;
        return;
    }
    if (p >= e) {
        // Wholly after it; typing at its very end is typing after it.
        return;
    }
    const int from = std::max(p, m_start) - m_start;
    const int to = std::min(p + r, e) - m_start;
    m_typedByUser.erase(m_typedByUser.begin() + from, m_typedByUser.begin() + to);
    if (p <= m_start) {
        // The edit reached in from before the stretch (or replaced its first characters): what it put in stands
        // before what is left of the stretch.
        m_start = p + a;
        return;
    }
    if (p + r > e) {
        // It reached out past the end: what it put in stands after the stretch.
        return;
    }
    m_typedByUser.insert(m_typedByUser.begin() + from, static_cast<std::size_t>(a), true);
}

LiveDictationText::Replacement LiveDictationText::plan(const QString& content, const QString& dictated) const
{
    const int size = static_cast<int>(content.size());
    Replacement replacement;
    replacement.from = std::clamp(m_start, 0, size);
    replacement.length = std::clamp(end(), replacement.from, size) - replacement.from;
    QString users;
    for (int i = 0; i < replacement.length; ++i) {
        if (m_typedByUser[static_cast<std::size_t>(i)]) {
            users.append(content.at(replacement.from + i));
        }
    }
    replacement.text = dictated + users;
    replacement.dictatedLength = static_cast<int>(dictated.size());
    return replacement;
}

int LiveDictationText::map(const Replacement& replacement, int position) const
{
    const int from = replacement.from;
    const int to = from + replacement.length;
    if (position <= from) {
        return position;
    }
    if (position >= to) {
        return position + static_cast<int>(replacement.text.size()) - replacement.length;
    }
    const int k = position - from;
    int usersBefore = 0;
    for (int i = 0; i < k; ++i) {
        usersBefore += m_typedByUser[static_cast<std::size_t>(i)] ? 1 : 0;
    }
    if (m_typedByUser[static_cast<std::size_t>(k - 1)]) {
        return from + replacement.dictatedLength + usersBefore;
    }
    return from + std::min(k - usersBefore, replacement.dictatedLength);
}

void LiveDictationText::applied(const Replacement& replacement)
{
    m_active = true;
    m_hasResult = true;
    m_start = replacement.from;
    m_typedByUser.assign(static_cast<std::size_t>(replacement.dictatedLength), false);
}

LiveDictationText::Edit LiveDictationText::editBetween(const QString& before, const QString& after,
                                                       const Edit& reported)
{
    const int oldSize = static_cast<int>(before.size());
    const int newSize = static_cast<int>(after.size());
    const int p = reported.position;
    const int r = reported.removed;
    const int a = reported.added;
    if (p >= 0 && r >= 0 && a >= 0 && p + r <= oldSize && p + a <= newSize && newSize - oldSize == a - r &&
        QStringView(before).left(p) == QStringView(after).left(p) &&
        QStringView(before).mid(p + r) == QStringView(after).mid(p + a)) {
        return reported;
    }
    return smallestEdit(before, after);
}

LiveDictationText::Edit LiveDictationText::smallestEdit(const QString& before, const QString& after)
{
    const int oldSize = static_cast<int>(before.size());
    const int newSize = static_cast<int>(after.size());
    int prefix = 0;
    const int shorter = std::min(oldSize, newSize);
    while (prefix < shorter && before.at(prefix) == after.at(prefix)) {
        ++prefix;
    }
    int suffix = 0;
    while (suffix < shorter - prefix && before.at(oldSize - 1 - suffix) == after.at(newSize - 1 - suffix)) {
        ++suffix;
    }
    return {prefix, oldSize - prefix - suffix, newSize - prefix - suffix};
}
