#pragma once

#include <QString>

// Finds a file that ships with the program (a helper program, a module) beside the running binary, as in a build
// folder, or in ../lib/quillmarsh as installed. Only the binary's own location counts, never the environment or the
// working folder, so nothing outside can make the program run other code.
namespace ProgramFiles {
// The first of the places above that holds name; empty when none does.
QString find(const QString& name);
// The place name would be expected, for messages.
QString expectedPath(const QString& name);
} // namespace ProgramFiles
