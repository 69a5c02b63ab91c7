#pragma once

#include <QString>

#include "core/DictationEnums.h"

// Small stateless operations on settings shared by the preferences and other subsystems.
class PreferencesHelper
{
public:
    PreferencesHelper() = delete;

    // The base URL without its scheme (and a leading "www."), and without one trailing "/": the host part of a
    // web-socket URL. Only "http://www.", "https://www.", "http://" and "https://" are known, case-sensitively; a
    // text with none of them comes back unchanged.
    static QString stripURLScheme(const QString& url);
    // Stores the paste mode chosen by its combo-box text: "Microsoft RDP Compatible" is 2, anything else 1.
    static void setTransferMode(const QString& mode);
    // open when allTextToScratchpad is on, nothing otherwise; prints the setting to standard output.
    static ScratchpadWindowActions getAllTextToScratchpadAction();
    // Records the connected dictation microphone: hidDevice, then hidActive.
    static void setHIDDevice(const QString& name, bool active);
};
