#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include "core/LazyLibrary.h"

// What the dictation factory's page reader uses of libxml2, which is opened only when a phone dictation starts.
// libxml2 sets itself up on the first parse and cleans up when the program ends, as when it was linked: nothing here
// initialises it or changes its allocator or error handlers.
struct LibXml2Functions
{
    decltype(&::htmlReadMemory) htmlReadMemory = nullptr;
    decltype(&::xmlFreeDoc) xmlFreeDoc = nullptr;
    decltype(&::xmlGetProp) xmlGetProp = nullptr;
    decltype(&::xmlStrcasecmp) xmlStrcasecmp = nullptr;
    decltype(&::xmlGetLastError) xmlGetLastError = nullptr;
    // What xmlGetProp's strings are freed with: xmlFree is a variable or a macro depending on how the library was
    // built, xmlMemGet answers either way.
    decltype(&::xmlMemGet) xmlMemGet = nullptr;

    static void bind(LibraryLoader::Symbols& symbol, LibXml2Functions& api);
    // The libxml2 the program was built against.
    static LazyLibrary<LibXml2Functions>& library();
};
