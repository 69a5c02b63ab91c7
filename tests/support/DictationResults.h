#pragma once

#include <QString>
#include <optional>

#include "core/Dictation.h"

// A text result of the running dictation as the service sends it: its words, and `done` on its final text.
inline Dictation textResult(const QString& text, std::optional<bool> done)
{
    DataObject data;
    data.kind = QStringLiteral("HYPOTHESISTEXT");
    data.textDone = done;
    data.text = text;
    data.substitutedText = text;
    Dictation dictation;
    dictation.method = QStringLiteral("TEXT");
    dictation.data = data;
    return dictation;
}
