#pragma once

class QTemporaryDir;

// Points HOME, the XDG config/data/cache folders and TMPDIR into `home`, so that nothing run under it touches the
// real home. False when `home` could not be made.
bool usePrivateHome(const QTemporaryDir& home);
