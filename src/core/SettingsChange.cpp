/*
 * Works out the value a pending settings change writes over what the file holds now, and folds two
 * pending changes to one key into one. A replace, or two changes of different kinds, leaves only
 * the newest value to write whole.
 */
#include "core/SettingsChange.h"

QVariant SettingsChange::applyTo(const QVariant& fileValue, const QVariant& mine) const
{
    switch (kind) {
    case Kind::replace:
        return mine;
    case Kind::prepend: {
        // Example: entries [c] over a file list [a, b] with limit 2 give [c, a], and the resize
        // drops the tail. A limit of 0 keeps every entry.
        QVariantList list = entries;
        list.append(fileValue.typeId() == QMetaType::QVariantList ? fileValue.toList() : emptyList);
        if (limit > 0 && list.size() > limit) {
            list.resize(limit);
        }
        return list;
    }
    case Kind::append: {
        // A file value that is not text counts as none, so the result is the text alone, with no
        // leading separator.
        const QString earlier = fileValue.typeId() == QMetaType::QString ? fileValue.toString() : QString();
        return earlier.isEmpty() ? text : earlier + separator + text;
    }
    }
    return mine;
}

SettingsChange SettingsChange::then(const SettingsChange& newer) const
{
    if (newer.kind == Kind::replace || kind == Kind::replace || newer.kind != kind) {
        // This copy's value already holds both; it goes in whole.
        return SettingsChange{};
    }
    SettingsChange both = *this;
    if (kind == Kind::prepend) {
        // The newer entries go first, matching the order prepend builds: the newest entries lead
        // the list.
        both.entries = newer.entries + entries;
        both.limit = newer.limit;
    } else {
        both.text = text.isEmpty() ? newer.text : text + newer.separator + newer.text;
    }
    return both;
}
