#pragma once

#include <QString>

// Where Quillmarsh keeps its files. What macOS keeps in the per-user "Library" folder is in the XDG data home here.
namespace Paths {
// ~/.local/share (or $XDG_DATA_HOME); empty when it cannot be found.
QString libraryFolder();
// libraryFolder() + "/Logs/Quillmarsh": the log folder, which is also the audio-debug folder.
QString logFolder();
// $XDG_CONFIG_HOME/Quillmarsh/settings.json
QString settingsFile();
// A folder private to this process (0700) for temporary work, created on first use and removed at exit.
QString privateTempFolder();
// Creates the folder and its missing parents; the folder itself ends up 0700. False when it cannot be made.
bool ensurePrivateFolder(const QString& path);
// Sets 0600 on a file that holds user data.
bool makePrivateFile(const QString& path);
} // namespace Paths
