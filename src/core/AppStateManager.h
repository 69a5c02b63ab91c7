#pragma once

#include <QString>
#include <QStringList>
#include <compare>

#include "core/SupportedMobileMicrophones.h"

// App-wide state of the connected phone-microphone app and of Direct Text in the current dictation. Plain static
// fields, read and written on the main thread.
class AppStateManager
{
public:
    AppStateManager() = delete;

    // The app that sent the last dictation event.
    static inline SupportedMobileMicrophones currentMobileMic = SupportedMobileMicrophones::none;
    // The version that app reported.
    static inline QString mobileMicVersion;

    // The first app version that delivers Direct Text.
    static QString minimumDirectTextVersion();

    // True for one of the four brand apps at minimumDirectTextVersion() or later. Writes its reasoning to standard
    // output.
    static bool isDirectTextSupported();
    // "<name words> <version>" -> [name, version]: the version is the last blank-separated piece, the name the
    // pieces before it joined with single blanks. Always two entries.
    static QStringList splitNameAndVersion(const QString& app);
};

// Orders dotted versions part by part, runs of digits by their numeric value; the shorter one is padded with "0"
// parts, so "1.21" and "1.21.0" are equivalent and "1.3" comes before "1.21.0".
std::strong_ordering compareVersions(const QString& a, const QString& b);
