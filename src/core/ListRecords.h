#pragma once

#include <QString>

// The user's three service-side lists as the app-wide state keeps them. Their wire formats and behaviour belong
// to the lists code; the app-wide state only needs the types to hold the last fetched copies.

struct Shortcuts
{
};

struct Vocabulary
{
};

struct Substitutions
{
};
