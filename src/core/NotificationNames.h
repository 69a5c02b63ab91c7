#pragma once

#include <QString>

// App-wide notification names, posted on NotificationCenter::shared() with no sender.
namespace NotificationNames {
// The phone connection type changed while a phone mode is on.
inline const QString wmConnectionTypeChange = QStringLiteral("wmConnectionTypeChange");
// user info: micMode (DictationModes raw value), featureUpdate (bool)
inline const QString micModeChanged = QStringLiteral("micModeChanged");
inline const QString clientNameChanged = QStringLiteral("clientNameChanged");
inline const QString bufferSizeChanged = QStringLiteral("bufferSizeChanged");
inline const QString RDPModeChanged = QStringLiteral("RDPModeChanged");
// user info: shortcutName (text)
inline const QString externalSCCall = QStringLiteral("externalSCCall");
inline const QString externalPasteToRDP = QStringLiteral("externalPasteToRDP");
// Posted on system sleep and screen lock, and on wake and unlock.
inline const QString macGoingToSleep = QStringLiteral("macGoingToSleep");
inline const QString macWakingFromSleep = QStringLiteral("macWakingFromSleep");
} // namespace NotificationNames

// Keys of the notifications' user info.
namespace NotificationUserInfoKeys {
inline const QString micMode = QStringLiteral("micMode");
inline const QString featureUpdate = QStringLiteral("featureUpdate");
inline const QString shortcutName = QStringLiteral("shortcutName");
} // namespace NotificationUserInfoKeys
