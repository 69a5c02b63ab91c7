#pragma once

#include <QtGlobal>

// The window that has the X keyboard focus (0 when none or not on X11).
quint64 x11InputFocus();
