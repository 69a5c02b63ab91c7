#pragma once

#include <qrencode.h>

#include "core/LazyLibrary.h"

// What the pairing code uses of libqrencode, which is opened only when a pairing code is drawn.
struct QrencodeFunctions
{
    decltype(&::QRcode_encodeData) QRcode_encodeData = nullptr;
    decltype(&::QRcode_free) QRcode_free = nullptr;

    static void bind(LibraryLoader::Symbols& symbol, QrencodeFunctions& api);
    // The libqrencode the program was built against.
    static LazyLibrary<QrencodeFunctions>& library();
};
