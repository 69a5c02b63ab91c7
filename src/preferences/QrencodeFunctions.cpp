/*
 * Binds the two libqrencode entry points by name and keeps one shared, lazily opened library
 * handle.
 */
#include "preferences/QrencodeFunctions.h"

void QrencodeFunctions::bind(LibraryLoader::Symbols& symbol, QrencodeFunctions& api)
{
    symbol(api.QRcode_encodeData, "QRcode_encodeData");
    symbol(api.QRcode_free, "QRcode_free");
}

LazyLibrary<QrencodeFunctions>& QrencodeFunctions::library()
{
    static LazyLibrary<QrencodeFunctions> library(QUILLMARSH_QRENCODE_SONAME);
    return library;
}
