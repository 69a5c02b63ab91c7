#pragma once

#include "platform/Workspace.h"

// Remote-desktop clients need the paste chord to go to them only after they have seen a focus change, so that they
// pick up the clipboard for the remote session first.
namespace RemoteDesktop {

// True when app is a remote-desktop client: by its name or window class (the macOS clients' names and the common
// Linux ones), or by the title those clients give their session windows.
bool isClient(const Workspace::Application& app);

} // namespace RemoteDesktop
