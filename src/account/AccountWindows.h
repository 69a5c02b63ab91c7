#pragma once

// How the rest of the application opens the windows of the sign-in and account side.
namespace AccountWindows {

// Fills the window factory's sign-in and change-password slots; main() calls it once at start.
void registerAccountWindows();

} // namespace AccountWindows
