#pragma once

#include <QImage>
#include <QString>

struct QrencodeFunctions;
template <typename Api> class LazyLibrary;

// The QR code a phone microphone app scans to pair with this account: the pairing link's UTF-8 bytes as they
// stand, error correction level M, black modules on white with a quiet zone around them.
namespace PairingCode {

// The code as a square image of `pixels` by `pixels`, or larger when a long link needs it so that every module is
// at least two pixels wide; a null image when the link cannot be encoded (too long, or the encoder failed).
QImage render(const QString& link, int pixels);
// The same with libqrencode from `library`; without it a null image, and the library's error in the log.
QImage render(const QString& link, int pixels, LazyLibrary<QrencodeFunctions>& library);

} // namespace PairingCode
