#include "core/LazyLibrary.h"

#include <dlfcn.h>

void* LibraryLoader::Symbols::find(const char* name)
{
    if (!m_missing.isEmpty()) {
        return nullptr;
    }
    // A function's address is never null, so null is a failure whatever dlerror() has kept from earlier calls.
    dlerror();
    void* address = dlsym(m_handle, name);
    if (!address) {
        const char* why = dlerror();
        m_missing =
            QStringLiteral("it has no function %1 (%2)")
                .arg(QString::fromLatin1(name), why ? QString::fromLocal8Bit(why) : QStringLiteral("not found"));
    }
    return address;
}

void* LibraryLoader::openLibrary()
{
    // Local: its symbols stay out of the program's global lookup, as they were never part of it.
    void* handle = dlopen(m_soname.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        m_failure = QStringLiteral("The library %1 cannot be loaded: %2")
                        .arg(QString::fromLocal8Bit(m_soname), why ? QString::fromLocal8Bit(why) : QString());
    }
    return handle;
}

void LibraryLoader::finish(void* handle, const Symbols& symbols)
{
    if (!symbols.m_missing.isEmpty()) {
        m_failure = QStringLiteral("The library %1 cannot be used: %2")
                        .arg(QString::fromLocal8Bit(m_soname), symbols.m_missing);
        // Nothing of it is used: it may go again.
        dlclose(handle);
        return;
    }
    m_loaded = true;
}
