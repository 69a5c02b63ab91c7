#pragma once

#include <QString>
#include <array>
#include <optional>

// The phone-microphone apps, by the display name they report. Kept in core because the app-wide state holds the
// connected one.
enum class SupportedMobileMicrophones {
    none,
    quillmarshMobileMicrophoneiOS,
    MarrowlakeMobileMicrophoneiOS,
    zEduWirelessMicrophoneiOS,
    zEduWirelesMicrophoneAndroid,
    quillmarshMobileMicrophoneAndroid,
    MarrowlakeMobileMicrophoneAndroid,
};

namespace SupportedMobileMicrophonesCases {
inline constexpr std::array<SupportedMobileMicrophones, 7> allCases{
    SupportedMobileMicrophones::none,
    SupportedMobileMicrophones::quillmarshMobileMicrophoneiOS,
    SupportedMobileMicrophones::MarrowlakeMobileMicrophoneiOS,
    SupportedMobileMicrophones::zEduWirelessMicrophoneiOS,
    SupportedMobileMicrophones::zEduWirelesMicrophoneAndroid,
    SupportedMobileMicrophones::quillmarshMobileMicrophoneAndroid,
    SupportedMobileMicrophones::MarrowlakeMobileMicrophoneAndroid,
};
} // namespace SupportedMobileMicrophonesCases

// The display name, e.g. "Quillmarsh Mobile Microphone".
QString rawValue(SupportedMobileMicrophones microphone);
// The case's own name, e.g. "quillmarshMobileMicrophoneiOS" (diagnostic output).
QString caseName(SupportedMobileMicrophones microphone);
// Exact, case-sensitive match of the display name; anything else is no app.
std::optional<SupportedMobileMicrophones> supportedMobileMicrophonesFromRaw(const QString& raw);
