#include "preferences/PairingCode.h"

#include <QPainter>
#include <algorithm>
#include <memory>

#include "core/Log.h"
#include "preferences/QrencodeFunctions.h"

namespace {

// The quiet zone the QR standard asks for, in modules on each side.
constexpr int kQuietZone = 4;
constexpr int kMinimumPixelsPerModule = 2;

} // namespace

namespace PairingCode {

QImage render(const QString& link, int pixels)
{
    return render(link, pixels, QrencodeFunctions::library());
}

QImage render(const QString& link, int pixels, LazyLibrary<QrencodeFunctions>& library)
{
    const QByteArray bytes = link.toUtf8();
    if (bytes.isEmpty()) {
        return {};
    }
    QString error;
    const QrencodeFunctions* qr = library.functions(&error);
    if (!qr) {
        LOG_ERROR(QStringLiteral("No pairing code: ") + error);
        return {};
    }
    const std::unique_ptr<QRcode, decltype(qr->QRcode_free)> code(
        qr->QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()),
                              0, QR_ECLEVEL_M),
        qr->QRcode_free);
    if (!code) {
        return {};
    }
    const int modules = code->width;
    const int span = modules + 2 * kQuietZone;
    // A module narrower than two pixels is lost between its neighbours: a long link makes a larger image.
    pixels = std::max(pixels, kMinimumPixelsPerModule * span);
    QImage image(pixels, pixels, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Each module covers whole pixels: its edges are rounded to the pixel grid, so no module is blurred.
    auto edge = [&](int module) { return static_cast<int>(static_cast<long long>(module) * pixels / span); };
    for (int row = 0; row < modules; ++row) {
        for (int column = 0; column < modules; ++column) {
            if ((code->data[row * modules + column] & 1) == 0) {
                continue;
            }
            const int left = edge(column + kQuietZone);
            const int top = edge(row + kQuietZone);
            painter.drawRect(left, top, edge(column + kQuietZone + 1) - left, edge(row + kQuietZone + 1) - top);
        }
    }
    return image;
}

} // namespace PairingCode
