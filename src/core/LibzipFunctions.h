#pragma once

#include <zip.h>

#include "core/LazyLibrary.h"

// What the log archive uses of libzip, which is opened only when a log is zipped.
struct LibzipFunctions
{
    decltype(&::zip_open) zip_open = nullptr;
    decltype(&::zip_dir_add) zip_dir_add = nullptr;
    decltype(&::zip_source_buffer) zip_source_buffer = nullptr;
    decltype(&::zip_source_free) zip_source_free = nullptr;
    decltype(&::zip_file_add) zip_file_add = nullptr;
    decltype(&::zip_close) zip_close = nullptr;
    decltype(&::zip_discard) zip_discard = nullptr;
    decltype(&::zip_strerror) zip_strerror = nullptr;
    decltype(&::zip_error_init_with_code) zip_error_init_with_code = nullptr;
    decltype(&::zip_error_strerror) zip_error_strerror = nullptr;
    decltype(&::zip_error_fini) zip_error_fini = nullptr;

    static void bind(LibraryLoader::Symbols& symbol, LibzipFunctions& api);
    // The libzip the program was built against.
    static LazyLibrary<LibzipFunctions>& library();
};
