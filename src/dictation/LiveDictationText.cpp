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

void LiveDictationText::userEdit(const Edit& edit)
{
    if (!m_active) {
        return;
    }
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
