#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// A change of one settings key that this copy of the program has made and not written yet, and how the write puts
// it on top of what the file holds for that key at that moment (another copy may have written it since).
struct SettingsChange
{
    enum class Kind {
        // This copy's value replaces the file's; no value removes the key.
        replace,
        // `entries` go in front of the file's list, which then keeps at most `limit` entries.
        prepend,
        // `text` goes after the file's text, with `separator` between the two.
        append,
    };
    Kind kind = Kind::replace;
    QVariantList entries;
    int limit = 0;
    // The list the entries go in front of when the file holds none (the key's registered default).
    QVariantList emptyList;
    QString text;
    QString separator;

    // The value to write, given the file's value (invalid: it holds none) and, for a replacement, this copy's.
    QVariant applyTo(const QVariant& fileValue, const QVariant& mine) const;
    // This change followed by `newer`, as one change.
    SettingsChange then(const SettingsChange& newer) const;
};
