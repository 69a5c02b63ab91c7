/*
 * Successful writes are logged with the fake-clock time; clear is counted but is not logged as a
 * write.
 */
#include "FakePasteboard.h"

#include "platform/Platform.h"

void FakePasteboard::clear()
{
    ++clears;
    content.clear();
}

bool FakePasteboard::setText(const QString& text)
{
    if (failWrites) {
        return false;
    }
    content = text;
    writes.append({text, Platform::current().scheduler().now()});
    return true;
}
