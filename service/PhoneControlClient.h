#pragma once

// `zedu-standin phone ...`: plays a phone against a running stand-in through its control routes (PhoneControl),
// reaching it with the address, CA and token of the control file the stand-in wrote (--control-out).
namespace PhoneControlClient {
// True when the arguments ask for this command rather than for a stand-in.
bool isCommand(int argc, char** argv);
// Runs the command; the exit status: 0 done, 1 the stand-in refused or could not be reached, 2 wrong arguments.
int run(int argc, char** argv);
} // namespace PhoneControlClient
