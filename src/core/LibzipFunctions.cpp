/*
 * Lists the libzip functions to resolve and holds the single lazy loader for the library named by
 * QUILLMARSH_LIBZIP_SONAME.
 */
#include "core/LibzipFunctions.h"

void LibzipFunctions::bind(LibraryLoader::Symbols& symbol, LibzipFunctions& api)
{
    // Each string must be the exported symbol name; if any one is absent, the whole load fails and
    // the library is closed again.
    symbol(api.zip_open, "zip_open");
    symbol(api.zip_dir_add, "zip_dir_add");
    symbol(api.zip_source_buffer, "zip_source_buffer");
    symbol(api.zip_source_free, "zip_source_free");
    symbol(api.zip_file_add, "zip_file_add");
    symbol(api.zip_close, "zip_close");
    symbol(api.zip_discard, "zip_discard");
    symbol(api.zip_strerror, "zip_strerror");
    symbol(api.zip_error_init_with_code, "zip_error_init_with_code");
    symbol(api.zip_error_strerror, "zip_error_strerror");
    symbol(api.zip_error_fini, "zip_error_fini");
}

LazyLibrary<LibzipFunctions>& LibzipFunctions::library()
{
    static LazyLibrary<LibzipFunctions> library(QUILLMARSH_LIBZIP_SONAME);
    return library;
}
