/*
 * Maps each microphone case to its display name and its case name, and maps a display name back to
 * its case.
 */
#include "core/SupportedMobileMicrophones.h"

QString rawValue(SupportedMobileMicrophones microphone)
{
    // Every enumerator has its own branch.
    switch (microphone) {
    case SupportedMobileMicrophones::none:
        return QStringLiteral("None");
    case SupportedMobileMicrophones::quillmarshMobileMicrophoneiOS:
        return QStringLiteral("Quillmarsh Mobile Microphone");
    case SupportedMobileMicrophones::MarrowlakeMobileMicrophoneiOS:
        return QStringLiteral("Marrowlake Voice Mobile Microphone");
    case SupportedMobileMicrophones::zEduWirelessMicrophoneiOS:
        return QStringLiteral("dED aZur");
    case SupportedMobileMicrophones::zEduWirelesMicrophoneAndroid:
        return QStringLiteral("Rovedod aDar");
    case SupportedMobileMicrophones::quillmarshMobileMicrophoneAndroid:
        return QStringLiteral("Quillmarsh Mobile Microphone Android");
    case SupportedMobileMicrophones::MarrowlakeMobileMicrophoneAndroid:
        return QStringLiteral("Marrowlake Voice Mobile Microphone Android");
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer;
    // it falls back to none's display name.
    return QStringLiteral("None");
}

QString caseName(SupportedMobileMicrophones microphone)
{
    switch (microphone) {
    case SupportedMobileMicrophones::none:
        return QStringLiteral("none");
    case SupportedMobileMicrophones::quillmarshMobileMicrophoneiOS:
        return QStringLiteral("quillmarshMobileMicrophoneiOS");
    case SupportedMobileMicrophones::MarrowlakeMobileMicrophoneiOS:
        return QStringLiteral("MarrowlakeMobileMicrophoneiOS");
    case SupportedMobileMicrophones::zEduWirelessMicrophoneiOS:
        return QStringLiteral("zEduWirelessMicrophoneiOS");
    case SupportedMobileMicrophones::zEduWirelesMicrophoneAndroid:
        return QStringLiteral("zEduWirelesMicrophoneAndroid");
    case SupportedMobileMicrophones::quillmarshMobileMicrophoneAndroid:
        return QStringLiteral("quillmarshMobileMicrophoneAndroid");
    case SupportedMobileMicrophones::MarrowlakeMobileMicrophoneAndroid:
        return QStringLiteral("MarrowlakeMobileMicrophoneAndroid");
    }
    // The same fallback as rawValue, giving none's case name.
    return QStringLiteral("none");
}

std::optional<SupportedMobileMicrophones> supportedMobileMicrophonesFromRaw(const QString& raw)
{
    // Tries the cases in allCases order and returns the first whose display name matches exactly.
    // "None" comes back as none, while text that matches no case gives nullopt. If two cases ever
    // shared a name, the earlier one would win.
    for (const SupportedMobileMicrophones microphone : SupportedMobileMicrophonesCases::allCases) {
        if (rawValue(microphone) == raw) {
            return microphone;
        }
    }
    return std::nullopt;
}
