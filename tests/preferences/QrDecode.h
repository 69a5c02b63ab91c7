/*
 * Decodes every QR code in a QImage with zbar, the way a phone camera app would. It converts the
 * picture to 8-bit gray, copies the rows into one packed buffer and scans with only the QR
 * symbology enabled. It returns each found symbol's data decoded as UTF-8, or an empty list when
 * none is found.
 */
#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <zbar.h>

// Reads every QR code in the image with zbar, as a phone's camera app would, and hands back their texts.
inline QStringList decodeQrCodes(const QImage& picture)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    for (int y = 0; y < gray.height(); ++y) {
        // Only width bytes are taken from each row, dropping any padding at the end of Qt's
        // scanlines, because zbar reads the buffer as exactly width × height bytes.
        pixels.append(reinterpret_cast<const char*>(gray.constScanLine(y)), gray.width());
    }
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    // Turning every symbology off first and then enabling QR alone keeps barcodes of other kinds
    // out of the result.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, static_cast<unsigned>(gray.width()), static_cast<unsigned>(gray.height()));
    // With a null cleanup handler zbar does not free the buffer. pixels still owns it and outlives
    // the image, which is destroyed before the function returns.
    zbar::zbar_image_set_data(image, pixels.constData(), static_cast<unsigned long>(pixels.size()), nullptr);
    QStringList texts;
    // zbar_scan_image returns the number of symbols found; zero or a negative error leaves the
    // list empty.
    if (zbar::zbar_scan_image(scanner, image) > 0) {
        for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image); symbol;
             symbol = zbar::zbar_symbol_next(symbol)) {
            texts.append(QString::fromUtf8(zbar::zbar_symbol_get_data(symbol),
                                           static_cast<qsizetype>(zbar::zbar_symbol_get_data_length(symbol))));
        }
    }
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return texts;
}
