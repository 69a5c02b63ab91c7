#pragma once

// The dictation message records live in core, where the phone microphone's observer socket reads them too.
#include "core/Dictation.h"
