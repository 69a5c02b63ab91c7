#pragma once

// Process-wide dictation flags that several windows read. Main thread only.
namespace DictationState {

// True from the moment the main window asks for the scratch pad until the scratch pad reports that it closed.
inline bool scratchPadOpen = false;

} // namespace DictationState
