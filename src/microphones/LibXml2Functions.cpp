/*
 * Binds each libxml2 function the page reader calls to its exported name, and keeps one lazily
 * opened copy of the library for the whole run.
 */
#include "microphones/LibXml2Functions.h"

void LibXml2Functions::bind(LibraryLoader::Symbols& symbol, LibXml2Functions& api)
{
    symbol(api.htmlReadMemory, "htmlReadMemory");
    symbol(api.xmlFreeDoc, "xmlFreeDoc");
    symbol(api.xmlGetProp, "xmlGetProp");
    symbol(api.xmlStrcasecmp, "xmlStrcasecmp");
    symbol(api.xmlGetLastError, "xmlGetLastError");
    symbol(api.xmlMemGet, "xmlMemGet");
}

LazyLibrary<LibXml2Functions>& LibXml2Functions::library()
{
    static LazyLibrary<LibXml2Functions> library(QUILLMARSH_LIBXML2_SONAME);
    return library;
}
