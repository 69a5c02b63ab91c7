/*
 * Holds one process-wide set of hooks, built on first use.
 */
#include "dictation/MainWindowHooks.h"

MainWindowHooks& MainWindowHooks::shared()
{
    static MainWindowHooks hooks;
    return hooks;
}
