/*
 * Converts the dictation enumerations to and from their stored raw values. The two window-action
 * enums use text names and share one template, since they list the same enumerators. The modes and
 * recording behaviours use integer lookups.
 */
#include "core/DictationEnums.h"

namespace {

template <typename Action> QString actionRaw(Action action)
{
    switch (action) {
    case Action::open:
        return QStringLiteral("open");
    case Action::close:
        return QStringLiteral("close");
    case Action::nothing:
        // nothing breaks out to the return after the switch, which also covers any value outside
        // the three named ones.
        break;
    }
    return QStringLiteral("nothing");
}

template <typename Action> std::optional<Action> actionFromRaw(const QString& raw)
{
    if (raw == QLatin1String("open")) {
        return Action::open;
    }
    if (raw == QLatin1String("close")) {
        return Action::close;
    }
    if (raw == QLatin1String("nothing")) {
        return Action::nothing;
    }
    return std::nullopt;
}

} // namespace

QString rawValue(ScratchpadWindowActions action)
{
    return actionRaw(action);
}

QString rawValue(PreviewWindowActions action)
{
    return actionRaw(action);
}

std::optional<DictationModes> dictationModesFromRaw(long long raw)
{
    // Scanning the list of all values, rather than casting, means a raw value such as 0 or 4
    // yields no mode.
    for (const DictationModes mode : DictationEnums::allDictationModes) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

std::optional<RecordingBehaviour> recordingBehaviourFromRaw(long long raw)
{
    for (const RecordingBehaviour behaviour : DictationEnums::allRecordingBehaviours) {
        if (rawValue(behaviour) == raw) {
            return behaviour;
        }
    }
    return std::nullopt;
}

std::optional<ScratchpadWindowActions> scratchpadWindowActionsFromRaw(const QString& raw)
{
    return actionFromRaw<ScratchpadWindowActions>(raw);
}

std::optional<PreviewWindowActions> previewWindowActionsFromRaw(const QString& raw)
{
    return actionFromRaw<PreviewWindowActions>(raw);
}
