#pragma once

#include <memory>

#include "dictation/MainWindowHooks.h"

class MicViewController;
class PhoneMicrophone;
class PhoneService;
class WirelessClient;

// Fills the main window's phone hooks with the phone road over the service's phone client: the road is made for
// the open main window on first use and goes with it.
namespace PhoneMicrophoneHooks {
void install(MainWindowHooks& hooks);
// The phone road of `window`; none until the window first needed one.
PhoneMicrophone* roadOf(const MicViewController& window);
// The phone road's service side over a phone client.
std::unique_ptr<PhoneService> makePhoneService(WirelessClient& client);
} // namespace PhoneMicrophoneHooks
